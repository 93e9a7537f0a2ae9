/*
 * Shows and edits a meeting's title, with a caption area below it. Each edit goes straight to the
 * controller, and `refresh` then shows what the controller kept. `refresh` also runs on every
 * controller signal about records, naming, title errors or the active meeting, and
 * `MeetingTitleFieldModel` decides whether the generating note, the error row or the generate
 * offer shows. Focus loss and destruction write the title back through `syncStandaloneMeeting`,
 * ignoring its result; generating and retrying both start the controller's `generateTitle`.
 */
#include "Views/Meeting/MeetingTitleField.h"

#include "Stores/MeetingController.h"
#include "Views/Meeting/MeetingTitleFieldModel.h"
#include "Views/Parts/MeetingStyle.h"
#include "Views/Parts/OutsideText.h"
#include "Views/Parts/ShellStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

MeetingTitleField::MeetingTitleField(MeetingController &controller, const QUuid &recordID, QWidget *parent)
    : QWidget(parent)
    , m_controller(&controller)
    , m_recordID(recordID)
{
    setObjectName(QStringLiteral("meetingTitleField"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("meetingTitle"));
    m_field->setPlaceholderText(QStringLiteral("会議名"));
    m_field->setAccessibleName(QStringLiteral("会議名"));
    m_field->setFrame(false);
    m_field->setStyleSheet(QStringLiteral("QLineEdit#meetingTitle { background: transparent; }"));
    m_field->setFont(MeetingStyle::largeTitle(m_field->font()));
    m_field->installEventFilter(this);
    layout->addWidget(m_field);

    m_generating = MeetingStyle::secondaryCaption(QStringLiteral("会議名を生成中…"), this);
    layout->addWidget(m_generating);

    m_errorRow = new QWidget(this);
    auto *errorLayout = new QHBoxLayout(m_errorRow);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    m_error = MeetingStyle::secondaryCaption(QString(), m_errorRow);
    errorLayout->addWidget(m_error);
    m_retry = new QPushButton(QStringLiteral("再試行"), m_errorRow);
    m_retry->setObjectName(QStringLiteral("retryTitle"));
    errorLayout->addWidget(m_retry);
    errorLayout->addStretch(1);
    layout->addWidget(m_errorRow);

    m_generate = new QPushButton(QStringLiteral("会議名を生成"), this);
    m_generate->setObjectName(QStringLiteral("generateTitle"));
    m_generate->setFont(ShellStyle::caption(m_generate->font()));
    layout->addWidget(m_generate, 0, Qt::AlignLeft);

    // `textEdited` fires only for the user's own edits, so the `setText` in `refresh` does not
    // loop back into `editTitle`.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_controller)
            m_controller->editTitle(text, m_recordID);
        refresh();
    });
    // Dropping focus raises `FocusOut`, so Return also writes the title back.
    connect(m_field, &QLineEdit::returnPressed, m_field, [this] { m_field->clearFocus(); });
    connect(m_retry, &QPushButton::clicked, this, &MeetingTitleField::generate);
    connect(m_generate, &QPushButton::clicked, this, &MeetingTitleField::generate);
    // The same `refresh` serves all four signals; each can change the shown title or which caption
    // is visible.
    for (auto signal : {&MeetingController::recordsChanged, &MeetingController::namingIDsChanged,
                        &MeetingController::titleErrorsChanged, &MeetingController::activeIDChanged})
        connect(&controller, signal, this, &MeetingTitleField::refresh);
    refresh();
}

MeetingTitleField::~MeetingTitleField()
{
    // Showing another meeting or closing the page writes the title back as well.
    writeBack();
}

bool MeetingTitleField::eventFilter(QObject *watched, QEvent *event)
{
    // Only observes the field's focus loss; the event still goes on.
    if (watched == m_field && event->type() == QEvent::FocusOut)
        writeBack();
    return QWidget::eventFilter(watched, event);
}

void MeetingTitleField::writeBack()
{
    if (m_controller)
        QCoro::connect(m_controller->syncStandaloneMeeting(m_recordID), m_controller.data(), [](bool) {});
}

void MeetingTitleField::generate()
{
    if (m_controller)
        QCoro::connect(m_controller->generateTitle(m_recordID), m_controller.data(), [] {});
}

void MeetingTitleField::refresh()
{
    if (!m_controller)
        return;
    const MeetingRecord *record = m_controller->record(m_recordID);
    if (!record)
        return;
    // The field shows what the controller holds, so a cut-off or refused edit shows as such; of a
    // longer title (from the calendar) it holds what an edit would keep.
    const QString shown = OutsideText::editablePart(record->title, MeetingController::kMaxTitleLength);
    if (m_field->text() != shown) {
        // Keeps the cursor where the user was typing, clamped to the new length; for example, a
        // cursor at 12 in a text cut to 10 goes to 10.
        const int cursor = m_field->cursorPosition();
        m_field->setText(shown);
        m_field->setCursorPosition(std::min(cursor, int(shown.size())));
    }
    const auto model = MeetingTitleFieldModel::make(*record, m_controller->namingIDs(), m_controller->titleErrors(),
                                                    m_controller->activeID());
    m_generating->setVisible(model.showsGenerating);
    m_errorRow->setVisible(model.error.has_value());
    // An absent error clears the label's text as well as hiding its row.
    m_error->setText(model.error.value_or(QString()));
    m_generate->setVisible(model.showsGenerate);
}
