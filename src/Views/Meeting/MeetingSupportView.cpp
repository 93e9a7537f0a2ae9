/*
 * Builds the AI support panel for one meeting: a guide menu, a status row with a refresh button, a
 * paused notice, an unavailable notice and a scroll area holding the report. setRecord keeps a
 * transcript-free copy of the record and refreshes the status row from
 * MeetingSupportPanelModel::make. It rebuilds the report content only when the report, its cited
 * segments or the presence of a guide changed. The controller's signals and the client's
 * availability refresh only the status row, while the guide store rebuilds the menu. A guide
 * choice goes through choose, and through a confirmation box when a report would be lost, before
 * the selectGuide action runs.
 */
#include "Views/Meeting/MeetingSupportView.h"

#include "Stores/MeetingGuideStore.h"
#include "Stores/MeetingSupportController.h"
#include "Stores/SceneState.h"
#include "Support/CalendarContext.h"
#include "Support/Theme.h"
#include "Views/Meeting/MeetingEvidenceDisclosure.h"
#include "Views/Meeting/MeetingPanelRecord.h"
#include "Views/Parts/MeetingStyle.h"
#include "Views/Parts/MenuToolButton.h"
#include "Views/Parts/SheetParts.h"
#include "Views/Meeting/MeetingSupportPanelModel.h"
#include "Views/Parts/ShellStyle.h"
#include "Views/Parts/SymbolIcon.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A question's card: rounded, on a faint fill.
class Card final : public QFrame {
public:
    using QFrame::QFrame;

protected:
    // The base QFrame painting is not called, so no frame is drawn. Only a 12-point rounded fill
    // at 5% of the palette's text colour is drawn, and it follows the palette in use.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.05f);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(path, fill);
    }
};

// The report's scroll area takes the rest of the panel; it asks for no more than its minimum, one
// whole line of its text, so that a low page leaves it that line rather than less.
class ReportArea final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    // The width comes from the base hint and the height from the minimum that fitReportArea sets.
    // The layout's stretch factor, not this hint, gives the area any spare height.
    QSize sizeHint() const override { return {QScrollArea::sizeHint().width(), minimumHeight()}; }
};

// Creates a plain-text label in the headline font, used for the panel title and for each section
// title.
QLabel *headline(const QString &text, QWidget *parent)
{
    QLabel *label = SheetParts::plainText(text, parent);
    label->setFont(ShellStyle::headline(label->font()));
    return label;
}

} // namespace

