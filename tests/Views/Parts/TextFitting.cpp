/*
 * Finds what a user would see cut or covered in a laid-out widget tree. faults() lists the root
 * and every descendant, skips any that isShown rejects, and runs the text, inside-parent,
 * scroll-area and sibling checks on each. It then checks every PaintedText against its box. Each
 * check appends one message to the same list and names widgets through nameOf. show() gives a
 * widget the base font and a size, then calls settle(), which must run before faults() so that
 * posted layouts and deletions have taken effect.
 */
#include "Views/Parts/TextFitting.h"

#include "Support/Theme.h"
#include "Views/Parts/CalendarStyle.h"
#include "Views/Parts/OutsideTextLabel.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

namespace TextFitting {
namespace {

QString nameOf(const QWidget *widget)
{
    QString name = widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                   : widget->objectName();
    QString text;
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        text = label->text();
    else if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        text = button->text();
    // Newlines become blanks so that each fault stays on one line, and a text longer than 24 units
    // is cut to its first 24 plus "…".
    text.replace(u'\n', u' ');
    if (!text.isEmpty())
        name += QStringLiteral(" \"%1\"").arg(text.size() > 24 ? text.left(24) + QStringLiteral("…") : text);
    return name;
}

QString size(const QSize &s)
{
    return QStringLiteral("%1×%2").arg(s.width()).arg(s.height());
}

// Shown in the root's window, and not entirely clipped away (a collapsed panel, a row scrolled out
// of view).
bool isShown(const QWidget *widget, const QWidget *root)
{
    if (widget->window() != root->window() || !widget->isVisible())
        return false;
    // The rect starts in the widget's own coordinates and is moved into each ancestor's, keeping
    // only what lies inside that ancestor. For example, a 100×20 child at y -30 becomes y -30 to
    // -10, which misses its parent's rect, so the child counts as not shown.
    QRect shown = widget->rect();
    for (const QWidget *w = widget; w != root && w->parentWidget(); w = w->parentWidget()) {
        shown = shown.translated(w->pos()) & w->parentWidget()->rect();
        if (shown.isEmpty())
            return false;
    }
    // For the root itself the loop never runs, so the root counts as shown only if its own rect is
    // not empty.
    return !shown.isEmpty();
}

// The content of a scroll area moves under its view: it may reach past it.
bool isScrolled(const QWidget *widget)
{
    const QWidget *parent = widget->parentWidget();
    if (!parent)
        return false;
    // Scrolled content is a child of the viewport, whose parent is the scroll area, so the
    // grandparent must be an area whose viewport is that parent.
    const auto *area = qobject_cast<const QAbstractScrollArea *>(parent->parentWidget());
    return area && area->viewport() == parent;
}

// The parts a widget manages on its own, which lie over or beside each other by design.
bool hasOwnParts(const QWidget *widget)
{
    return qobject_cast<const QAbstractScrollArea *>(widget) || qobject_cast<const QStackedWidget *>(widget);
}

bool isTextButton(const QWidget *widget)
{
    return qobject_cast<const QPushButton *>(widget) || qobject_cast<const QToolButton *>(widget)
        || qobject_cast<const QCheckBox *>(widget) || qobject_cast<const QRadioButton *>(widget);
}

// A tool button that opens a menu and has no part of its own for it draws the menu's arrow in its
// bottom-right corner, over whatever lies there.
void checkMenuArrow(const QToolButton *button, QStringList &out)
{
    // Text is drawn when it is not empty and there is either no icon or a style other than
    // icon-only.
    const bool drawsText = !button->text().isEmpty()
        && (button->icon().isNull() || button->toolButtonStyle() != Qt::ToolButtonIconOnly);
    // There is nothing to check without a menu, for a MenuButtonPopup button, when no text is
    // drawn, or when a style sheet styles the menu indicator itself.
    if (!button->menu() || button->popupMode() == QToolButton::MenuButtonPopup || !drawsText
        || button->styleSheet().contains(QLatin1String("menu-indicator")))
        return;
    const QStyle *style = button->style();
    const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    const QRect label = button->rect().adjusted(frame, frame, -frame, -frame);
    const int textWidth = button->fontMetrics().horizontalAdvance(button->text());
    // For example, a label area 94 wide starting at 3, holding a centred 40-pixel text, ends its
    // text at 3 + (94 + 40 + 1) / 2 = 70.
    const bool besideIcon = !button->icon().isNull() && button->toolButtonStyle() == Qt::ToolButtonTextBesideIcon;
    // Beside an icon the text follows it; alone it is centred.
    const int textRight = besideIcon ? label.left() + button->iconSize().width() + 4 + textWidth
                                     : label.left() + (label.width() + textWidth + 1) / 2;
    // rect().right() is the width minus 1, so on a 100-wide button with a 13-pixel indicator the
    // arrow starts at 99 + 5 - 13 = 91, and a text ending at 92 is reported.
    const int arrowLeft = button->rect().right() + 5 - style->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, button);
    if (textRight > arrowLeft)
        out << QStringLiteral("%1 runs its text to %2 under its menu arrow at %3").arg(nameOf(button)).arg(textRight).arg(arrowLeft);
}

void checkText(const QWidget *widget, QStringList &out)
{
    // This branch is tested before the general QLabel branch and returns at once, so such a label
    // is judged only by its lines. For example, two lines at 19 pixels of line spacing need 38
    // pixels of contents height, and each line must fit the contents width.
    if (const auto *elided = qobject_cast<const OutsideTextLabel *>(widget)) {
        const QRect area = elided->contentsRect();
        const QStringList lines = elided->text().split(u'\n');
        const QFontMetrics metrics(elided->font());
        if (lines.size() * metrics.lineSpacing() > area.height())
            out << QStringLiteral("%1 shows %2 lines in %3 pixels: the last is cut")
                       .arg(nameOf(widget))
                       .arg(lines.size())
                       .arg(area.height());
        for (const QString &line : lines)
            if (metrics.horizontalAdvance(line) > area.width())
                out << QStringLiteral("%1 cuts the line \"%2\"").arg(nameOf(widget), line);
        return;
    }
    if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        if (label->text().isEmpty())
            return;
        // A wrapping label is judged by the height its current width needs, while any other label
        // must reach its size hint in both width and height.
        if (label->wordWrap()) {
            const int needed = label->heightForWidth(label->width());
            if (label->height() < needed)
                out << QStringLiteral("%1 is %2 high, its text needs %3").arg(nameOf(widget)).arg(label->height()).arg(needed);
        } else {
            const QSize needed = label->sizeHint();
            if (label->width() < needed.width() || label->height() < needed.height())
                out << QStringLiteral("%1 is %2, its text needs %3").arg(nameOf(widget), size(label->size()), size(needed));
        }
        return;
    }
    if (const auto *tool = qobject_cast<const QToolButton *>(widget))
        checkMenuArrow(tool, out);
    // The cast holds because isTextButton accepts only QAbstractButton subclasses, and buttons
    // with empty text are skipped.
    if (isTextButton(widget) && !static_cast<const QAbstractButton *>(widget)->text().isEmpty()) {
        const QSize needed = widget->sizeHint();
        if (widget->width() < needed.width() || widget->height() < needed.height())
            out << QStringLiteral("%1 is %2, its text needs %3").arg(nameOf(widget), size(widget->size()), size(needed));
        return;
    }
    // A layout's height for a width is the height it prefers; a widget of its own drawing answers
    // the height it needs.
    if (widget->hasHeightForWidth() && !widget->layout() && !qobject_cast<const QAbstractScrollArea *>(widget)) {
        const int needed = widget->heightForWidth(widget->width());
        if (widget->height() < needed)
            out << QStringLiteral("%1 is %2 high, its content needs %3").arg(nameOf(widget)).arg(widget->height()).arg(needed);
    }
}

