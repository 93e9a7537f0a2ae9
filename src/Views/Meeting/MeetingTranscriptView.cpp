/*
 * Stacks a header row (icon, title and a checkable follow toggle) above a MeetingTranscriptList
 * that takes the remaining height. The toggle's state goes to the list's setFollows. setRecord and
 * setCaptureState pass straight through to the list.
 */
#include "Views/Meeting/MeetingTranscriptView.h"

#include "Models/MeetingRecord.h"
#include "Support/Theme.h"
#include "Views/Meeting/MeetingTranscriptList.h"
#include "Views/Parts/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

MeetingTranscriptView::MeetingTranscriptView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("meetingTranscript"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 20, 20, 20);
    auto *icon = new QLabel(this);
    icon->setPixmap(SymbolIcon::make(QStringLiteral("waveform")).pixmap(14, 14));
    header->addWidget(icon);
    auto *title = new QLabel(QStringLiteral("文字起こし"), this);
    title->setFont(SorvelTypography::font(title->font(), 13, QFont::DemiBold));
    header->addWidget(title);
    header->addStretch(1);
    m_follow = new QToolButton(this);
    m_follow->setObjectName(QStringLiteral("followTranscript"));
    m_follow->setCheckable(true);
    // Starts checked, like the list's following. setChecked runs before the connection below, so
    // no toggle signal is sent for it.
    m_follow->setChecked(true);
    m_follow->setAutoRaise(true);
    m_follow->setIcon(SymbolIcon::make(QStringLiteral("arrow.down.to.line")));
    m_follow->setText(QStringLiteral("↓"));
    // With text-only style the icon stays set but the button shows just the arrow text.
    m_follow->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_follow->setToolTip(QStringLiteral("最新の発言に追従"));
    m_follow->setAccessibleName(QStringLiteral("最新の発言に追従"));
    header->addWidget(m_follow);
    layout->addLayout(header);

    m_list = new MeetingTranscriptList(this);
    // The stretch factor gives the list all the height the header leaves over.
    layout->addWidget(m_list, 1);
    // Unchecking stops following at once. Checking it takes effect at the next change of the
    // transcript.
    connect(m_follow, &QToolButton::toggled, m_list, &MeetingTranscriptList::setFollows);
}

MeetingTranscriptView::~MeetingTranscriptView() = default;

void MeetingTranscriptView::setRecord(const MeetingRecord &record)
{
    // A record without support passes an empty map, so earlier proposals disappear from the list.
    const QHash<QUuid, QString> corrections = record.support ? record.support->corrections : QHash<QUuid, QString> {};
    m_list->setTranscript(record.segments, corrections);
}

void MeetingTranscriptView::setCaptureState(MeetingCaptureState state)
{
    m_list->setCaptureState(state);
}
