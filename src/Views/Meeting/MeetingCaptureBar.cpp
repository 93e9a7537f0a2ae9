/*
 * Builds the capture strip once and keeps it in step with the meeting controller. Every change to
 * capture state, active or selected meeting, records or navigation reruns refresh, which asks
 * MeetingCaptureBarModel for the status text, title, return-button visibility and pause enablement
 * and applies them. The two level meters skip the model and take each new level straight from the
 * controller's level signals. The controller is held through a QPointer, so refresh and the button
 * handlers do nothing once it is gone.
 */
#include "Views/Meeting/MeetingCaptureBar.h"

#include "Stores/MeetingController.h"
#include "Stores/SceneState.h"
#include "Support/Theme.h"
#include "Views/Meeting/MeetingCaptureBarModel.h"
#include "Views/Meeting/MeetingLevelMeter.h"
#include "Views/Meeting/MeetingPageState.h"
#include "Views/Parts/MeetingStyle.h"
#include "Views/Parts/OutsideTextLabel.h"
#include "Views/Parts/SheetParts.h"
#include "Views/Parts/ShellStyle.h"
#include "Views/Parts/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

MeetingCaptureBar::MeetingCaptureBar(MeetingController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(&controller)
{
    setObjectName(QStringLiteral("meetingCaptureBar"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(MeetingStyle::divider(Qt::Horizontal, this));

    auto *bar = new QWidget(this);
    bar->setAutoFillBackground(true);
    QPalette barPalette = bar->palette();
    // darker(104) shades the window colour by a few percent, so the strip stands apart from the
    // page above it while still following the palette.
    barPalette.setColor(QPalette::Window, barPalette.color(QPalette::Window).darker(104));
    bar->setPalette(barPalette);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 10, 20, 10);
    row->setSpacing(12);

    auto *symbol = new QLabel(bar);
    symbol->setPixmap(SymbolIcon::make(QStringLiteral("waveform"), QColor(0xFF, 0x3B, 0x30)).pixmap(16, 16));
    row->addWidget(symbol);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_status = new QLabel(bar);
    m_status->setObjectName(QStringLiteral("captureStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setFont(SorvelTypography::font(m_status->font(), 12, QFont::DemiBold));
    texts->addWidget(m_status);
    // One line of a title of any length, cut with "…".
    m_title = new OutsideTextLabel(1, bar);
    m_title->setObjectName(QStringLiteral("captureTitle"));
    m_title->setFont(ShellStyle::caption(m_title->font()));
    SheetParts::setTextColor(m_title, ShellStyle::secondaryText(m_title->palette()));
    // Ignored horizontally lets the title shrink below its text width, so a long title is cut
    // rather than widening the row and pushing the meters and buttons out.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_title);
    // Stretch factor 1 gives the text column all the width that the meters and buttons leave over.
    row->addLayout(texts, 1);

    m_microphone = new MeetingLevelMeter(QStringLiteral("マイク"), bar);
    m_microphone->setObjectName(QStringLiteral("microphoneMeter"));
    row->addWidget(m_microphone);
    m_system = new MeetingLevelMeter(QStringLiteral("PC音声"), bar);
    m_system->setObjectName(QStringLiteral("systemMeter"));
    row->addWidget(m_system);

    m_return = new QPushButton(QStringLiteral("会議に戻る"), bar);
    m_return->setObjectName(QStringLiteral("returnToMeeting"));
    row->addWidget(m_return);
    m_pause = new QPushButton(SymbolIcon::make(QStringLiteral("pause.fill")), QStringLiteral("一時停止"), bar);
    m_pause->setObjectName(QStringLiteral("pauseCapture"));
    m_pause->setAccessibleName(QStringLiteral("文字起こしを一時停止"));
    row->addWidget(m_pause);
    column->addWidget(bar);

    connect(m_return, &QPushButton::clicked, this, [this] {
        if (!m_controller)
            return;
        // Selecting the active record first makes the meetings page open on the captured meeting.
        // That makes the model's showsReturn false, so the following refresh hides this button.
        m_controller->setSelectedID(m_controller->activeID());
        m_controller->showMeetings();
    });
    connect(m_pause, &QPushButton::clicked, this, [this] {
        // The stop outlives the bar, which goes away when the state returns to idle.
        if (m_controller)
            QCoro::connect(m_controller->stop(), m_controller.data(), [] {});
    });

    // Each of these signals changes an input of MeetingCaptureBarModel::make, and each one reruns
    // the full refresh.
    for (auto signal : {&MeetingController::captureStateChanged, &MeetingController::activeIDChanged,
                        &MeetingController::selectedIDChanged, &MeetingController::recordsChanged})
        connect(&controller, signal, this, &MeetingCaptureBar::refresh);
    connect(&controller, &MeetingController::microphoneLevelChanged, this,
            [this] { m_microphone->setLevel(m_controller->microphoneLevel()); });
    connect(&controller, &MeetingController::systemLevelChanged, this,
            [this] { m_system->setLevel(m_controller->systemLevel()); });
    // Navigation decides whether the meetings page is showing, and the return button's visibility
    // depends on that.
    connect(&controller.sceneState(), &SceneState::navigationChanged, this, &MeetingCaptureBar::refresh);
    // Signals report only later changes, so the meters and texts are filled once here with the
    // current values.
    m_microphone->setLevel(controller.microphoneLevel());
    m_system->setLevel(controller.systemLevel());
    refresh();
}

MeetingCaptureBar::~MeetingCaptureBar() = default;

QLabel *MeetingCaptureBar::titleLabel() const
{
    return m_title;
}

void MeetingCaptureBar::refresh()
{
    if (!m_controller)
        return;
    // Recomputes everything from the controller's records and a fresh page-state snapshot on every
    // call; the bar keeps no copy between calls.
    const auto model = MeetingCaptureBarModel::make(m_controller->records(), MeetingPageState::from(*m_controller));
    m_status->setText(model.statusText);
    m_title->setFullText(model.title);
    m_return->setVisible(model.showsReturn);
    m_pause->setEnabled(model.pauseEnabled);
}