void checkInsideParent(const QWidget *widget, const QWidget *root, QStringList &out)
{
    const QWidget *parent = widget->parentWidget();
    if (widget == root || !parent || isScrolled(widget) || hasOwnParts(parent))
        return;
    // geometry() is in the parent's coordinates and the parent's rect() starts at 0,0. So a child
    // 100 wide at x 700 fails in a 776-wide parent.
    if (!parent->rect().contains(widget->geometry()))
        out << QStringLiteral("%1 at %2,%3 %4 reaches outside %5 of %6")
                   .arg(nameOf(widget))
                   .arg(widget->x())
                   .arg(widget->y())
                   .arg(size(widget->size()), nameOf(parent), size(parent->size()));
}

void checkScrollArea(const QWidget *widget, QStringList &out)
{
    const auto *area = qobject_cast<const QScrollArea *>(widget);
    if (!area || !area->widget())
        return;
    const QWidget *content = area->widget();
    const QWidget *view = area->viewport();
    // Content larger than the view is a fault only when the matching scroll bar is hidden, for
    // example 900-pixel content in a 600-pixel view.
    if (content->height() > view->height() && !area->verticalScrollBar()->isVisible())
        out << QStringLiteral("%1 shows %2 pixels of its %3 without a scroll bar")
                   .arg(nameOf(widget))
                   .arg(view->height())
                   .arg(content->height());
    if (content->width() > view->width() && !area->horizontalScrollBar()->isVisible())
        out << QStringLiteral("%1 shows %2 pixels of its %3 wide content without a scroll bar")
                   .arg(nameOf(widget))
                   .arg(view->width())
                   .arg(content->width());
    // The first line of text from the top of the content must fit the view whole.
    int firstLine = -1;
    // findChildren searches the whole content tree, and firstLine keeps the smallest bottom of a
    // first text line in content coordinates. For example, a label whose contents start at 580
    // with 19-pixel spacing gives 599. With no visible label that has text, firstLine stays -1 and
    // nothing is reported.
    for (const QLabel *label : content->findChildren<QLabel *>()) {
        if (label->text().isEmpty() || !label->isVisibleTo(content))
            continue;
        const int bottom = label->mapTo(content, label->contentsRect().topLeft()).y() + label->fontMetrics().lineSpacing();
        firstLine = firstLine < 0 ? bottom : std::min(firstLine, bottom);
    }
    if (firstLine > view->height())
        out << QStringLiteral("%1 is %2 high, its first line of text needs %3")
                   .arg(nameOf(widget))
                   .arg(view->height())
                   .arg(firstLine);
}