MeetingSupportView::MeetingSupportView(MeetingSupportController &assistant, MeetingGuideStore &guides,
                                       SceneState &sceneState, Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_assistant(&assistant)
    , m_guides(&guides)
    , m_sceneState(&sceneState)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("meetingSupport"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(18);

    auto *header = new QHBoxLayout;
    header->addWidget(headline(QStringLiteral("AIサポート"), this));
    header->addStretch(1);
    m_menuButton = new MenuToolButton(this);
    m_menuButton->setObjectName(QStringLiteral("guideMenu"));
    m_menuButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The menu is parented to its button. rebuildMenu refills this same menu rather than creating
    // a new one.
    m_menu = new QMenu(m_menuButton);
    m_menuButton->setMenu(m_menu);
    header->addWidget(m_menuButton);
    outer->addLayout(header);

    m_statusRow = new QWidget(this);
    auto *status = new QHBoxLayout(m_statusRow);
    status->setContentsMargins(0, 0, 0, 0);
    m_progress = new QProgressBar(m_statusRow);
    // A 0..0 range turns the bar into a busy indicator with no progress value. refreshStatus shows
    // it only while this meeting's update runs.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(40, 6);
    status->addWidget(m_progress);
    m_status = MeetingStyle::secondaryLabel(QString(), m_statusRow);
    m_status->setObjectName(QStringLiteral("supportStatus"));
    m_status->setWordWrap(false);
    m_status->setFont(ShellStyle::caption(m_status->font()));
    status->addWidget(m_status);
    status->addStretch(1);
    m_refresh = new QPushButton(SymbolIcon::make(QStringLiteral("arrow.clockwise")), QStringLiteral("今すぐ更新"), m_statusRow);
    m_refresh->setObjectName(QStringLiteral("updateSupportNow"));
    // m_record.id is read at click time, so the request targets whichever meeting the panel shows
    // when the button is pressed.
    connect(m_refresh, &QPushButton::clicked, this, [this] {
        // The button does not wait; the controller runs at most one request anyway.
        if (m_actions.updateNow)
            QCoro::connect(m_actions.updateNow(m_record.id), this, [] {});
    });
    status->addWidget(m_refresh);
    outer->addWidget(m_statusRow);

    m_paused = SheetParts::plainText(QString(), this);
    m_paused->setObjectName(QStringLiteral("supportPaused"));
    SheetParts::setTextColor(m_paused, ShellStyle::orange());
    outer->addWidget(m_paused);

    m_unavailable = new QWidget(this);
    auto *unavailable = new QHBoxLayout(m_unavailable);
    unavailable->setContentsMargins(0, 0, 0, 0);
    unavailable->addWidget(
        SheetParts::plainText(QStringLiteral("AIサポートを利用できません。Sorvelの接続状態を確認してください。"), m_unavailable), 1);
    auto *openSettings = new QPushButton(QStringLiteral("設定を開く"), m_unavailable);
    openSettings->setObjectName(QStringLiteral("openMeetingSettings"));
    // This button opens the meetings section of settings; the menu's manage item opens the guides
    // section.
    connect(openSettings, &QPushButton::clicked, this, [this] { showSettings(false); });
    unavailable->addWidget(openSettings);
    outer->addWidget(m_unavailable);

    m_area = new ReportArea(this);
    m_area->setObjectName(QStringLiteral("supportReport"));
    m_area->setWidgetResizable(true);
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Because the vertical bar is always shown, the content width stays the same whether or not
    // the report overflows.
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Stretch factor 1 gives the report all the height left over by the header and status rows.
    outer->addWidget(m_area, 1);

    // These sources change only status values, so they refresh the status row and never rebuild
    // the report content.
    connect(&assistant, &MeetingSupportController::updatingIDChanged, this, &MeetingSupportView::refreshStatus);
    connect(&assistant, &MeetingSupportController::errorsChanged, this, &MeetingSupportView::refreshStatus);
    connect(&guides, &MeetingGuideStore::guidesChanged, this, &MeetingSupportView::rebuildMenu);
    assistant.client().observeAvailability(this, [this] { refreshStatus(); });
    // These run once before any setRecord, so every widget is filled from the default-constructed
    // record.
    rebuildMenu();
    refreshStatus();
    rebuildContent();
}

MeetingSupportView::~MeetingSupportView() = default;

QMessageBox *MeetingSupportView::guideChangeConfirmation() const
{
    return m_confirmation;
}

void MeetingSupportView::setRecord(const MeetingRecord &record)
{
    // The transcript is not kept. The cited segments below are taken from the full record passed
    // in, while it is still available.
    m_record = MeetingPanelRecord::kept(record);
    refreshStatus();
    // The report and guide presence are read from the full record. rebuildContent later reads the
    // same values from the kept copy, because kept changes only the segments.
    const std::optional<MeetingSupportReport> report = record.support ? record.support->report : std::nullopt;
    const bool hasGuide = bool(record.support);
    // Of the transcript it shows only what the report cites.
    QHash<QUuid, MeetingSegment> cited = MeetingSupportPanelModel::cited(record);
    // Rebuilt only when what it shows changed, so open evidence stays open.
    if (!m_contentBuilt || report != m_shownReport || cited != m_shownCited
        || hasGuide != (m_content && m_content->property("hasGuide").toBool())) {
        // m_shownCited must be stored before rebuilding, because questionCard and checkRow read it
        // through evidence. For example, a new utterance that no report cites leaves both the
        // report and cited unchanged, so no rebuild happens.
        m_shownCited = std::move(cited);
        rebuildContent();
    }
}

void MeetingSupportView::refreshStatus()
{
    // If the controller is gone, the status row keeps its last values.
    if (!m_assistant)
        return;
    const MeetingSupportPanelModel model = MeetingSupportPanelModel::make(
        m_record, m_assistant->updatingID(), m_assistant->errors(), m_assistant->client().isAvailable(),
        CalendarContext::current());
    m_menuButton->setText(model.menuLabel);
    m_menuButton->setIcon(model.hasGuide ? SymbolIcon::make(QStringLiteral("book.closed")) : QIcon());
    // Without a guide, the whole status row is hidden, including the progress bar and the refresh
    // button.
    m_statusRow->setVisible(model.hasGuide);
    m_progress->setVisible(model.isUpdatingThis);
    m_status->setText(model.statusText);
    m_refresh->setEnabled(model.refreshEnabled);
    m_paused->setText(model.pausedNotice.value_or(QString()));
    // The notice is hidden rather than blanked, so it takes no layout space or spacing.
    m_paused->setVisible(bool(model.pausedNotice));
    m_unavailable->setVisible(model.showsUnavailable);
}

void MeetingSupportView::rebuildMenu()
{
    // Clearing first means a renamed or removed guide leaves no outdated entry. The actions
    // created by addAction belong to the menu.
    m_menu->clear();
    m_menu->addAction(QStringLiteral("ガイドなし"), this, [this] { selectGuide(std::nullopt); });
    if (m_guides)
        for (const MeetingGuide &guide : m_guides->guides())
            m_menu->addAction(guide.name, this, [this, guide] { selectGuide(guide); });
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("ガイドを管理"), this, [this] { showSettings(true); });
}

