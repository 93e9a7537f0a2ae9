/*
 * Shows the meeting data bar: a title, the model's summary line and a button that opens the
 * detailed sheet. The bar creates the model as its own child, so the model lives as long as the
 * bar, and every changed() from the model rewrites the summary. At most one sheet exists at a
 * time: it is kept in a QPointer, deleted after it finishes, and a click while it is shown only
 * raises it.
 */
#include "Views/Settings/MeetingCloudSyncSettingsView.h"

#include "Views/Parts/SheetParts.h"
#include "Views/Parts/ShellStyle.h"
#include "Views/Settings/MeetingCloudSyncSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

MeetingCloudSyncSettingsView::MeetingCloudSyncSettingsView(MeetingCloudSync &sync, RIRavedStore *cloud,
                                                           QWidget *parent,
                                                           MeetingCloudSyncSettingsModel::OpenFolder openFolder)
    : QWidget(parent)
    , m_model(new MeetingCloudSyncSettingsModel(sync, cloud, std::move(openFolder), this))
{
    setObjectName(QStringLiteral("meetingCloudSyncBar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(12);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *title = SheetParts::plainText(QStringLiteral("会議データ"), this);
    title->setFont(ShellStyle::headline(title->font()));
    texts->addWidget(title);
    m_summary = SheetParts::plainText(QString(), this);
    m_summary->setObjectName(QStringLiteral("syncSummaryLabel"));
    m_summary->setFont(ShellStyle::caption(m_summary->font()));
    SheetParts::setTextColor(m_summary, ShellStyle::secondaryText(m_summary->palette()));
    texts->addWidget(m_summary);
    row->addLayout(texts, 1);

    m_details = SheetParts::button(QStringLiteral("同期・取り込み…"), "syncDetailsButton", this);
    row->addWidget(m_details, 0, Qt::AlignVCenter);

    connect(m_details, &QPushButton::clicked, this, &MeetingCloudSyncSettingsView::showDetails);
    connect(m_model, &MeetingCloudSyncSettingsModel::changed, this, &MeetingCloudSyncSettingsView::refresh);
    // Fills the summary at once, since changed() fires only on a later change.
    refresh();
}

MeetingCloudSyncSettingsView::~MeetingCloudSyncSettingsView() = default;

MeetingCloudSyncSheet *MeetingCloudSyncSettingsView::sheet() const
{
    return m_sheet;
}

void MeetingCloudSyncSettingsView::showDetails()
{
    // The QPointer clears itself when a finished sheet is deleted, so a later click builds a fresh
    // sheet.
    if (m_sheet) {
        m_sheet->raise();
        return;
    }
    m_sheet = new MeetingCloudSyncSheet(*m_model, this);
    // Deleting on finished rather than on close also covers rejection through the close button.
    connect(m_sheet, &QDialog::finished, m_sheet, &QObject::deleteLater);
    // open() returns at once; the sheet runs without a nested event loop.
    m_sheet->open();
}

void MeetingCloudSyncSettingsView::refresh()
{
    m_summary->setText(m_model->summary());
}

void MeetingCloudSyncSettingsView::paintEvent(QPaintEvent *)
{
    // A bar of its own along the pane's bottom edge: a slightly deeper tone and a line above it.
    QPainter painter(this);
    const QColor window = palette().color(QPalette::Window);
    // A dark palette gets a tone 15% lighter, a light one 4% darker, so the bar stands apart from
    // the window either way.
    painter.fillRect(rect(), ShellStyle::isDark(palette()) ? window.lighter(115) : window.darker(104));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(rect().topLeft(), rect().topRight());
}
