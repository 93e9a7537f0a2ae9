#pragma once

#include "Stores/SceneStateTypes.h"
#include "Views/EventSheets/EventDetailActions.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <optional>

class AppStore;
class EventDetailView;
class QFrame;
class SceneState;
struct CalendarContext;

// The event detail popover of one calendar view. Which popover is open is the navigation state's
// selection: this one shows while an event is selected and the selected anchor is drawn in its
// view, next to that element (on its trailing side where there is room), with the event's detail
// view inside. A click elsewhere or Escape dismisses it, which clears the selection only while it
// still names this popover's anchor, so a click on another element keeps that newer selection.
class EventDetailPopover final : public QObject {
    Q_OBJECT

public:
    // Where an anchor's element is drawn in the view's coordinates; nothing when it is not shown.
    using AnchorLocator = std::function<std::optional<QRect>(const EventPopoverAnchor &)>;

    EventDetailPopover(AppStore &store, SceneState &sceneState, QWidget *view, AnchorLocator locate,
        EventDetailActions actions, std::function<CalendarContext()> calendar);
    ~EventDetailPopover() override;

    // Follows the selection and the element: call after the view laid its elements out again.
    void sync();

    bool isOpen() const;
    QFrame *window() const { return m_window.data(); }
    EventDetailView *detailView() const;
    // The anchor the open popover hangs on.
    const std::optional<EventPopoverAnchor> &anchor() const { return m_anchor; }

    // The user's dismissal (a click elsewhere, Escape).
    void dismiss();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void close();
    void place(const QRect &element);
    bool belongsToPopover(QWidget *widget) const;

    QPointer<AppStore> m_store;
    QPointer<SceneState> m_sceneState;
    QPointer<QWidget> m_view;
    AnchorLocator m_locate;
    EventDetailActions m_actions;
    std::function<CalendarContext()> m_calendar;
    // Owned here, though a child of the main window (which may go first).
    QPointer<QFrame> m_window;
    QPointer<EventDetailView> m_detail;
    std::optional<EventPopoverAnchor> m_anchor;
    bool m_syncScheduled = false;
};