void MeetingSupportView::selectGuide(const std::optional<MeetingGuide> &guide)
{
    // Only Choice::confirm falls through to the confirmation below. Nothing and apply return from
    // the switch.
    switch (MeetingSupportPanelModel::choose(m_record, guide)) {
    case MeetingSupportPanelModel::Choice::nothing:
        return;
    case MeetingSupportPanelModel::Choice::apply:
        if (m_actions.selectGuide)
            m_actions.selectGuide(guide, m_record.id);
        return;
    case MeetingSupportPanelModel::Choice::confirm:
        break;
    }
    // The latest choice is stored even while the box is already open. The confirm button reads
    // m_pendingGuide when pressed, so it applies the guide picked last.
    m_pendingGuide = guide;
    // While a confirmation is held, a further choice only updates the pending guide and opens no
    // second box.
    if (m_confirmation)
        return;
    // The id is fixed when the box opens, and the confirm callback applies the guide to that
    // meeting.
    const QUuid id = m_record.id;
    m_confirmation = MeetingStyle::confirm(this, QStringLiteral("changeGuideConfirmation"), QStringLiteral("AIサポート"),
                                           MeetingSupportPanelModel::changeGuideText(), QStringLiteral("ガイドを変更"), [this, id] {
                                               if (m_actions.selectGuide)
                                                   m_actions.selectGuide(m_pendingGuide, id);
                                           });
}

void MeetingSupportView::showSettings(bool guides)
{
    if (!m_sceneState)
        return;
    // true selects the guide management section; false selects the meetings section.
    m_sceneState->setSettingsSection(guides ? SettingsSection::meetingGuides : SettingsSection::meetings);
    m_sceneState->selectNavigation(NavigationItem::settings);
    m_sceneState->reveal();
}

void MeetingSupportView::rebuildContent()
{
    // Once this is set, setRecord compares new records against m_shownReport and m_shownCited
    // instead of always rebuilding.
    m_contentBuilt = true;
    m_shownReport = m_record.support ? m_record.support->report : std::nullopt;

    m_content = new QWidget(m_area);
    // Stored on the widget so that setRecord can tell whether guide presence changed since this
    // build.
    m_content->setProperty("hasGuide", bool(m_record.support));
    auto *layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 24);
    layout->setSpacing(24);
    // first is the topmost text line, either the placeholder or the "understanding" headline. Its
    // metrics set the scroll area's minimum height.
    QLabel *first = nullptr;
    if (!m_shownReport) {
        QLabel *placeholder = MeetingStyle::secondaryLabel(
            m_record.support ? QStringLiteral("会話に合わせてサポートを表示します。") : QStringLiteral("会議ガイドを選択してください。"),
            m_content);
        placeholder->setObjectName(QStringLiteral("supportPlaceholder"));
        placeholder->setContentsMargins(0, 12, 0, 0);
        layout->addWidget(placeholder);
        first = placeholder;
    } else {
        const MeetingSupportReport &report = *m_shownReport;
        auto *understanding = new QVBoxLayout;
        understanding->setSpacing(10);
        first = headline(QStringLiteral("ここまでの理解"), m_content);
        understanding->addWidget(first);
        QLabel *summary = SheetParts::plainText(report.summary, m_content, true);
        summary->setObjectName(QStringLiteral("supportSummary"));
        understanding->addWidget(summary);
        layout->addLayout(understanding);

        // An empty section is omitted together with its headline.
        if (!report.questions.isEmpty()) {
            auto *questions = new QVBoxLayout;
            questions->setSpacing(14);
            questions->addWidget(headline(QStringLiteral("次に聞くこと"), m_content));
            for (const MeetingSupportReport::Question &question : report.questions)
                questions->addWidget(questionCard(question, m_content));
            layout->addLayout(questions);
        }
        if (!report.checklist.isEmpty()) {
            auto *checks = new QVBoxLayout;
            checks->setSpacing(14);
            checks->addWidget(headline(QStringLiteral("確認状況"), m_content));
            for (const MeetingSupportReport::Check &check : report.checklist) {
                checks->addWidget(checkRow(check, m_content));
                // A divider follows every check, including the last one.
                checks->addWidget(MeetingStyle::divider(Qt::Horizontal, m_content));
            }
            layout->addLayout(checks);
        }
    }
    // The stretch keeps the sections at the top when they are shorter than the viewport.
    layout->addStretch(1);
    m_firstLine = first;
    // m_firstLine is assigned just above because fitReportArea reads it.
    fitReportArea();
    // The old content goes with the scroll area's replacement.
    m_area->setWidget(m_content);
}

