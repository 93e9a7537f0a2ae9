/*
 * Builds the search page and its account pills. Typing in the field, picking a pill and store
 * snapshot changes all end in search. search hands the query with the current snapshot to
 * SearchQueryRunner, whose resultsReady signal comes back into showResults. showResults resets the
 * model, updates the count and switches between the result list and the empty state. Snapshot
 * changes are folded by scheduleSearch into one queued search. Clicking a row selects its event in
 * the scene state, and the detail popover asks anchorRect where that row lies, syncing again on
 * scrolls and on new results.
 */
#include "Views/Search/SearchView.h"

#include "Stores/AppStore.h"
#include "Stores/SceneState.h"
#include "Support/Theme.h"
#include "Views/EventSheets/EventDetailPopover.h"
#include "Views/Parts/CalendarStyle.h"
#include "Views/Parts/OutsideText.h"
#include "Views/Parts/PaneStyle.h"
#include "Views/Parts/SymbolIcon.h"
#include "Views/Search/SearchQueryRunner.h"
#include "Views/Search/SearchResultDelegate.h"
#include "Views/Search/SearchResultsModel.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <QCoroTask>

namespace {

using PaneStyle::plainLabel;

// Recolours only the palette's WindowText, which labels use for their text.
void makeSecondary(QWidget *widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, CalendarStyle::secondary(palette));
    widget->setPalette(palette);
}

} // namespace

