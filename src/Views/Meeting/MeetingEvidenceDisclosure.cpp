/*
 * Builds a disclosure widget: a checkable tool button above a hidden column of caption labels, one
 * for each (time, text) pair, with the two parts joined by two spaces. The button's toggled signal
 * drives setExpanded, which keeps the check state, the arrow and the content's visibility in step.
 * The checked state is the only record of whether the group is open.
 */
#include "Views/Meeting/MeetingEvidenceDisclosure.h"

#include "Views/Parts/MeetingStyle.h"
#include "Views/Parts/ShellStyle.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

MeetingEvidenceDisclosure::MeetingEvidenceDisclosure(const QList<QPair<QString, QString>> &lines, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("evidenceDisclosure"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_toggle = new QToolButton(this);
    m_toggle->setObjectName(QStringLiteral("evidenceToggle"));
    m_toggle->setText(QStringLiteral("根拠の発言"));
    m_toggle->setCheckable(true);
    m_toggle->setAutoRaise(true);
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggle->setArrowType(Qt::RightArrow);
    m_toggle->setFont(ShellStyle::caption(m_toggle->font()));
    layout->addWidget(m_toggle, 0, Qt::AlignLeft);

    m_content = new QWidget(this);
    auto *contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(8);
    for (const auto &[time, text] : lines) {
        QLabel *line = MeetingStyle::secondaryLabel(time + QStringLiteral("  ") + text, m_content, true);
        line->setObjectName(QStringLiteral("evidenceLine"));
        line->setFont(ShellStyle::caption(line->font()));
        contentLayout->addWidget(line);
    }
    layout->addWidget(m_content);
    // The group starts collapsed, which matches the unchecked toggle and the right arrow set
    // above. setExpanded is not called here, so these three settings have to be kept in agreement
    // by hand.
    m_content->setVisible(false);
    connect(m_toggle, &QToolButton::toggled, this, &MeetingEvidenceDisclosure::setExpanded);
}

bool MeetingEvidenceDisclosure::isExpanded() const
{
    return m_toggle->isChecked();
}

void MeetingEvidenceDisclosure::setExpanded(bool expanded)
{
    // Called from code with a new value, this emits toggled, which calls setExpanded again with
    // the same value. That inner setChecked changes nothing and emits nothing, so the recursion
    // stops after one nested call.
    m_toggle->setChecked(expanded);
    m_toggle->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    m_content->setVisible(expanded);
}