void MeetingSupportView::fitReportArea()
{
    // However low the page leaves the panel, the first line of its text shows whole.
    if (m_firstLine)
        m_area->setMinimumHeight(m_firstLine->contentsMargins().top() + m_firstLine->fontMetrics().lineSpacing());
}

void MeetingSupportView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The base handler runs first. On this widget's font change the minimum height is recomputed,
    // because it rests on the first line's font metrics.
    if (event->type() == QEvent::FontChange)
        fitReportArea();
}

QWidget *MeetingSupportView::questionCard(const MeetingSupportReport::Question &question, QWidget *parent)
{
    auto *card = new Card(parent);
    card->setObjectName(QStringLiteral("questionCard"));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    QLabel *text = SheetParts::plainText(question.text, card, true);
    // Question text is set at 16 points, DemiBold, above the reason in the secondary style.
    text->setFont(SorvelTypography::font(text->font(), 16, QFont::DemiBold));
    layout->addWidget(text);
    layout->addWidget(MeetingStyle::secondaryLabel(question.reason, card, true));
    // A question that cites no ids gets no evidence disclosure.
    if (QWidget *disclosure = evidence(question.evidenceIDs, card))
        layout->addWidget(disclosure);
    return card;
}

QWidget *MeetingSupportView::checkRow(const MeetingSupportReport::Check &check, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("checkRow"));
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *line = new QHBoxLayout;
    auto *symbol = new QLabel(row);
    // The symbol is drawn at 16×16, beside the bold topic, with the status label on the right in
    // the caption font.
    symbol->setPixmap(SymbolIcon::make(MeetingSupportPanelModel::statusSymbol(check.status)).pixmap(16, 16));
    line->addWidget(symbol);
    QLabel *topic = SheetParts::plainText(check.topic, row, true);
    QFont bold = topic->font();
    bold.setBold(true);
    topic->setFont(bold);
    line->addWidget(topic, 1);
    QLabel *status = MeetingStyle::secondaryLabel(MeetingSupportPanelModel::statusLabel(check.status), row);
    status->setObjectName(QStringLiteral("checkStatus"));
    // The status label does not wrap, so it stays on one line; the topic, with stretch 1, wraps
    // instead.
    status->setWordWrap(false);
    status->setFont(ShellStyle::caption(status->font()));
    line->addWidget(status);
    layout->addLayout(line);
    layout->addWidget(MeetingStyle::secondaryLabel(check.detail, row, true));
    if (QWidget *disclosure = evidence(check.evidenceIDs, row))
        layout->addWidget(disclosure);
    return row;
}

QWidget *MeetingSupportView::evidence(const QList<QUuid> &ids, QWidget *parent)
{
    // With no ids there is no disclosure. If ids are given but none are found, a disclosure is
    // still returned with an empty list.
    if (ids.isEmpty())
        return nullptr;
    QList<QPair<QString, QString>> lines;
    // Ids are looked up in m_shownCited, the segments captured at the last setRecord, because
    // m_record holds no transcript.
    for (const auto &line : MeetingSupportPanelModel::evidence(ids, m_shownCited, CalendarContext::current()))
        lines.append({line.time, line.text});
    return new MeetingEvidenceDisclosure(lines, parent);
}