AccountPill::AccountPill(const QString &title, std::optional<QUuid> accountID, std::optional<QColor> dot, QWidget *parent)
    : QAbstractButton(parent)
    , m_accountID(std::move(accountID))
    , m_dot(std::move(dot))
{
    // Account names come from outside; the pill draws its text itself, as plain text, literally.
    setText(OutsideText::literal(title));
    // The accessible name keeps the title as given; only the drawn text goes through
    // OutsideText::literal.
    setAccessibleName(title);
    // With tab focus only, clicking a pill does not move keyboard focus onto it.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void AccountPill::setSelected(bool selected)
{
    // Skips the repaint when nothing changes, since refreshPills calls this for every pill on each
    // selection.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QSize AccountPill::sizeHint() const
{
    // Measured at the DemiBold weight used when the pill is selected, so the text fits in both
    // states.
    const QFont font = CalendarStyle::font(this->font(), CalendarStyle::subheadline, QFont::DemiBold);
    const QFontMetrics metrics(font);
    // An 8-pixel dot plus a 6-pixel gap. Example: a 40-pixel title with a dot gives 12 + 14 + 40 +
    // 12 = 78 pixels of width.
    const int dot = m_dot ? 8 + 6 : 0;
    return QSize(12 + dot + metrics.horizontalAdvance(text()) + 12, metrics.height() + 12);
}

void AccountPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel outline on pixel centres, so its edges are not
    // clipped.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    // A radius of half the height makes both ends fully round.
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    QColor fill = m_selected ? ZodaduZodov::accent() : CalendarStyle::secondary(palette());
    // The fill is a faint tint: 14% of the accent when selected, 8% of the secondary colour
    // otherwise.
    fill.setAlphaF(m_selected ? 0.14 : 0.08);
    painter.fillPath(capsule, fill);
    if (m_selected) {
        QColor outline = ZodaduZodov::accent();
        outline.setAlphaF(0.55);
        painter.setPen(QPen(outline, 1));
        painter.drawPath(capsule);
    }
    double x = 12;
    if (m_dot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*m_dot);
        // The dot is centred vertically, and x then moves past the dot and its gap so the text
        // starts after them.
        painter.drawEllipse(QRectF(x, (height() - 8) / 2.0, 8, 8));
        x += 8 + 6;
    }
    painter.setFont(CalendarStyle::font(font(), CalendarStyle::subheadline, m_selected ? QFont::DemiBold : QFont::Normal));
    painter.setPen(m_selected ? ZodaduZodov::accent() : palette().color(QPalette::WindowText));
    // The text box ends 12 pixels before the right edge, matching the padding that sizeHint adds.
    painter.drawText(QRectF(x, 0, width() - x - 12, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    // The pill paints everything itself, so the focus ring has to be drawn here, over the capsule,
    // in the highlight colour.
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(capsule);
    }
}

SearchView::SearchView(AppStore &store, SceneState &sceneState, CalendarViewContext context,
    qsizetype inlineSearchLimit, QWidget *parent)
    : QWidget(parent)
    , m_store(&store)
    , m_sceneState(&sceneState)
    , m_context(std::move(context))
{
    setObjectName(QStringLiteral("searchView"));
    setWindowTitle(QStringLiteral("検索"));
    setAutoFillBackground(true);
    // The runner searches on this thread when nothing is running and the snapshot holds at most
    // inlineSearchLimit events; otherwise it searches on a worker.
    m_runner = new SearchQueryRunner(inlineSearchLimit, this);
    m_model = new SearchResultsModel(this);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("searchField"));
    m_field->setPlaceholderText(QStringLiteral("予定やタスクを検索"));
    m_field->setClearButtonEnabled(true);
    m_field->setMinimumWidth(220);
    m_field->setMaximumWidth(320);
    m_field->addAction(SymbolIcon::make(QStringLiteral("magnifyingglass"), CalendarStyle::secondary(palette())),
        QLineEdit::LeadingPosition);
    // The field stays hidden here because the content view places it in the window's toolbar.
    m_field->hide();
    // Every keystroke starts a search; setQuery ignores a text equal to the current one.
    connect(m_field, &QLineEdit::textChanged, this, &SearchView::setQuery);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *filters = new QWidget(this);
    filters->setObjectName(QStringLiteral("searchFilters"));
    auto *filterLayout = new QHBoxLayout(filters);
    filterLayout->setContentsMargins(20, 12, 20, 12);
    filterLayout->setSpacing(12);
    auto *pillScroll = new QScrollArea(filters);
    pillScroll->setFrameShape(QFrame::NoFrame);
    pillScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pillScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pillScroll->setWidgetResizable(true);
    auto *pillRow = new QWidget(pillScroll);
    m_pillLayout = new QHBoxLayout(pillRow);
    m_pillLayout->setContentsMargins(0, 0, 0, 0);
    m_pillLayout->setSpacing(8);
    pillScroll->setWidget(pillRow);
    filterLayout->addWidget(pillScroll, 1);

    auto *divider = new QFrame(filters);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(22);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::WindowText, CalendarStyle::separator(dividerPalette));
    divider->setPalette(dividerPalette);
    filterLayout->addWidget(divider);

    m_past = new QCheckBox(QStringLiteral("過去の予定を含める"), filters);
    m_past->setObjectName(QStringLiteral("includePastEvents"));
    m_past->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Connected to clicked rather than toggled, so the setChecked in refreshPastToggle never sends
    // the preference back to the store.
    connect(m_past, &QCheckBox::clicked, this, [this](bool included) {
        // The switch ends up showing what the store holds: the store changes the preference at once
        // and puts it back when the save fails.
        if (m_store)
            QCoro::connect(m_store->setPastSearchResultsIncluded(included), this, [this](bool) { refreshPastToggle(); });
    });
    filterLayout->addWidget(m_past);

    m_count = plainLabel(QStringLiteral("0件"), filters);
    m_count->setObjectName(QStringLiteral("resultCount"));
    m_count->setFont(CalendarStyle::font(font(), CalendarStyle::caption));
    makeSecondary(m_count);
    // Room for six digits, so the filters do not shift as the count changes.
    m_count->setMinimumWidth(QFontMetrics(m_count->font()).horizontalAdvance(QStringLiteral("000000件")));
    m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    filterLayout->addWidget(m_count);
    layout->addWidget(filters);

    auto *rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Plain);
    QPalette rulePalette = rule->palette();
    rulePalette.setColor(QPalette::WindowText, CalendarStyle::separator(rulePalette));
    rule->setPalette(rulePalette);
    layout->addWidget(rule);

    m_content = new QStackedWidget(this);
    m_list = new QListView(m_content);
    m_list->setObjectName(QStringLiteral("searchResults"));
    m_list->setModel(m_model);
    // Rows are cards on the window's background, like an inset list.
    m_list->setItemDelegate(new SearchResultDelegate(*m_model, palette().color(QPalette::Base), m_list));
    QPalette listPalette = m_list->palette();
    listPalette.setColor(QPalette::Base, palette().color(QPalette::Window));
    m_list->setPalette(listPalette);
    // Uniform sizes let the view measure one row instead of every row, which keeps long result
    // lists quick to lay out.
    m_list->setUniformItemSizes(true);
    // There is no selection: a click opens the event's popover instead of marking a row.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setSpacing(0);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Together with mouse tracking, this makes the viewport repaint as the pointer enters and
    // leaves rows, so the delegate can show hover.
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        // The store and scene state are held through guarded pointers and may already be gone.
        if (!m_store || !m_sceneState || !index.isValid())
            return;
        // value() returns a default event for a row outside the list instead of failing.
        const QUuid id = m_model->results().value(index.row()).id();
        // The search surface tag lets anchorRect recognise this popover as one opened from this
        // page.
        m_sceneState->selectEvent(EventPopoverAnchor {id, EventPopoverAnchor::Surface::search()}, m_store->events());
    });
    m_content->addWidget(m_list);
    m_empty = makeEmptyState();
    m_content->addWidget(m_empty);
    // The page starts on the empty state; showResults switches to the list once there are results.
    m_content->setCurrentWidget(m_empty);
    layout->addWidget(m_content, 1);

    // The popover asks anchorRect for its anchor each time it syncs, so it can follow its row.
    m_popover = new EventDetailPopover(store, sceneState, this,
        [this](const EventPopoverAnchor &anchor) { return anchorRect(anchor); }, m_context.detailActions,
        m_context.calendar);
    // Scrolling moves the row, so the popover re-reads its anchor on every scroll step.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, m_popover, &EventDetailPopover::sync);

    connect(m_runner, &SearchQueryRunner::resultsReady, this, &SearchView::showResults);
    // Snapshot changes can arrive in bursts; scheduleSearch turns them into one queued search.
    connect(&store, &AppStore::snapshotChanged, this, &SearchView::scheduleSearch);
    connect(&store, &AppStore::accountsChanged, this, &SearchView::rebuildPills);
    connect(&store, &AppStore::preferencesChanged, this, &SearchView::refreshPastToggle);
    // Builds the pills, reads the past-events preference and runs a first search for the empty
    // query and "すべて", so the page is filled from the start.
    rebuildPills();
    refreshPastToggle();
    search();
}

