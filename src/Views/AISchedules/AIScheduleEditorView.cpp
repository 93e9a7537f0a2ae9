/*
 * Builds the editor dialog's widgets and wires them to an AIScheduleEditorForm that holds all the
 * state. Each control's change signal calls a form setter, and the form's changed signal calls
 * refresh, which updates the picker, the session notice, the message and the buttons. The widgets
 * are filled from the form's schedule before those connections are made. reject and closeEvent
 * refuse to close while a save runs, and openSettings closes the sheet and moves the scene to its
 * settings section.
 */
#include "Views/AISchedules/AIScheduleEditorView.h"

#include "Stores/SceneState.h"
#include "Support/Theme.h"
#include "Views/Parts/GroupedBox.h"
#include "Views/Parts/SheetParts.h"
#include "Views/Parts/ShellStyle.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using SheetParts::plainText;
using SheetParts::setTextColor;

// The choices of the repeat picker, in order; -1 stands for no repeat.
struct RecurrenceChoice {
    const char16_t *title;
    std::optional<EventRecurrence> value;
};
const RecurrenceChoice kRecurrenceChoices[] = {
    {u"繰り返しなし", std::nullopt},
    {u"毎日", EventRecurrence::daily},
    {u"毎週", EventRecurrence::weekly},
    {u"毎月", EventRecurrence::monthly},
};

// Maps a stored recurrence to its row in the picker; a value that no choice holds falls back to
// row 0, no repeat.
int recurrenceIndex(const std::optional<EventRecurrence> &value)
{
    for (int i = 0; i < int(std::size(kRecurrenceChoices)); ++i)
        if (kRecurrenceChoices[i].value == value)
            return i;
    return 0;
}

} // namespace

AIScheduleEditorView::AIScheduleEditorView(RIRavedStore *cloud, SceneState *sceneState, AISchedule schedule,
                                           AIScheduleEditorForm::SaveAction save, QWidget *parent)
    : QDialog(parent)
    , m_sceneState(sceneState)
    , m_form(new AIScheduleEditorForm(cloud, std::move(schedule), std::move(save), QTimeZone::systemTimeZone(), this))
{
    QVBoxLayout *root = SheetParts::makeSheet(this, parent, QStringLiteral("aiScheduleEditor"), QSize(kWidth, kHeight), 20);
    const QColor secondary = ShellStyle::secondaryText(palette());
    m_cancel = SheetParts::button(QStringLiteral("キャンセル"), "cancelButton", this);
    connect(m_cancel, &QPushButton::clicked, this, &AIScheduleEditorView::reject);
    root->addLayout(SheetParts::header(this, QStringLiteral("AI Schedule"), QFont::DemiBold, m_cancel));

    auto *subtitle = plainText(QStringLiteral("AIに任せたいことを、カレンダーに。"), this);
    setTextColor(subtitle, secondary);
    root->addWidget(subtitle);

    // The notice is visible only while there is no session; refresh toggles it after every change
    // the form reports.
    m_sessionNotice = new QWidget(this);
    m_sessionNotice->setObjectName(QStringLiteral("sessionNotice"));
    auto *noticeRow = new QHBoxLayout(m_sessionNotice);
    noticeRow->setContentsMargins(0, 0, 0, 0);
    auto *noticeText = plainText(QStringLiteral("RI Ravedに接続すると予定を保存できます。"), m_sessionNotice);
    noticeText->setFont(ShellStyle::callout(font()));
    noticeRow->addWidget(noticeText, 1);
    auto *openSettings = SheetParts::button(QStringLiteral("設定を開く"), "openSettingsButton", m_sessionNotice);
    connect(openSettings, &QPushButton::clicked, this, &AIScheduleEditorView::openSettings);
    noticeRow->addWidget(openSettings);
    root->addWidget(m_sessionNotice);

    auto *group = new GroupedBox(this);
    group->setObjectName(QStringLiteral("groupedForm"));
    auto *fields = new QFormLayout(group);
    fields->setContentsMargins(14, 12, 14, 12);
    fields->setHorizontalSpacing(14);
    fields->setVerticalSpacing(10);
    fields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    m_title = new QLineEdit(group);
    m_title->setObjectName(QStringLiteral("titleField"));
    m_title->setPlaceholderText(QStringLiteral("朝のニュースをまとめる"));
    fields->addRow(QStringLiteral("タイトル"), m_title);

    auto *promptColumn = new QVBoxLayout;
    promptColumn->setSpacing(8);
    promptColumn->addWidget(plainText(QStringLiteral("AIへの指示"), group));
    m_prompt = new QPlainTextEdit(group);
    m_prompt->setObjectName(QStringLiteral("promptEditor"));
    m_prompt->setAccessibleName(QStringLiteral("AIへの指示"));
    m_prompt->setMinimumHeight(130);
    promptColumn->addWidget(m_prompt);
    fields->addRow(promptColumn);

    m_firstRun = new QDateTimeEdit(group);
    m_firstRun->setObjectName(QStringLiteral("firstRunPicker"));
    // The form hands the picker wall-clock fields stamped UTC. A UTC spec shows those fields as
    // they are, without converting them through the computer's zone.
    m_firstRun->setTimeSpec(Qt::UTC);
    // The format shows whole minutes only, which is why the form keeps the stored seconds when the
    // user edits the time.
    m_firstRun->setDisplayFormat(QStringLiteral("yyyy/MM/dd HH:mm"));
    m_firstRun->setCalendarPopup(true);
    fields->addRow(QStringLiteral("最初の実行"), m_firstRun);

    m_timeZone = new QLineEdit(group);
    m_timeZone->setObjectName(QStringLiteral("timeZoneField"));
    fields->addRow(QStringLiteral("タイムゾーン"), m_timeZone);

    m_recurrence = new QComboBox(group);
    m_recurrence->setObjectName(QStringLiteral("recurrencePicker"));
    // Items are added in the order of kRecurrenceChoices, so a combo index and an array index
    // always name the same choice.
    for (const RecurrenceChoice &choice : kRecurrenceChoices)
        m_recurrence->addItem(QString::fromUtf16(choice.title));
    fields->addRow(QStringLiteral("繰り返し"), m_recurrence);

    m_paused = new QCheckBox(QStringLiteral("一時停止"), group);
    m_paused->setObjectName(QStringLiteral("pausedToggle"));
    fields->addRow(m_paused);
    root->addWidget(group);

    auto *note = plainText(QStringLiteral("指定時刻に実行を開始します。完了時刻は処理内容によって変わります。"), this);
    note->setFont(ShellStyle::callout(font()));
    setTextColor(note, secondary);
    root->addWidget(note);
    root->addStretch(1);

    auto *footer = new QHBoxLayout;
    m_message = plainText(QString(), this);
    m_message->setObjectName(QStringLiteral("messageLabel"));
    m_message->setFont(ShellStyle::callout(font()));
    setTextColor(m_message, ShellStyle::errorText());
    footer->addWidget(m_message, 1);
    m_save = new QPushButton(QStringLiteral("保存"), this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    // As the default button, save is pressed by Return.
    m_save->setDefault(true);
    ShellStyle::makeProminent(m_save);
    footer->addWidget(m_save);
    root->addLayout(footer);

    // Filled before the connections below, so these starting values do not reach the form's
    // setters.
    const AISchedule &start = m_form->schedule();
    m_title->setText(start.title);
    m_prompt->setPlainText(start.prompt);
    m_timeZone->setText(start.timeZoneID);
    m_recurrence->setCurrentIndex(recurrenceIndex(start.recurrence));
    m_paused->setChecked(start.isPaused);
    showPickerTime();

    connect(m_title, &QLineEdit::textChanged, m_form, &AIScheduleEditorForm::setTitle);
    // QPlainTextEdit's textChanged carries no text, so the lambda reads it from the editor.
    connect(m_prompt, &QPlainTextEdit::textChanged, this, [this] { m_form->setPrompt(m_prompt->toPlainText()); });
    connect(m_timeZone, &QLineEdit::textChanged, m_form, &AIScheduleEditorForm::setTimeZoneID);
    // The index is range-checked because currentIndexChanged reports -1 when the combo has no
    // current item.
    connect(m_recurrence, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && index < int(std::size(kRecurrenceChoices)))
            m_form->setRecurrence(kRecurrenceChoices[index].value);
    });
    connect(m_paused, &QCheckBox::toggled, m_form, &AIScheduleEditorForm::setIsPaused);
    // Updates made in code go through showPickerTime, which blocks this signal, so only the user's
    // edits reach setPickerDateTime.
    connect(m_firstRun, &QDateTimeEdit::dateTimeChanged, m_form, &AIScheduleEditorForm::setPickerDateTime);
    connect(m_save, &QPushButton::clicked, this, [this] {
        // The form refuses a second save while one runs, whatever the button still shows.
        m_form->save([this] { accept(); });
    });
    connect(m_form, &AIScheduleEditorForm::changed, this, &AIScheduleEditorView::refresh);
    refresh();
}

