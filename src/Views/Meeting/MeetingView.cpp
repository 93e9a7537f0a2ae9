/*
 * Builds the meeting screen: a storage-error banner and a message banner above a stack that
 * switches between the empty state and the detail. The detail is the header over a body of a left
 * column (scrollable main content, divider, auxiliary panel) and a resizable notes pane. The
 * listed controller signals all run refresh, which sets the banners and the create button and
 * gives each child a copy of the selected record. Pane changes pass through setShowsNotes,
 * setAuxiliary and storeNotesWidth into applySizes, and the notes' visibility and width are
 * written to the scene storage as they change.
 */
#include "Views/Meeting/MeetingView.h"

#include "Platform/UserDefaults.h"
#include "Stores/MeetingController.h"
#include "Stores/SceneState.h"
#include "Support/Theme.h"
#include "Views/Meeting/MeetingAuxiliaryPanel.h"
#include "Views/Meeting/MeetingHeader.h"
#include "Views/Meeting/MeetingHeaderModel.h"
#include "Views/Meeting/MeetingMainContent.h"
#include "Views/Meeting/MeetingMinutesView.h"
#include "Views/Meeting/MeetingNotesPane.h"
#include "Views/Meeting/MeetingPaneGeometry.h"
#include "Views/Meeting/MeetingResizeHandle.h"
#include "Views/Parts/MeetingStyle.h"
#include "Views/Parts/SheetParts.h"
#include "Views/Parts/ShellStyle.h"
#include "Views/Parts/SymbolIcon.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Keys under which the notes pane's visibility and width are kept in the scene storage.
const QString kNotesVisibleKey = QStringLiteral("meetingNotesVisible");
const QString kNotesWidthKey = QStringLiteral("meetingNotesWidth");

// A copy of the color with the given alpha; the color itself is left as it was.
QColor tinted(const QColor &color, double opacity)
{
    QColor out = color;
    out.setAlphaF(opacity);
    return out;
}

} // namespace