SearchView::~SearchView()
{
    // The field may live in the window's toolbar; it goes with the page.
    delete m_field.data();
}

QLineEdit *SearchView::searchField() const
{
    return m_field;
}

const QList<DisplayedEvent> &SearchView::results() const
{
    return m_model->results();
}

QWidget *SearchView::currentContent() const
{
    return m_content->currentWidget();
}

QList<AccountPill *> SearchView::pills() const
{
    return m_pills;
}

bool SearchView::isSearching() const
{
    // A queued search counts as searching, so callers waiting for results do not stop before it
    // has run.
    return m_searchScheduled || m_runner->isSearching();
}

void SearchView::setQuery(const QString &query)
{
    if (m_query == query)
        return;
    m_query = query;
    search();
}

void SearchView::selectAccount(std::optional<QUuid> accountID)
{
    // Clicking the pill that is already chosen does nothing.
    if (m_selectedAccountID == accountID)
        return;
    m_selectedAccountID = std::move(accountID);
    refreshPills();
    search();
}

void SearchView::scheduleSearch()
{
    // A search already queued reads the newest snapshot when it runs, so one is enough.
    if (m_searchScheduled)
        return;
    m_searchScheduled = true;
    // The queued call runs after the current event has finished, gathering every change made
    // before then.
    QMetaObject::invokeMethod(this, &SearchView::search, Qt::QueuedConnection);
}

void SearchView::search()
{
    // Cleared first, so a snapshot change arriving from here on queues a fresh search.
    m_searchScheduled = false;
    if (!m_store)
        return;
    const CalendarContext calendar = m_context.calendar();
    // Each request carries the snapshot taken at call time. The runner reports only the newest
    // request's answer.
    m_runner->request(SearchQueryRunner::Query {
        m_query, m_selectedAccountID, m_context.now(), m_store->snapshot(), calendar.locale});
}

