#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QIcon>

#include <optional>

// One clickable row of the sidebar: a symbol, a title and, when highlighted, a soft rounded
// background. Used for the destinations, the settings rows and the calendar rows.
class SidebarButton final : public QAbstractButton {
    Q_OBJECT

public:
    struct Style {
        // Horizontal and vertical padding around the content.
        int horizontalPadding = 10;
        int verticalPadding = 10;
        // Width reserved for the symbol.
        int iconWidth = 16;
        int spacing = 8;
        // Opacity of the highlight background.
        qreal highlightOpacity = 0.06;
        // Titles of highlighted rows are semibold, others regular.
        bool boldWhenHighlighted = false;
        // Unhighlighted titles in the secondary colour.
        bool dimWhenNotHighlighted = false;
        // None: the palette's text colour.
        std::optional<QColor> titleColor;
        // Long titles wrap instead of being cut with an ellipsis.
        bool wrapsTitle = false;
    };

    SidebarButton(const QIcon &icon, const QString &title, const Style &style, QWidget *parent = nullptr);

    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return m_highlighted; }
    // The small red dot at the trailing edge.
    void setShowsDot(bool shows);
    bool showsDot() const { return m_showsDot; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_style.wrapsTitle; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QFont titleFont() const;
    // The title as it is measured and drawn.
    QString drawnTitle() const;
    QRect titleRect(const QRect &content) const;

    Style m_style;
    bool m_highlighted = false;
    bool m_showsDot = false;
    // The focus ring is drawn only for focus that came from the keyboard.
    bool m_keyboardFocus = false;
};