MeetingView::MeetingView(MeetingController &controller, MeetingGuideStore *guides, MeetingSupportController *assistant,
                         std::shared_ptr<QSettings> sceneStorage, QWidget *parent)
    : QWidget(parent)
    , m_controller(&controller)
    , m_storage(std::move(sceneStorage))
{
    setObjectName(QStringLiteral("meetingView"));
    setWindowTitle(QStringLiteral("会議ノート"));
    // With no storage passed in, the standard user defaults are used.
    if (!m_storage)
        m_storage = UserDefaults::standard();
    // The notes pane is shown when nothing is stored yet.
    m_showsNotes = m_storage->value(kNotesVisibleKey, true).toBool();
    bool numeric = false;
    const double stored = m_storage->value(kNotesWidthKey).toDouble(&numeric);
    // A missing or non-numeric stored width falls back to the default. The stored value is kept as
    // it was read and only limited when shownNotesWidth is called.
    m_notesWidth = numeric ? stored : MeetingPaneGeometry::kDefaultNotesWidth;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // makeBanner fills m_storageText through the pointer. The retry and folder buttons are
    // appended after the text in the banner's row.
    m_storageBanner = makeBanner(QStringLiteral("exclamationmark.triangle.fill"), 0.1, &m_storageText);
    m_storageBanner->setObjectName(QStringLiteral("meetingStorageBanner"));
    m_storageRetry = new QPushButton(QStringLiteral("再試行"), m_storageBanner);
    m_storageRetry->setObjectName(QStringLiteral("retryStorage"));
    m_storageBanner->layout()->addWidget(m_storageRetry);
    auto *folder = new QPushButton(QStringLiteral("保存フォルダ"), m_storageBanner);
    folder->setObjectName(QStringLiteral("openMeetingFolder"));
    m_storageBanner->layout()->addWidget(folder);
    layout->addWidget(m_storageBanner);

    m_messageBanner = makeBanner(QStringLiteral("info.circle"), 0.08, &m_messageText);
    m_messageBanner->setObjectName(QStringLiteral("meetingMessageBanner"));
    auto *audioSettings = new QPushButton(QStringLiteral("音声設定"), m_messageBanner);
    audioSettings->setObjectName(QStringLiteral("audioSettings"));
    m_messageBanner->layout()->addWidget(audioSettings);
    layout->addWidget(m_messageBanner);

    m_stack = new QStackedWidget(this);
    // makeEmptyState parents itself to m_stack and sets m_create, so it must run after the stack
    // exists and before refresh.
    m_emptyState = makeEmptyState();
    m_stack->addWidget(m_emptyState);

    m_detail = new QWidget(m_stack);
    m_detail->setObjectName(QStringLiteral("meetingDetail"));
    auto *detailLayout = new QVBoxLayout(m_detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    m_header = new MeetingHeader(controller, m_detail);
    detailLayout->addWidget(m_header);
    detailLayout->addWidget(MeetingStyle::divider(Qt::Horizontal, m_detail));

    m_body = new QWidget(m_detail);
    m_body->setObjectName(QStringLiteral("meetingBody"));
    // Resizes of the body reach eventFilter, because the auxiliary height and the notes width both
    // depend on the body's size.
    m_body->installEventFilter(this);
    auto *bodyLayout = new QHBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    auto *left = new QWidget(m_body);
    left->setMinimumWidth(460);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    // In a low window the main content scrolls rather than cut its lines; the auxiliary panel
    // below keeps its height.
    auto *mainArea = new QScrollArea(left);
    mainArea->setObjectName(QStringLiteral("meetingMainArea"));
    mainArea->setFrameShape(QFrame::NoFrame);
    mainArea->setWidgetResizable(true);
    mainArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mainArea->viewport()->setAutoFillBackground(false);
    m_main = new MeetingMainContent(controller, guides, assistant, mainArea);
    mainArea->setWidget(m_main);
    leftLayout->addWidget(mainArea, 1);
    m_auxiliaryDivider = MeetingStyle::divider(Qt::Horizontal, left);
    leftLayout->addWidget(m_auxiliaryDivider);
    m_auxiliaryPanel = new MeetingAuxiliaryPanel(controller, left);
    m_auxiliaryPanel->setAutoFillBackground(true);
    QPalette auxiliaryPalette = m_auxiliaryPanel->palette();
    // The auxiliary panel's background is the secondary text color at 6% opacity.
    auxiliaryPalette.setColor(QPalette::Window,
                              tinted(ShellStyle::secondaryText(auxiliaryPalette), 0.06).toRgb());
    m_auxiliaryPanel->setPalette(auxiliaryPalette);
    leftLayout->addWidget(m_auxiliaryPanel);
    bodyLayout->addWidget(left, 1);
    m_handle = new MeetingResizeHandle(m_body);
    bodyLayout->addWidget(m_handle);
    m_notes = new MeetingNotesPane(controller, m_body);
    m_notes->setAutoFillBackground(true);
    QPalette notesPalette = m_notes->palette();
    // The notes pane is a shade darker than the window.
    notesPalette.setColor(QPalette::Window, palette().color(QPalette::Window).darker(103));
    m_notes->setPalette(notesPalette);
    bodyLayout->addWidget(m_notes);
    detailLayout->addWidget(m_body, 1);
    m_stack->addWidget(m_detail);
    layout->addWidget(m_stack, 1);

    connect(m_storageRetry, &QPushButton::clicked, this, [this] {
        // The controller reports a failed load and a failed save alike; repeat whichever failed.
        if (!m_controller)
            return;
        // With history loaded, the failure was a save, so this saves again and discards the
        // result; otherwise the load is repeated.
        if (m_controller->historyLoaded())
            QCoro::connect(m_controller->save(), m_controller.data(), [](bool) {});
        else
            m_controller->reloadHistory();
    });
    connect(folder, &QPushButton::clicked, this, [this] {
        if (m_controller)
            QDesktopServices::openUrl(QUrl::fromLocalFile(m_controller->repository().directory()));
    });
    connect(audioSettings, &QPushButton::clicked, this, &MeetingView::openMeetingSettings);
    connect(m_header, &MeetingHeader::meetingSettingsRequested, this, &MeetingView::openMeetingSettings);
    connect(m_header, &MeetingHeader::auxiliaryPressed, this, [this](const QString &panel) {
        // MeetingHeaderModel::toggledAuxiliary decides the next panel from the current one and the
        // pressed one.
        setAuxiliary(MeetingHeaderModel::toggledAuxiliary(m_auxiliary, panel));
    });
    connect(m_header, &MeetingHeader::notesPressed, this, [this] {
        setShowsNotes(!m_showsNotes);
        // Hiding the pane also takes focus from its editor, so typing does not go into a hidden
        // field.
        if (!m_showsNotes)
            m_notes->editor()->clearFocus();
    });
    connect(m_auxiliaryPanel, &MeetingAuxiliaryPanel::shownChanged, this, &MeetingView::setAuxiliary);
    connect(m_notes, &MeetingNotesPane::closeRequested, this, [this] { setShowsNotes(false); });
    connect(m_handle, &MeetingResizeHandle::dragged, this, [this](double translation) {
        // The first drag event of a gesture records the shown width. Every translation is applied
        // to that start, not to the last result, and dragEnded clears it. Example: a start of 300
        // and a translation of -40 pass 300 and -40 to draggedWidth.
        if (!m_resizeStart)
            m_resizeStart = shownNotesWidth();
        storeNotesWidth(MeetingPaneGeometry::draggedWidth(*m_resizeStart, translation, m_body->width()));
    });
    connect(m_handle, &MeetingResizeHandle::dragEnded, this, [this] { m_resizeStart.reset(); });
    connect(m_handle, &MeetingResizeHandle::adjusted, this, [this](int steps) {
        // Step adjustments start from the width shown now.
        storeNotesWidth(MeetingPaneGeometry::adjustedWidth(shownNotesWidth(), steps, m_body->width()));
    });

    // Another meeting: back to the minutes, evidence closed (before the new record shows).
    connect(&controller, &MeetingController::selectedIDChanged, this, &MeetingView::showMinutesAnew);
    // Qt calls direct connections in the order they were made, so for selectedIDChanged
    // showMinutesAnew above runs before refresh.
    for (auto signal : {&MeetingController::recordsChanged, &MeetingController::selectedIDChanged,
                        &MeetingController::saveErrorChanged, &MeetingController::errorMessageChanged,
                        &MeetingController::historyLoadedChanged, &MeetingController::isCreatingMeetingChanged,
                        &MeetingController::captureStateChanged})
        connect(&controller, signal, this, &MeetingView::refresh);
    // A change of capture state also refreshes the auxiliary panel's capture part, next to the
    // full refresh.
    connect(&controller, &MeetingController::captureStateChanged, m_auxiliaryPanel,
            &MeetingAuxiliaryPanel::refreshCapture);

    // Starts with no auxiliary panel open, then syncs the header's pane buttons, the content and
    // the sizes.
    m_auxiliaryPanel->setShown(QString());
    m_header->setPanes(m_auxiliary, m_showsNotes);
    refresh();
    applySizes();
}

MeetingView::~MeetingView() = default;

// Each color channel is a blend of the window color and orange by the opacity. Example: with
// opacity 0.1, a window channel of 0.9 and an orange channel of 0.5 give 0.86.
QWidget *MeetingView::makeBanner(const QString &symbol, double opacity, QLabel **text)
{
    auto *banner = new QWidget(this);
    banner->setAutoFillBackground(true);
    QPalette bannerPalette = banner->palette();
    const QColor window = bannerPalette.color(QPalette::Window);
    const QColor orange = ShellStyle::orange();
    bannerPalette.setColor(QPalette::Window,
                           QColor::fromRgbF(window.redF() * (1 - opacity) + orange.redF() * opacity,
                                            window.greenF() * (1 - opacity) + orange.greenF() * opacity,
                                            window.blueF() * (1 - opacity) + orange.blueF() * opacity));
    banner->setPalette(bannerPalette);
    auto *row = new QHBoxLayout(banner);
    row->setContentsMargins(12, 12, 12, 12);
    auto *icon = new QLabel(banner);
    icon->setPixmap(SymbolIcon::make(symbol).pixmap(16, 16));
    row->addWidget(icon);
    *text = SheetParts::plainText(QString(), banner);
    row->addWidget(*text, 1);
    return banner;
}

QWidget *MeetingView::makeEmptyState()
{
    auto *outer = new QWidget(m_stack);
    outer->setObjectName(QStringLiteral("meetingEmptyState"));
    auto *centre = new QVBoxLayout(outer);
    centre->setContentsMargins(40, 40, 40, 40);
    centre->addStretch(1);
    auto *column = new QVBoxLayout;
    column->setSpacing(20);

    auto *symbol = new QLabel(outer);
    symbol->setPixmap(
        SymbolIcon::make(QStringLiteral("square.and.pencil"), palette().color(QPalette::Highlight)).pixmap(32, 32));
    column->addWidget(symbol);
    auto *title = new QLabel(QStringLiteral("会話に集中できる、会議ノート。"), outer);
    title->setFont(MeetingStyle::largeTitle(title->font()));
    column->addWidget(title);
    QLabel *text = MeetingStyle::secondaryLabel(
        QStringLiteral("カレンダーの会議からノートを開いて、気になったことをメモ。\n文字起こしで、聞き逃した発言も振り返れます。"),
        outer);
    text->setFont(SorvelTypography::font(text->font(), 14));
    column->addWidget(text);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_create = new QPushButton(SymbolIcon::make(QStringLiteral("plus")), QStringLiteral("会議ノートを作成"), outer);
    m_create->setObjectName(QStringLiteral("createMeetingNote"));
    buttons->addWidget(m_create);
    auto *calendar = new QPushButton(QStringLiteral("カレンダーを開く"), outer);
    calendar->setObjectName(QStringLiteral("openCalendar"));
    ShellStyle::makeProminent(calendar);
    buttons->addWidget(calendar);
    auto *settings = new QPushButton(QStringLiteral("会議の設定"), outer);
    settings->setObjectName(QStringLiteral("meetingSettings"));
    buttons->addWidget(settings);
    buttons->addStretch(1);
    column->addLayout(buttons);

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addLayout(column);
    row->addStretch(1);
    centre->addLayout(row);
    centre->addStretch(1);

    connect(m_create, &QPushButton::clicked, this, [this] {
        if (m_controller)
            m_controller->beginNewMeeting();
    });
    connect(calendar, &QPushButton::clicked, this, [this] {
        // Switches the scene to the calendar navigation.
        if (m_controller)
            m_controller->sceneState().selectNavigation(m_controller->sceneState().calendarNavigation());
    });
    connect(settings, &QPushButton::clicked, this, &MeetingView::openMeetingSettings);
    return outer;
}

void MeetingView::showMinutesAnew()
{
    // Leaves the history view for the minutes and clears any shown evidence.
    m_main->setShowsHistory(false);
    m_main->minutes()->setEvidence({});
}

void MeetingView::openMeetingSettings()
{
    if (m_controller)
        m_controller->sceneState().openSettings(SettingsSection::meetings);
}

void MeetingView::setShowsNotes(bool shows)
{
    // An unchanged value writes nothing and moves no focus.
    if (m_showsNotes == shows)
        return;
    m_showsNotes = shows;
    m_storage->setValue(kNotesVisibleKey, shows);
    m_header->setPanes(m_auxiliary, m_showsNotes);
    applySizes();
    if (shows) {
        // Once the pane is in the layout, typing goes into the notes.
        QTimer::singleShot(0, this, [this] {
            if (m_showsNotes)
                m_notes->editor()->setFocus(Qt::OtherFocusReason);
        });
    }
}

void MeetingView::setAuxiliary(const QString &panel)
{
    // No equality check: the panel, the header and the sizes are always reapplied. An empty name
    // closes the panel.
    m_auxiliary = panel;
    m_auxiliaryPanel->setShown(panel);
    m_header->setPanes(m_auxiliary, m_showsNotes);
    applySizes();
}

double MeetingView::shownNotesWidth() const
{
    // The stored width passed through MeetingPaneGeometry::notesWidth with the body width;
    // m_notesWidth itself stays as set.
    return MeetingPaneGeometry::notesWidth(m_notesWidth, m_body->width());
}

void MeetingView::storeNotesWidth(double width)
{
    m_notesWidth = width;
    // Written on every call, so each drag step is stored.
    m_storage->setValue(kNotesWidthKey, width);
    applySizes();
}

bool MeetingView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_body && event->type() == QEvent::Resize)
        applySizes();
    // The event continues to the base handler, so the body still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void MeetingView::applySizes()
{
    const bool open = !m_auxiliary.isEmpty();
    m_auxiliaryDivider->setVisible(open);
    // The auxiliary height is fixed from the body's height and whether a panel is open.
    m_auxiliaryPanel->setFixedHeight(int(MeetingPaneGeometry::auxiliaryHeight(m_body->height(), open)));
    m_handle->setVisible(m_showsNotes);
    m_notes->setVisible(m_showsNotes);
    // The width is set even while the pane is hidden, so it is ready when the pane shows again.
    m_notes->setFixedWidth(int(shownNotesWidth()));
}