void SearchView::showResults(const QList<DisplayedEvent> &results)
{
    if (!m_store)
        return;
    // The calendars and tags are read from the store now, which can be newer than the snapshot the
    // results came from.
    m_model->setResults(results, m_store->calendars(), m_store->tags(), m_context.calendar());
    m_count->setText(QStringLiteral("%1件").arg(results.size()));
    m_content->setCurrentWidget(results.isEmpty() ? m_empty : m_list);
    // Synced after the reset, so an open popover asks anchorRect again against the new rows.
    m_popover->sync();
    emit resultsShown();
}

void SearchView::rebuildPills()
{
    if (!m_store)
        return;
    // The old pills are deleted before the layout is cleared; deleting a widget also takes it out
    // of its layout.
    qDeleteAll(m_pills);
    m_pills.clear();
    // The remaining items, such as the stretch, are removed too, so repeated rebuilds do not pile
    // up stretches.
    while (QLayoutItem *item = m_pillLayout->takeAt(0))
        delete item;
    const auto addPill = [this](AccountPill *pill) {
        pill->setObjectName(QStringLiteral("accountPill"));
        // The connection captures the pill itself, so a click selects that pill's account; it goes
        // away when the pill is deleted.
        connect(pill, &QAbstractButton::clicked, this, [this, pill] { selectAccount(pill->accountID()); });
        m_pillLayout->addWidget(pill);
        m_pills.append(pill);
    };
    // The "すべて" pill has no account id, so it is the one highlighted when no account is chosen.
    addPill(new AccountPill(QStringLiteral("すべて"), std::nullopt, std::nullopt, this));
    for (const Account &account : m_store->accounts())
        addPill(new AccountPill(account.name, account.id, Color::fromHex(account.colorHex), this));
    // The stretch keeps the pills packed at the left of the row.
    m_pillLayout->addStretch(1);
    // The new pills start unselected, so the current choice is applied to them again.
    refreshPills();
}

void SearchView::refreshPills()
{
    // A chosen account that left the store keeps filtering, with no pill highlighted.
    for (AccountPill *pill : std::as_const(m_pills))
        pill->setSelected(pill->accountID() == m_selectedAccountID);
}

void SearchView::refreshPastToggle()
{
    if (m_store)
        m_past->setChecked(m_store->preferences().includePastSearchResults);
}

QWidget *SearchView::makeEmptyState()
{
    auto *view = new QWidget(m_content);
    view->setObjectName(QStringLiteral("searchEmptyState"));
    auto *layout = new QVBoxLayout(view);
    layout->setSpacing(8);
    layout->addStretch(1);
    auto *symbol = new QLabel(view);
    // The symbol is drawn at 44 by 44 pixels in the secondary colour.
    symbol->setPixmap(SymbolIcon::make(QStringLiteral("calendar.badge.exclamationmark"), CalendarStyle::secondary(palette()))
                          .pixmap(44, 44));
    symbol->setAlignment(Qt::AlignCenter);
    layout->addWidget(symbol);
    QLabel *title = plainLabel(QStringLiteral("予定が見つかりません"), view);
    title->setObjectName(QStringLiteral("emptyTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setFont(CalendarStyle::font(font(), CalendarStyle::title2, QFont::Bold));
    layout->addWidget(title);
    QLabel *description = plainLabel(QStringLiteral("キーワードやアカウントの条件を変えてください"), view);
    description->setAlignment(Qt::AlignCenter);
    makeSecondary(description);
    layout->addWidget(description);
    layout->addStretch(1);
    return view;
}

std::optional<QRect> SearchView::anchorRect(const EventPopoverAnchor &anchor) const
{
    // Answers only for popovers opened from search, and only while the result list is on screen.
    if (anchor.surface.kind() != EventPopoverAnchor::Surface::Kind::search || m_content->currentWidget() != m_list)
        return std::nullopt;
    const auto row = m_model->rowOf(anchor.eventID);
    if (!row)
        return std::nullopt;
    const QRect item = m_list->visualRect(m_model->index(*row));
    // Clipped to the viewport, so a partly scrolled-out row anchors at its visible part, and a row
    // scrolled fully out gives nothing.
    const QRect visible = item.intersected(m_list->viewport()->rect());
    if (visible.isEmpty())
        return std::nullopt;
    // The visible part is moved from viewport coordinates into this view's coordinates.
    return QRect(m_list->viewport()->mapTo(this, visible.topLeft()), visible.size());
}