void checkSiblings(const QWidget *widget, const QWidget *root, QStringList &out)
{
    if (hasOwnParts(widget))
        return;
    QList<const QWidget *> children;
    for (const QObject *object : widget->children()) {
        const auto *child = qobject_cast<const QWidget *>(object);
        if (child && isShown(child, root) && !child->geometry().isEmpty())
            children.append(child);
    }
    // Each pair is compared once, i before j, so n children take n(n-1)/2 tests and an overlapping
    // pair gives one message.
    for (qsizetype i = 0; i < children.size(); ++i)
        for (qsizetype j = i + 1; j < children.size(); ++j)
            if (children[i]->geometry().intersects(children[j]->geometry()))
                out << QStringLiteral("%1 and %2 overlap in %3").arg(nameOf(children[i]), nameOf(children[j]), nameOf(widget));
}

void checkPainted(const PaintedText &painted, QStringList &out)
{
    const qreal width = CalendarStyle::textWidth(painted.text, painted.font);
    const qreal height = QFontMetricsF(painted.font).height();
    // The slack lets a measure that equals the box up to floating-point rounding pass, for example
    // 120.004 in a 120-wide box.
    constexpr qreal slack = 0.01;
    if (width > painted.box.width() + slack || height > painted.box.height() + slack)
        out << QStringLiteral("%1: \"%2\" needs %3×%4, its box is %5×%6")
                   .arg(painted.name, painted.text)
                   .arg(width)
                   .arg(height)
                   .arg(painted.box.width())
                   .arg(painted.box.height());
    // This check is skipped when no widget is given; otherwise the box must lie inside the
    // widget's rect widened by the same slack on every side.
    if (painted.widget && !QRectF(painted.widget->rect()).adjusted(-slack, -slack, slack, slack).contains(painted.box))
        out << QStringLiteral("%1: the box of \"%2\" reaches outside %3 of %4")
                   .arg(painted.name, painted.text, nameOf(painted.widget), size(painted.widget->size()));
}

} // namespace

void show(QWidget *widget, QSize size)
{
    widget->setFont(SorvelTypography::baseFont());
    widget->resize(size);
    widget->show();
    settle();
}

void settle()
{
    // Layout requests post further ones (a scroll bar that appears narrows what it scrolls).
    for (int i = 0; i < 5; ++i) {
        // Deletions queued by deleteLater are sent explicitly on each turn, so widgets removed
        // during layout are gone before the next pass.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

QStringList faults(const QWidget *root, const QList<PaintedText> &painted)
{
    QStringList out;
    QList<const QWidget *> widgets {root};
    for (const QWidget *child : root->findChildren<QWidget *>())
        widgets.append(child);
    for (const QWidget *widget : std::as_const(widgets)) {
        // A skipped widget's children are not skipped with it; isShown tests each of them on its
        // own.
        if (!isShown(widget, root))
            continue;
        checkText(widget, out);
        checkInsideParent(widget, root, out);
        checkScrollArea(widget, out);
        checkSiblings(widget, root, out);
    }
    for (const PaintedText &text : painted)
        checkPainted(text, out);
    return out;
}

} // namespace TextFitting
