/*
 * Shows one AI schedule in a dialog and forwards its actions to the model and the editor. The
 * constructor builds a fixed frame: a header, a date line, a schedule line, a scroll area, a
 * message line and an action row. It then connects the model's changed signal to refresh, which
 * fills those widgets from the model after every change. rebuildBody rebuilds the run history
 * inside the scroll area only when the prompt or the runs differ from the copies kept in
 * m_builtPrompt and m_builtRuns. Pause and run now go straight to the model, edit opens at most
 * one editor sheet at a time, and delete first asks through a window-modal message box.
 */
#include "Views/AISchedules/AIScheduleDetailView.h"

#include "AI/RIRavedStore.h"
#include "Stores/SceneState.h"
#include "Support/CalendarContext.h"
#include "Views/AISchedules/AIScheduleDetailModel.h"
#include "Views/AISchedules/AIScheduleEditorView.h"
#include "Views/Parts/SheetParts.h"
#include "Views/Parts/ShellStyle.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

using SheetParts::plainText;
using SheetParts::setTextColor;

// A thin horizontal rule placed between the prompt and the history and after each run; it takes
// the palette's mid colour so it follows the theme.
QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

} // namespace

AIScheduleDetailView::AIScheduleDetailView(RIRavedStore &cloud, SceneState *sceneState, QUuid scheduleID,
                                           std::optional<Date> occurrenceDate, QWidget *parent)
    : QDialog(parent)
    , m_cloud(&cloud)
    , m_sceneState(sceneState)
    , m_model(new AIScheduleDetailModel(cloud, scheduleID, occurrenceDate, this))
{
    QVBoxLayout *root = SheetParts::makeSheet(this, parent, QStringLiteral("aiScheduleDetail"), QSize(kWidth, kHeight), 18);
    const QColor secondary = ShellStyle::secondaryText(palette());
    auto *close = SheetParts::button(QStringLiteral("閉じる"), "closeButton", this);
    // Escape closes the sheet too (the dialog's own cancel key), also while an action runs.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // header receives m_title by address and stores its title label there; the title starts empty
    // because refresh writes it from the model.
    root->addLayout(SheetParts::header(this, QString(), QFont::Normal, close, &m_title));

    // Everything below the header sits in m_content so that refresh can hide all of it in one call
    // once the schedule no longer exists.
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("scheduleContent"));
    auto *content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(18);

    m_dateLine = plainText(QString(), m_content);
    m_dateLine->setObjectName(QStringLiteral("occurrenceLabel"));
    setTextColor(m_dateLine, secondary);
    content->addWidget(m_dateLine);
    m_scheduleLine = plainText(QString(), m_content);
    m_scheduleLine->setObjectName(QStringLiteral("scheduleLine"));
    setTextColor(m_scheduleLine, secondary);
    content->addWidget(m_scheduleLine);

    // The scroll area starts with no widget; refresh treats a missing widget as a reason to build
    // the body, so the first refresh always fills it.
    m_scroll = new QScrollArea(m_content);
    m_scroll->setObjectName(QStringLiteral("historyScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Stretch factor 1 gives the history all the height the other rows leave over.
    content->addWidget(m_scroll, 1);

    m_message = plainText(QString(), m_content);
    m_message->setObjectName(QStringLiteral("messageLabel"));
    setTextColor(m_message, ShellStyle::errorText());
    content->addWidget(m_message);

    // The buttons share one widget so that refresh can enable or disable all of them together
    // according to the model's working state.
    m_actions = new QWidget(m_content);
    m_actions->setObjectName(QStringLiteral("actionRow"));
    auto *actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    auto *edit = SheetParts::button(QStringLiteral("編集"), "editButton", m_actions);
    connect(edit, &QPushButton::clicked, this, &AIScheduleDetailView::edit);
    actions->addWidget(edit);
    // The pause button starts without text; refresh sets it from pauseTitle for the current
    // schedule, so it follows the paused state.
    m_pause = SheetParts::button(QString(), "pauseButton", m_actions);
    connect(m_pause, &QPushButton::clicked, m_model, &AIScheduleDetailModel::togglePause);
    actions->addWidget(m_pause);
    auto *remove = SheetParts::button(QStringLiteral("削除"), "deleteButton", m_actions);
    // Only the delete button's text colour changes, through a copy of its palette, which marks it
    // as the destructive action.
    QPalette destructive = remove->palette();
    destructive.setColor(QPalette::ButtonText, ShellStyle::errorText());
    remove->setPalette(destructive);
    connect(remove, &QPushButton::clicked, this, &AIScheduleDetailView::confirmDeletion);
    actions->addWidget(remove);
    // The stretch pushes run now to the right end, apart from edit, pause and delete.
    actions->addStretch(1);
    auto *runNow = SheetParts::button(QStringLiteral("今すぐ実行"), "runNowButton", m_actions);
    ShellStyle::makeProminent(runNow);
    connect(runNow, &QPushButton::clicked, m_model, &AIScheduleDetailModel::runNow);
    actions->addWidget(runNow);
    content->addWidget(m_actions);

    root->addWidget(m_content, 1);
    root->addStretch(0);

    // Connected before the first refresh so that no change after construction is missed; the
    // direct call then fills the widgets from the model's current state.
    connect(m_model, &AIScheduleDetailModel::changed, this, &AIScheduleDetailView::refresh);
    refresh();
}

AIScheduleDetailView::~AIScheduleDetailView() = default;

AIScheduleEditorView *AIScheduleDetailView::editor() const
{
    return m_editor;
}

// Reads every value afresh from the model, so it can run any number of times. With a schedule it
// sets the lines, the message and whether the actions are enabled, then rebuilds the history only
// when needed.
void AIScheduleDetailView::refresh()
{
    const auto schedule = m_model->schedule();
    m_title->setText(AIScheduleDetailModel::title(schedule));
    // Without the schedule (deleted here or elsewhere) only the header is left.
    m_content->setVisible(schedule.has_value());
    if (!schedule)
        return;
    const CalendarContext calendar = CalendarContext::current();
    const auto &occurrence = m_model->occurrenceDate();
    // The date line is hidden when the sheet was opened without an occurrence date.
    m_dateLine->setVisible(occurrence.has_value());
    if (occurrence)
        m_dateLine->setText(AIScheduleDetailModel::dateText(*occurrence, calendar));
    m_scheduleLine->setText(AIScheduleDetailModel::scheduleLine(*schedule));
    m_pause->setText(AIScheduleDetailModel::pauseTitle(*schedule));
    // The message line shows only while the model has a message; value_or also clears the old text
    // when there is none.
    m_message->setVisible(m_model->message().has_value());
    m_message->setText(m_model->message().value_or(QString()));
    // Disabling the row while the model works blocks a second pause, run or delete. The close
    // button sits outside the row and stays usable.
    m_actions->setEnabled(!m_model->working());

    const QList<AIRun> runs = m_model->runs();
    // Rebuilding on every change would recreate every label and reset the scroll. Comparing with
    // the prompt and runs last built skips that when only the message or the working state
    // changed, and a missing widget forces the first build.
    if (m_builtPrompt != schedule->prompt || m_builtRuns != runs || !m_scroll->widget()) {
        m_builtPrompt = schedule->prompt;
        m_builtRuns = runs;
        rebuildBody();
    }
}

void AIScheduleDetailView::rebuildBody()
{
    // The position is read before the old body is replaced and written back at the end, so a
    // rebuild does not jump to the top.
    const int position = m_scroll->verticalScrollBar()->value();
    const CalendarContext calendar = CalendarContext::current();
    const QColor secondary = ShellStyle::secondaryText(palette());

    // Built without a parent; setWidget below reparents it into the scroll area, which also
    // destroys the previous body.
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("historyBody"));
    auto *layout = new QVBoxLayout(body);
    // The right margin of 8 keeps the text clear of the vertical scroll bar.
    layout->setContentsMargins(0, 0, 8, 0);
    layout->setSpacing(18);

    // refresh has just copied the schedule's prompt into m_builtPrompt, so this shows the current
    // instruction.
    auto *prompt = plainText(m_builtPrompt.value_or(QString()), body, true);
    prompt->setObjectName(QStringLiteral("promptLabel"));
    layout->addWidget(prompt);
    layout->addWidget(divider(body));
    auto *history = plainText(QStringLiteral("実行履歴"), body);
    history->setFont(ShellStyle::headline(font()));
    layout->addWidget(history);
    // With no runs, a note saying the schedule has not run yet and will run in the cloud at the
    // set time takes the place of the list.
    if (m_builtRuns.isEmpty()) {
        auto *empty = plainText(QStringLiteral("まだ実行されていません。指定時刻になるとクラウドで実行します。"), body);
        empty->setObjectName(QStringLiteral("noRunsLabel"));
        setTextColor(empty, secondary);
        layout->addWidget(empty);
    }
    // Each run becomes a column: its header, then its output when non-empty, then its error when
    // present, followed by a divider. Runs keep the order the model returns.
    for (const AIRun &run : std::as_const(m_builtRuns)) {
        auto *item = new QWidget(body);
        item->setObjectName(QStringLiteral("runItem"));
        auto *column = new QVBoxLayout(item);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        auto *runHeader = plainText(AIScheduleDetailModel::runHeader(run, calendar), item);
        runHeader->setObjectName(QStringLiteral("runHeader"));
        runHeader->setFont(ShellStyle::headline(font()));
        column->addWidget(runHeader);
        if (!run.output.isEmpty()) {
            auto *output = plainText(run.output, item, true);
            output->setObjectName(QStringLiteral("runOutput"));
            column->addWidget(output);
        }
        if (run.error) {
            auto *error = plainText(*run.error, item, true);
            error->setObjectName(QStringLiteral("runError"));
            setTextColor(error, ShellStyle::errorText());
            column->addWidget(error);
        }
        layout->addWidget(item);
        layout->addWidget(divider(body));
    }
    // The final stretch keeps a short history at the top instead of spreading it over the scroll
    // area.
    layout->addStretch(1);
    m_scroll->setWidget(body);
    m_scroll->verticalScrollBar()->setValue(position);
}