void MeetingView::refresh()
{
    if (!m_controller)
        return;
    const std::optional<QString> &saveError = m_controller->saveError();
    // Each banner is visible exactly when the controller holds a message for it.
    m_storageBanner->setVisible(saveError.has_value());
    m_storageText->setText(saveError.value_or(QString()));
    const std::optional<QString> &message = m_controller->errorMessage();
    m_messageBanner->setVisible(message.has_value());
    m_messageText->setText(message.value_or(QString()));
    // Creating is offered only with history loaded, no creation running and the capture idle.
    m_create->setEnabled(m_controller->historyLoaded() && !m_controller->isCreatingMeeting()
                         && m_controller->captureState() == MeetingCaptureState::idle);

    const MeetingRecord *record = m_controller->selectedRecord();
    if (!record) {
        m_stack->setCurrentWidget(m_emptyState);
        // Forgetting the shown id means the next record counts as new, so its minutes time does
        // not trigger a reset.
        m_shownID.reset();
        return;
    }
    m_stack->setCurrentWidget(m_detail);
    const std::optional<Date> generatedAt =
        record->summary ? std::optional<Date>(record->summary->generatedAt) : std::nullopt;
    // New minutes: back to the minutes, evidence closed.
    if (m_shownID == record->id && generatedAt && generatedAt != m_shownGeneratedAt)
        showMinutesAnew();
    m_shownID = record->id;
    m_shownGeneratedAt = generatedAt;
    // One local copy of the record is handed to every child below.
    const MeetingRecord shown = *record;
    m_header->setRecord(shown);
    m_main->setRecord(shown);
    m_auxiliaryPanel->setRecord(shown);
    m_notes->setRecordID(shown.id);
}
