/*
 * Builds a centred column once, in the constructor: stretch, a tinted symbol, a bold wrapping
 * title, an optional secondary description, stretch. The title and description labels are kept so
 * that callers can reach them.
 */
#include "Views/Parts/ContentUnavailableView.h"

#include "Views/Parts/PaneStyle.h"
#include "Views/Parts/SymbolIcon.h"

#include <QLabel>
#include <QVBoxLayout>

ContentUnavailableView::ContentUnavailableView(const QString &title, const QString &symbol,
                                               const QString &description, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("contentUnavailable"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    // This stretch and the one after the description are equal, so the content stays vertically
    // centred at any height.
    layout->addStretch(1);

    auto *icon = new QLabel(this);
    // Rendered once, at 36×36, in the palette's secondary text colour at construction time.
    icon->setPixmap(SymbolIcon::make(symbol, ShellStyle::secondaryText(palette())).pixmap(36, 36));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);

    m_title = PaneStyle::plainLabel(title, this);
    m_title->setObjectName(QStringLiteral("contentUnavailableTitle"));
    m_title->setFont(PaneStyle::title3(m_title->font(), QFont::Bold));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    layout->addWidget(m_title);

    m_description = PaneStyle::plainLabel(description, this);
    m_description->setObjectName(QStringLiteral("contentUnavailableDescription"));
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    PaneStyle::makeSecondary(m_description);
    // An empty description is hidden so it takes no spacing.
    m_description->setVisible(!description.isEmpty());
    layout->addWidget(m_description);
    layout->addStretch(1);
    setAccessibleName(title);
}

ContentUnavailableView::~ContentUnavailableView() = default;
