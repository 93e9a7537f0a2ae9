/*
 * Runs the event editor as a window-modal dialog. It owns the draft and editor state, the form and
 * inspector columns, and the footer with its save button. Every change goes through updateDraft,
 * which edits the draft, withdraws a Meet placeholder that is no longer allowed, redraws both
 * columns and the footer, and restarts the availability check. Availability and saving run as
 * coroutines that hold the view and store by QPointer. A generation counter and a stop source drop
 * stale availability answers, and m_isRetired keeps a finished save away from a sheet that is
 * closing. Cancel and a successful save only clear SceneState; retire hides and deletes the sheet.
 */
#include "Views/EventSheets/EventEditorView.h"

#include "Stores/AppStore.h"
#include "Stores/SceneState.h"
#include "Support/Theme.h"
#include "Views/EventSheets/EventEditorForm.h"
#include "Views/EventSheets/EventEditorInspector.h"
#include "Views/Parts/CalendarStyle.h"
#include "Views/Parts/PaneMessageBox.h"
#include "Views/Parts/ShellStyle.h"
#include "Views/Parts/SymbolIcon.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// Plain frames draw their line with WindowText, so the separator colour is set on that role of the
// divider's own palette.
QFrame *line(QFrame::Shape shape, QWidget *parent)
{
    auto *divider = new QFrame(parent);
    divider->setFrameShape(shape);
    divider->setFrameShadow(QFrame::Plain);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::WindowText, CalendarStyle::separator(palette));
    divider->setPalette(palette);
    return divider;
}

// The content follows the area's width, and the horizontal bar is off, so each column scrolls only
// vertically.
QScrollArea *scrollArea(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    return scroll;
}

} // namespace

