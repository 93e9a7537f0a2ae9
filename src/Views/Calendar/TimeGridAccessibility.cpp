/*
 * Exposes the time grid to assistive technology. A factory registered by install() answers a
 * grouping interface for TimeGrid widgets, and that interface's children are button interfaces,
 * one per position in the grid's block list. Each button reads its block from the grid by index on
 * every query, so names, values and rectangles follow relayouts without rebuilding the interfaces.
 * Pressing a button calls activateBlock on the grid. The per-position interfaces are created
 * lazily and registered with the accessibility cache, which owns them from then on.
 */
#include "Views/Calendar/TimeGridAccessibility.h"

#include "Views/Calendar/EventChipAccessibility.h"
#include "Views/Calendar/TimeGrid.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

namespace {

class BlockInterface final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // The block is held by index, not copied, so after setContent the same index may name a
    // different event; every query checks isValid first.
    BlockInterface(TimeGrid *grid, int index) : m_grid(grid), m_index(index) {}

    // The QPointer turns null when the grid is deleted, so a stale interface reports invalid and
    // its queries answer empty values.
    bool isValid() const override { return m_grid && m_index < m_grid->blocks().size(); }
    // No QObject stands behind a painted block; the interface is reached through the grid
    // interface's children.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_grid ? m_grid->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_grid.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override { return {}; }
    void setText(QAccessible::Text, const QString &) override {}

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        const CalendarEvent &event = m_grid->blocks()[m_index].layout.event.primary;
        switch (t) {
        case QAccessible::Name:
            return EventChipAccessibility::label(event);
        case QAccessible::Value:
            return EventChipAccessibility::value(event, m_grid->geometryNow().calendar);
        case QAccessible::Help:
            return QStringLiteral("予定の詳細を表示");
        default:
            return {};
        }
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        // The frame is in grid-widget coordinates. It is rounded out to whole pixels and its
        // top-left is mapped to screen coordinates, the space accessibility rectangles use.
        const QRect frame = m_grid->blocks()[m_index].frame.toAlignedRect();
        return QRect(m_grid->mapToGlobal(frame.topLeft()), frame.size());
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Only the action interface is offered, and it is this same object cast to that base.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        // The name must be the single action that actionNames lists.
        if (isValid() && name == pressAction())
            m_grid->activateBlock(m_index);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<TimeGrid> m_grid;
    int m_index;
};

class GridInterface final : public QAccessibleWidget {
public:
    explicit GridInterface(TimeGrid *grid) : QAccessibleWidget(grid, QAccessible::Grouping) {}

    // The count is read live from the grid, so it can fall below m_children's size; child() checks
    // the index against it before touching the cache.
    int childCount() const override { return static_cast<int>(grid()->blocks().size()); }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // One interface per block position, registered once: the accessibility cache owns it.
        while (m_children.size() <= index) {
            // Every missing position up to index is built, so m_children stays indexed by
            // position: asking for child 3 with two cached creates positions 2 and 3.
            auto *interface = new BlockInterface(grid(), static_cast<int>(m_children.size()));
            QAccessible::registerAccessibleInterface(interface);
            m_children.append(interface);
        }
        return m_children[index];
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return static_cast<int>(m_children.indexOf(const_cast<QAccessibleInterface *>(child)));
    }

private:
    TimeGrid *grid() const { return static_cast<TimeGrid *>(widget()); }

    // This is mutable because child() fills the cache from a const method. Entries are never
    // removed, so interfaces for positions past a later, smaller block count remain and report
    // invalid.
    mutable QList<QAccessibleInterface *> m_children;
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    // Matches the metaobject's class name, and the widget check comes before the static_cast.
    if (className == QLatin1String("TimeGrid") && object && object->isWidgetType())
        return new GridInterface(static_cast<TimeGrid *>(object));
    return nullptr;
}

} // namespace

namespace TimeGridAccessibility {

void install()
{
    // The function-local static runs installFactory only on the first call; later calls only read
    // the flag.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace TimeGridAccessibility
