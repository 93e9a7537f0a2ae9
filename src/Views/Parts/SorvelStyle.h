#pragma once

#include <QProxyStyle>

// The application's style: the platform's own, with the program's rules on top. Scroll bars are
// transient everywhere: thin, without arrow buttons, drawn over the content and shown while the
// user scrolls or points at the scroll area. A scroll area that shows no indicator at all turns its
// bars off. The texts of labels and buttons, which may come from outside, are drawn literally.
class SorvelStyle final : public QProxyStyle {
    Q_OBJECT

public:
    SorvelStyle();

    // Makes it the style of the whole application; the application owns it.
    static void install();

    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
        QStyleHintReturn *returnData = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
        const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
        const QWidget *widget = nullptr) const override;
    void drawItemText(QPainter *painter, const QRect &rect, int flags, const QPalette &palette, bool enabled,
        const QString &text, QPalette::ColorRole textRole = QPalette::NoRole) const override;
    void polish(QWidget *widget) override;
    void unpolish(QWidget *widget) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