AIScheduleEditorView::~AIScheduleEditorView() = default;

void AIScheduleEditorView::refresh()
{
    // A new time zone keeps the instant and changes what the picker reads.
    showPickerTime();
    m_sessionNotice->setVisible(!m_form->hasSession());
    const auto message = m_form->message();
    m_message->setText(message.value_or(QString()));
    // Save follows canSave, so it is disabled without a session, while a rule is broken, or while
    // saving; its label also shows when a save is in progress.
    m_save->setEnabled(m_form->canSave());
    m_save->setText(m_form->isSaving() ? QStringLiteral("保存中…") : QStringLiteral("保存"));
    // Cancel is disabled while saving, matching reject and closeEvent.
    m_cancel->setEnabled(!m_form->isSaving());
}

void AIScheduleEditorView::showPickerTime()
{
    const QDateTime reading = m_form->pickerDateTime();
    // An invalid reading leaves the picker as it was, and an equal reading is skipped.
    if (!reading.isValid() || reading == m_firstRun->dateTime())
        return;
    // Blocking signals keeps setDateTime from feeding back into setPickerDateTime.
    const QSignalBlocker blocker(m_firstRun);
    m_firstRun->setDateTime(reading);
}

// Both the cancel button and the Escape key reach QDialog::reject, so neither can close the sheet
// during a save.
void AIScheduleEditorView::reject()
{
    if (m_form->isSaving())
        return;
    QDialog::reject();
}

// The window's own close button goes through closeEvent rather than reject, so it is refused here
// as well.
void AIScheduleEditorView::closeEvent(QCloseEvent *event)
{
    if (m_form->isSaving()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void AIScheduleEditorView::openSettings()
{
    // The scene state is copied into a local QPointer before the sheet is closed, and it is
    // checked for destruction before use.
    const QPointer<SceneState> sceneState = m_sceneState;
    reject();
    if (!sceneState)
        return;
    sceneState->setSettingsSection(SettingsSection::riRaved);
    sceneState->selectNavigation(NavigationItem::settings);
    sceneState->reveal();
}