// Does nothing without a schedule, when the cloud store is gone, or while an editor is open.
// m_editor is a QPointer that clears once the editor is deleted after finishing, which allows the
// next edit.
void AIScheduleDetailView::edit()
{
    const auto schedule = m_model->schedule();
    if (!schedule || !m_cloud || m_editor)
        return;
    // The editor gets a copy of the schedule and the cloud save action, and is parented to this
    // sheet.
    m_editor = new AIScheduleEditorView(m_cloud, m_sceneState, *schedule, AIScheduleEditorForm::cloudSave(*m_cloud), this);
    connect(m_editor, &QDialog::finished, m_editor, &QObject::deleteLater);
    m_editor->open();
}

void AIScheduleDetailView::confirmDeletion()
{
    // open() below does not block, so the answer arrives through signals; the box deletes itself
    // once it has finished.
    auto *box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("deleteConfirmation"));
    ShellStyle::adoptWindowLook(box, this);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(QStringLiteral("AI Scheduleを削除しますか？"));
    box->setText(QStringLiteral("AI Scheduleを削除しますか？"));
    box->setInformativeText(QStringLiteral("以降の定期実行を停止します。すでに実行中の処理は完了まで続きます。"));
    QPushButton *confirm = box->addButton(QStringLiteral("削除"), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("confirmDeleteButton"));
    // Return keeps the schedule; only a deliberate click deletes it.
    box->setDefaultButton(box->addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole));
    connect(box, &QMessageBox::finished, box, &QObject::deleteLater);
    // The model may complete the delete after this sheet is gone, so the callback holds a QPointer
    // and accepts only a dialog that still exists. Cancel only closes the box.
    connect(confirm, &QPushButton::clicked, this, [this] {
        const QPointer<AIScheduleDetailView> self(this);
        m_model->deleteSchedule([self] {
            if (self)
                self->accept();
        });
    });
    box->open();
}