EventEditorView::EventEditorView(AppStore &store, SceneState &sceneState, EditorPresentation presentation,
    CalendarViewContext context, QWidget *parent)
    : QDialog(parent)
    , m_store(&store)
    , m_sceneState(&sceneState)
    , m_presentation(std::move(presentation))
    , m_context(std::move(context))
{
    setObjectName(QStringLiteral("eventEditor"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(900, 600);
    // Its ideal size, within the window it covers when that is smaller.
    QSize size(960, 650);
    // Example: a parent window of 800×700 bounds the size to 800×650, and expandedTo then raises
    // it to the 900×650 minimum.
    if (parent)
        size = size.boundedTo(parent->window()->size());
    resize(size.expandedTo(minimumSize()));
    const bool creates = m_presentation.isCreate();
    setWindowTitle(creates ? QStringLiteral("新しい予定") : QStringLiteral("予定を編集"));
    // The draft must exist before the form and inspector are built, since both read it through
    // this view.
    m_state.draft = EventEditorModel::initialDraft(m_presentation, store.events(), store.calendars(),
        sceneState.pendingEventDraft(), sceneState.selectedDate(), m_context.calendar());
    // Seeded here so the first updateDraft compares against the starting draft when deciding
    // whether to withdraw a placeholder.
    m_canCreateMeet = EventEditorModel::canCreateMeet(m_state.draft, store.calendars());

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Header.
    auto *header = new QWidget(this);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(24, 16, 24, 16);
    headerLayout->setSpacing(12);
    auto *symbol = new QLabel(header);
    symbol->setPixmap(SymbolIcon::make(creates ? QStringLiteral("calendar.badge.plus") : QStringLiteral("pencil"),
        ZodaduZodov::accent())
                          .pixmap(24, 24));
    headerLayout->addWidget(symbol);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = new QLabel(windowTitle(), header);
    m_title->setObjectName(QStringLiteral("editorTitle"));
    m_title->setFont(CalendarStyle::font(font(), CalendarStyle::title2, QFont::DemiBold));
    titles->addWidget(m_title);
    auto *subtitle = new QLabel(QStringLiteral("複数のカレンダーへ同時に保存できます"), header);
    subtitle->setFont(CalendarStyle::font(font(), CalendarStyle::caption));
    QPalette secondary = subtitle->palette();
    secondary.setColor(QPalette::WindowText, CalendarStyle::secondary(secondary));
    subtitle->setPalette(secondary);
    titles->addWidget(subtitle);
    headerLayout->addLayout(titles, 1);
    m_cancel = new QPushButton(QStringLiteral("キャンセル"), header);
    m_cancel->setObjectName(QStringLiteral("cancelEditor"));
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &EventEditorView::cancel);
    headerLayout->addWidget(m_cancel);
    root->addWidget(header);
    root->addWidget(line(QFrame::HLine, this));

    // Body: the form and the inspector.
    auto *body = new QHBoxLayout;
    body->setSpacing(0);
    m_form = new EventEditorForm(*this);
    QScrollArea *formArea = scrollArea(m_form, this);
    formArea->setMinimumWidth(530);
    body->addWidget(formArea, 1);
    body->addWidget(line(QFrame::VLine, this));
    m_inspector = new EventEditorInspector(*this);
    QScrollArea *inspectorArea = scrollArea(m_inspector, this);
    inspectorArea->setFixedWidth(330);
    // The inspector lies on a slightly darker material than the form.
    QPalette material = inspectorArea->palette();
    // darker(104) gives a window colour about 4% darker.
    material.setColor(QPalette::Window, material.color(QPalette::Window).darker(104));
    inspectorArea->setPalette(material);
    // The viewport paints the visible background, so it gets the darker palette and autofill as
    // well as the area itself.
    inspectorArea->viewport()->setPalette(material);
    inspectorArea->viewport()->setAutoFillBackground(true);
    m_inspector->setPalette(material);
    body->addWidget(inspectorArea);
    root->addLayout(body, 1);
    root->addWidget(line(QFrame::HLine, this));

    // Footer.
    auto *footer = new QWidget(this);
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(24, 14, 24, 14);
    m_footerIcon = new QLabel(footer);
    // The icon is hidden or shown by refreshFooter, and appears only with a validation error.
    m_footerIcon->setPixmap(SymbolIcon::make(QStringLiteral("exclamationmark.circle"), CalendarStyle::red()).pixmap(14, 14));
    footerLayout->addWidget(m_footerIcon);
    m_footer = new QLabel(footer);
    m_footer->setObjectName(QStringLiteral("editorFooter"));
    m_footer->setTextFormat(Qt::PlainText);
    m_footer->setFont(CalendarStyle::font(font(), CalendarStyle::caption));
    footerLayout->addWidget(m_footer, 1);
    m_save = new QPushButton(footer);
    m_save->setObjectName(QStringLiteral("saveEvent"));
    // As the default button, Return activates save; cancel sets autoDefault off so it never takes
    // that role.
    m_save->setDefault(true);
    ShellStyle::makeProminent(m_save);
    connect(m_save, &QPushButton::clicked, this, &EventEditorView::save);
    footerLayout->addWidget(m_save);
    root->addWidget(footer);

    // A change of the calendars can change what the draft may ask for and what saving adds.
    connect(&store, &AppStore::snapshotChanged, this, [this] {
        m_form->refreshStore();
        // The empty change still runs every derived step: Meet withdrawal, inspector, footer and
        // availability restart.
        updateDraft([](EventDraft &) { });
    });

    // Both columns and the footer are filled only after every widget exists, then the first
    // availability check is requested.
    m_form->refresh();
    m_inspector->refresh();
    refreshFooter();
    restartAvailability();
}

EventEditorView::~EventEditorView()
{
    // A check still running sees its token stopped.
    m_availabilityStop.request_stop();
}

AppStore *EventEditorView::store() const
{
    return m_store;
}

QMessageBox *EventEditorView::saveErrorAlert() const
{
    return m_saveErrorAlert;
}

std::optional<QString> EventEditorView::validationMessage() const
{
    if (!m_store)
        return std::nullopt;
    // With no store there is no message, so the footer shows the neutral hint.
    return m_store->eventValidationMessage(m_state.draft);
}

void EventEditorView::updateDraft(const std::function<void(EventDraft &)> &change)
{
    // The change is applied first; the steps below derive everything else from the changed draft.
    change(m_state.draft);
    if (m_store) {
        // A placeholder link that can no longer be created is withdrawn.
        const bool canCreateMeet = EventEditorModel::canCreateMeet(m_state.draft, m_store->calendars());
        // The value from before this edit is compared with the new one, and then replaced.
        EventEditorModel::withdrawPendingMeet(m_state.draft, m_canCreateMeet, canCreateMeet);
        m_canCreateMeet = canCreateMeet;
    }
    m_form->refresh();
    m_inspector->refresh();
    refreshFooter();
    restartAvailability();
}

void EventEditorView::refreshFooter()
{
    const EventEditorModel::Footer footer = EventEditorModel::footer(validationMessage());
    m_footerIcon->setVisible(footer.isError);
    m_footer->setText(footer.text);
    // The secondary colour comes from the sheet: the label's own text colour may still be the red
    // of an earlier message.
    QPalette palette = m_footer->palette();
    // The secondary colour is read from the dialog's palette, because the label's palette may
    // still hold the red of an earlier error.
    palette.setColor(QPalette::WindowText, footer.isError ? CalendarStyle::red() : CalendarStyle::secondary(this->palette()));
    m_footer->setPalette(palette);
    m_save->setText(EventEditorModel::saveButtonTitle(m_state.draft));
    // Save stays disabled while the draft is invalid or a save is running.
    m_save->setEnabled(!footer.isError && !m_isSaving);
}

void EventEditorView::restartAvailability()
{
    if (!m_store)
        return;
    EventEditorModel::AvailabilityRequest request {m_state.draft, m_store->preferences().crossAccountAvailability};
    // An unchanged draft and preference keep the running check and its answer. For example, a
    // snapshot change that alters nothing does not restart it.
    if (m_availabilityRequest == request)
        return;
    m_availabilityRequest = request;
    // The running check is overtaken: it is stopped, and its answer, if any, is dropped.
    m_availabilityStop.request_stop();
    m_availabilityStop = std::stop_source();
    // Each start gets a new generation; runAvailability applies its answer only if the generation
    // is still current.
    const quint64 generation = ++m_availabilityGeneration;
    m_state.availability = EventAvailabilityState::loading();
    m_inspector->refreshAvailability();
    // The empty callback only ties the task's run to this object.
    QCoro::connect(runAvailability(this, m_store, request.draft, m_context.calendar(), generation,
                       m_availabilityStop.get_token()),
        this, [] { });
}

QCoro::Task<void> EventEditorView::runAvailability(QPointer<EventEditorView> view, QPointer<AppStore> store,
    EventDraft draft, CalendarContext calendar, quint64 generation, std::stop_token stop)
{
    if (!store)
        co_return;
    const EventAvailabilityState answer = co_await store->eventAvailability(std::move(draft), calendar, stop);
    // The view may be gone, or a newer check may have started while waiting; in both cases the
    // answer is dropped.
    if (!view || view->m_availabilityGeneration != generation)
        co_return;
    view->m_state.availability = answer;
    view->m_inspector->refreshAvailability();
    // The signal is emitted after the state and the inspector hold the answer.
    emit view->availabilityChanged();
}

void EventEditorView::save()
{
    // A second activation, an invalid draft or a missing store does nothing.
    if (validationMessage() || m_isSaving || !m_store)
        return;
    // Disabled before anything else runs, so a second activation cannot save the draft twice.
    m_isSaving = true;
    refreshFooter();
    const std::optional<QUuid> editingID = m_presentation.editedEventID();
    // The draft is passed by value, so edits made while saving do not change what is saved.
    QCoro::connect(runSave(this, m_store, m_sceneState, m_state.draft, editingID), this, [] { });
}

QCoro::Task<void> EventEditorView::runSave(QPointer<EventEditorView> view, QPointer<AppStore> store,
    QPointer<SceneState> sceneState, EventDraft draft, std::optional<QUuid> editingEventID)
{
    if (!store)
        co_return;
    // Any earlier persistence message is cleared before this save starts.
    store->clearPersistenceMessage();
    const bool saved = co_await store->saveEvent(std::move(draft), editingEventID);
    // A sheet closed meanwhile touches nothing: another sheet may be open by now.
    if (!view || view->m_isRetired)
        co_return;
    view->m_isSaving = false;
    if (saved) {
        // Success only clears the pending draft and the presentation; this code does not close the
        // sheet.
        if (sceneState) {
            sceneState->setPendingEventDraft(std::nullopt);
            sceneState->setEditorPresentation(std::nullopt);
        }
        co_return;
    }
    // The store's last error is used when present, else a generic sentence.
    const std::optional<QString> sentence = store ? store->lastError() : std::nullopt;
    // With m_isSaving now false, the footer re-enables save for another try.
    view->refreshFooter();
    view->showSaveError(sentence.value_or(QStringLiteral("保存に失敗しました")));
}

void EventEditorView::showSaveError(QString message)
{
    m_saveError = std::move(message);
    // Any earlier alert is closed first, so a single alert stays open. Its finished handler clears
    // m_saveError.
    if (m_saveErrorAlert)
        m_saveErrorAlert->close();
    QMessageBox *box = PaneMessageBox::make(this, QMessageBox::Warning, QStringLiteral("保存できませんでした"),
        m_saveError.value_or(QStringLiteral("もう一度お試しください")));
    box->setObjectName(QStringLiteral("saveError"));
    // One OK button with the reject role serves as both the default and the escape button.
    QPushButton *ok = box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    connect(box, &QMessageBox::finished, this, [this] { m_saveError.reset(); });
    m_saveErrorAlert = box;
    box->open();
}

void EventEditorView::retire()
{
    // deleteLater leaves the QPointer non-null until the event loop runs, so the flag is what
    // tells a pending runSave that the sheet is closing.
    m_isRetired = true;
    m_availabilityStop.request_stop();
    hide();
    deleteLater();
}

void EventEditorView::cancel()
{
    // Only scene state is cleared here; the sheet stays until it is retired.
    if (!m_sceneState)
        return;
    m_sceneState->setPendingEventDraft(std::nullopt);
    m_sceneState->setEditorPresentation(std::nullopt);
}

// QDialog's own reject is not called, so the dialog does not hide itself here.
void EventEditorView::reject()
{
    // Escape and the window's close button cancel; the shell takes the sheet away.
    cancel();
}

void EventEditorView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only a programmatic show moves focus to the title; spontaneous shows, such as a restore from
    // minimized, leave focus as it was.
    if (!event->spontaneous())
        m_form->focus(FocusedField::title);
}
