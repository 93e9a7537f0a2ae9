#include "Views/EventSheets/EventDetailPopover.h"

#include "Stores/AppStore.h"
#include "Stores/SceneState.h"
#include "Support/CalendarContext.h"
#include "Views/EventSheets/EventDetailView.h"
#include "Views/Parts/CalendarStyle.h"
#include "Views/Parts/WindowPlacement.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The gap between the element and the popover, where a popover's arrow would be.
constexpr int kGap = 8;

// The popover's window: the window background inside a one-pixel outline.
class PopoverFrame final : public QFrame {
public:
    explicit PopoverFrame(QWidget *owner) : QFrame(owner, Qt::Tool | Qt::FramelessWindowHint)
    {
        setAutoFillBackground(true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QColor line = CalendarStyle::over(CalendarStyle::separator(palette()), palette().color(QPalette::Window));
        painter.setPen(line);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

} // namespace

EventDetailPopover::EventDetailPopover(AppStore &store, SceneState &sceneState, QWidget *view, AnchorLocator locate,
    EventDetailActions actions, std::function<CalendarContext()> calendar)
    : QObject(view)
    , m_store(&store)
    , m_sceneState(&sceneState)
    , m_view(view)
    , m_locate(std::move(locate))
    , m_actions(std::move(actions))
    , m_calendar(std::move(calendar))
{
    // A window of its own over the main window, without a frame; it closes itself on a click
    // elsewhere, which this object watches for.
    m_window = new PopoverFrame(view->window());
    m_window->setObjectName(QStringLiteral("eventDetailPopover"));
    auto *layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(1, 1, 1, 1);
    m_window->installEventFilter(this);

    const auto schedule = [this] {
        if (m_syncScheduled)
            return;
        m_syncScheduled = true;
        QMetaObject::invokeMethod(this, &EventDetailPopover::sync, Qt::QueuedConnection);
    };
    connect(&sceneState, &SceneState::selectedEventIDChanged, this, schedule);
    connect(&sceneState, &SceneState::selectedEventAnchorChanged, this, schedule);
    connect(&store, &AppStore::snapshotChanged, this, schedule);
}

EventDetailPopover::~EventDetailPopover()
{
    qApp->removeEventFilter(this);
    delete m_window.data();
}

EventDetailView *EventDetailPopover::detailView() const
{
    return m_detail;
}

bool EventDetailPopover::isOpen() const
{
    return m_window && m_window->isVisible();
}

void EventDetailPopover::sync()
{
    m_syncScheduled = false;
    if (!m_store || !m_sceneState || !m_view || !m_window) {
        close();
        return;
    }
    const std::optional<EventPopoverAnchor> anchor = m_sceneState->selectedEventAnchor();
    if (!anchor || !m_sceneState->isEventDetailPresented(*anchor)) {
        close();
        return;
    }
    const std::optional<QRect> element = m_view->isVisible() ? m_locate(*anchor) : std::nullopt;
    const QUuid selectedID = *m_sceneState->selectedEventID();
    const QList<CalendarEvent> &events = m_store->events();
    const auto event = std::find_if(
        events.cbegin(), events.cend(), [&selectedID](const CalendarEvent &e) { return e.id == selectedID; });
    // Not drawn here, or nothing to show: no popover (an empty one is never shown).
    if (!element || event == events.cend()) {
        close();
        return;
    }

    if (!m_detail || m_anchor != anchor || m_detail->event().id != selectedID) {
        if (m_detail) {
            m_window->layout()->removeWidget(m_detail);
            m_detail->hide();
            m_detail->deleteLater();
        }
        m_detail = new EventDetailView(*m_store, *m_sceneState, *event, m_actions, m_calendar, m_window);
        m_window->layout()->addWidget(m_detail);
        m_anchor = anchor;
    } else {
        // The store changed: the same view shows the event again and keeps its own state.
        m_detail->setEvent(*event);
    }
    place(*element);
    if (!m_window->isVisible()) {
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
        m_detail->setFocus();
        qApp->installEventFilter(this);
    }
}

void EventDetailPopover::place(const QRect &element)
{
    m_window->adjustSize();
    const QRect global(m_view->mapToGlobal(element.topLeft()), element.size());
    const QRect screenArea = WindowPlacement::availableArea(m_view, global.center());
    // No larger than the screen's available area; the detail column scrolls.
    const QSize size = WindowPlacement::fittedSize(
        m_window->sizeHint().boundedTo(m_window->maximumSize()), m_window->minimumSizeHint(), screenArea.size(), {});
    // Over the view where it fits (the toolbar stays free), else inside the window, so that it
    // stays with the window; else on its screen.
    QRect available = screenArea;
    const QRect areas[] = {QRect(m_view->mapToGlobal(QPoint(0, 0)), m_view->size()).intersected(screenArea),
        m_view->window()->frameGeometry().intersected(screenArea)};
    for (const QRect &area : areas) {
        if (area.width() >= size.width() && area.height() >= size.height()) {
            available = area;
            break;
        }
    }
    // Beside the element on its trailing side; on its leading side when that has no room.
    int x = global.right() + 1 + kGap;
    if (x + size.width() > available.right() && global.left() - kGap - size.width() >= available.left())
        x = global.left() - kGap - size.width();
    const int y = global.center().y() - size.height() / 2;
    m_window->setGeometry(WindowPlacement::keptInside(QRect(QPoint(x, y), size), available));
}

void EventDetailPopover::close()
{
    qApp->removeEventFilter(this);
    if (m_window)
        m_window->hide();
    // Later: the dismissal may come from an event that one of its widgets is handling.
    if (m_detail) {
        if (m_window)
            m_window->layout()->removeWidget(m_detail);
        m_detail->hide();
        m_detail->deleteLater();
        m_detail = nullptr;
    }
    m_anchor.reset();
}

void EventDetailPopover::dismiss()
{
    const std::optional<EventPopoverAnchor> anchor = m_anchor;
    close();
    if (anchor && m_sceneState && m_store)
        m_sceneState->setEventDetailPresented(*anchor, false, m_store->events());
}

bool EventDetailPopover::belongsToPopover(QWidget *widget) const
{
    // The popover's window, or a dialog opened from it (the delete confirmation, an alert).
    for (QWidget *current = widget; current; current = current->parentWidget())
        if (current == m_window)
            return true;
    return false;
}

bool EventDetailPopover::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() && belongsToPopover(static_cast<QWidget *>(watched))
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && !QApplication::activeModalWidget()) {
        dismiss();
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() && isOpen()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (!belongsToPopover(widget))
            dismiss();
    }
    return QObject::eventFilter(watched, event);
}
