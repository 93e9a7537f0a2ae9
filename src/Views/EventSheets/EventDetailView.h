#pragma once

#include "Models/CalendarEvent.h"
#include "Views/EventSheets/EventDetailActions.h"
#include "Views/EventSheets/EventDetailModel.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AppStore;
class ColorDot;
class OutsideTextLabel;
class QAbstractButton;
class QLabel;
class QMessageBox;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class SceneState;
struct CalendarContext;

// The panel of the event detail popover for one event: the header (calendar colour, title, kind
// line, edit and delete), the detail rows, the guests with their replies, the external actions
// (join, meeting note, mail) and the reply controls (the user's own reply, task completion). It
// owns no data: it shows what the store holds for its event and changes it only through the
// store and the navigation state. Failures of its own actions show in one alert.
class EventDetailView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int fixedWidth = 400;

    EventDetailView(AppStore &store, SceneState &sceneState, CalendarEvent event, EventDetailActions actions,
        std::function<CalendarContext()> calendar, QWidget *parent = nullptr);
    ~EventDetailView() override;

    // The stored event changed (or the store's lists did): shows it again, keeping the view's own
    // state (an open confirmation, a running deletion, a feedback text).
    void setEvent(const CalendarEvent &event);
    const CalendarEvent &event() const { return m_event; }
    const EventDetailModel &model() const { return m_model; }

    QSize sizeHint() const override;
    // Its height is its own (the column scrolls), not that of its wrapped texts.
    bool hasHeightForWidth() const override { return false; }

    // For tests and the screen checks.
    QLabel *titleLabel() const;
    QLabel *kindLabel() const { return m_kind; }
    QAbstractButton *editButton() const { return m_edit; }
    QAbstractButton *deleteButton() const { return m_delete; }
    QList<QLabel *> rowLabels() const;
    QAbstractButton *joinButton() const { return m_join; }
    QAbstractButton *meetingNoteButton() const { return m_meetingNote; }
    QAbstractButton *mailButton() const { return m_mail; }
    // "参加", "未定", "不参加".
    QList<QAbstractButton *> replyButtons() const { return m_replies; }
    QAbstractButton *taskButton() const { return m_task; }
    QWidget *guestsSection() const { return m_guests; }
    QWidget *busyBlockNote() const { return m_busyBlockNote; }
    QMessageBox *deleteConfirmation() const;
    QMessageBox *feedbackAlert() const;
    const std::optional<QString> &feedback() const { return m_feedback; }
    bool isDeleting() const { return m_isDeleting; }

private:
    void build();
    void render();
    void renderRows();
    void renderGuests();
    void edit();
    void confirmDeletion();
    void setFeedback(std::optional<QString> text);
    void respond(GuestStatus status);
    static QCoro::Task<void> runReply(QPointer<EventDetailView> view, QPointer<AppStore> store, EventDraft draft,
        QUuid eventID);
    static QCoro::Task<void> runDeletion(QPointer<EventDetailView> view, QPointer<AppStore> store,
        QPointer<SceneState> sceneState, QUuid eventID);

    QPointer<AppStore> m_store;
    QPointer<SceneState> m_sceneState;
    CalendarEvent m_event;
    EventDetailActions m_actions;
    std::function<CalendarContext()> m_calendar;
    EventDetailModel m_model;

    bool m_isDeleting = false;
    std::optional<QString> m_feedback;

    ColorDot *m_dot = nullptr;
    OutsideTextLabel *m_title = nullptr;
    QLabel *m_kind = nullptr;
    QAbstractButton *m_edit = nullptr;
    QAbstractButton *m_delete = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QList<QWidget *> m_rows;
    QWidget *m_busyBlockNote = nullptr;
    QWidget *m_guestsDivider = nullptr;
    QWidget *m_guests = nullptr;
    QVBoxLayout *m_guestRows = nullptr;
    QWidget *m_actionsDivider = nullptr;
    QWidget *m_actionsRow = nullptr;
    QAbstractButton *m_join = nullptr;
    QAbstractButton *m_meetingNote = nullptr;
    QAbstractButton *m_mail = nullptr;
    QWidget *m_repliesDivider = nullptr;
    QWidget *m_repliesSection = nullptr;
    QWidget *m_replyPicker = nullptr;
    QList<QAbstractButton *> m_replies;
    QAbstractButton *m_task = nullptr;
    QPointer<QMessageBox> m_confirmation;
    QPointer<QMessageBox> m_feedbackAlert;
};
