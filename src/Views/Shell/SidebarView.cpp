/*
 * Builds the main window's sidebar and keeps it in step with the app's state. It has three parts:
 * a fixed column of destination buttons, a scrollable section whose content depends on the current
 * navigation item, and a settings button at the bottom. The destination buttons are created once
 * and afterwards only restyled by refreshDestinations. rebuildSection throws away the whole scroll
 * content and builds a settings list, a meeting history, or a mini month with a calendar list from
 * SidebarModel. Clicks call into SceneState, AppStore or the optional MeetingController, and their
 * signals drive both refresh paths, while the one MiniMonthView survives every rebuild.
 */
#include "Views/Shell/SidebarView.h"

#include "Stores/AppStore.h"
#include "Stores/MeetingController.h"
#include "Stores/SceneState.h"
#include "Support/CalendarContext.h"
#include "Support/Theme.h"
#include "Views/Calendar/MiniMonthView.h"
#include "Views/EventSheets/CalendarViewContext.h"
#include "Views/Meeting/MeetingHistoryRow.h"
#include "Views/Parts/PaneStyle.h"
#include "Views/Parts/PlainToolTip.h"
#include "Views/Parts/ShellStyle.h"
#include "Views/Parts/SymbolIcon.h"
#include "Views/Shell/SidebarButton.h"
#include "Views/Shell/SidebarModel.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoroTask>

#include <algorithm>

namespace {

// Turns the section's enum text into a QString used in object names such as "settings-" followed
// by this value; each byte is read as one Latin-1 character.
QString rawValue(SettingsSection section)
{
    const auto text = enumText(section);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Builds a horizontal rule inset 16 pixels from each side; the rule sits in a holder widget
// because the inset comes from the holder layout's margins.
QWidget *divider(QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(16, 0, 16, 0);
    auto *line = new QFrame(holder);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    layout->addWidget(line);
    return holder;
}

// Makes a small medium-weight caption in the shell's secondary text colour, used for the section
// headings and the account group headings.
QLabel *captionLabel(const QString &text, QWidget *parent)
{
    QLabel *label = PaneStyle::plainLabel(text, parent);
    label->setFont(ShellStyle::caption(label->font(), QFont::Medium));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ShellStyle::secondaryText(palette));
    label->setPalette(palette);
    return label;
}

// Shared look of the top destination buttons and the settings button: highlighted buttons turn
// bold with a faint 0.07-opacity highlight, and the others are dimmed.
SidebarButton::Style destinationStyle()
{
    SidebarButton::Style style;
    style.horizontalPadding = 10;
    style.verticalPadding = 9;
    style.iconWidth = 18;
    style.spacing = 10;
    style.highlightOpacity = 0.07;
    style.boldWhenHighlighted = true;
    style.dimWhenNotHighlighted = true;
    return style;
}

} // namespace

// Delegates with the system calendar context, which only the mini month reads.
SidebarView::SidebarView(AppStore &store, SceneState &sceneState, MeetingController *meetings, QWidget *parent)
    : SidebarView(store, sceneState, meetings, CalendarViewContext::system(), parent)
{
}

SidebarView::SidebarView(AppStore &store, SceneState &sceneState, MeetingController *meetings,
                         const CalendarViewContext &calendar, QWidget *parent)
    : QWidget(parent)
    , m_store(&store)
    , m_sceneState(&sceneState)
    , m_meetings(meetings)
{
    setObjectName(QStringLiteral("sidebar"));
    setWindowTitle(QStringLiteral("Sorvel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *block = new QWidget(this);
    auto *blockLayout = new QVBoxLayout(block);
    blockLayout->setContentsMargins(12, 12, 12, 12);
    blockLayout->setSpacing(3);
    // Destination buttons are made once from the navigation state at construction, so their count
    // never changes afterwards; only their icon, highlight, dot and checked state are updated
    // later.
    for (const SidebarModel::Destination &destination :
         SidebarModel::destinations(sceneState.navigation(), sceneState.calendarNavigation())) {
        // The icon starts empty and is filled in by refreshDestinations at the end of the
        // constructor, which picks the icon colour from the highlight.
        auto *button = new SidebarButton(QIcon(), destination.title, destinationStyle(), block);
        button->setObjectName(QStringLiteral("destination-") + destination.title);
        blockLayout->addWidget(button);
        m_destinations.append(button);
    }
    layout->addWidget(block);
    layout->addWidget(divider(this));

    // The scroll area takes all leftover height (stretch 1); with horizontal scrolling off, the
    // section's width has to come from minimumSizeHint instead.
    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(m_scrollArea, 1);
    layout->addWidget(divider(this));
    // Parented to the sidebar but in no layout and hidden; rebuildSection inserts it into the
    // section whenever the calendar content is shown.
    m_miniMonth = new MiniMonthView(sceneState, calendar, this);
    m_miniMonth->hide();

    auto *bottom = new QWidget(this);
    auto *bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(12, 12, 12, 12);
    m_settingsDestination = new SidebarButton(QIcon(), SidebarModel::settingsDestination(sceneState.navigation()).title,
                                              destinationStyle(), bottom);
    // The settings button gets a fixed object name rather than one built from its title, unlike
    // the destinations above.
    m_settingsDestination->setObjectName(QStringLiteral("destination-設定"));
    bottomLayout->addWidget(m_settingsDestination);
    layout->addWidget(bottom);

    // The buttons keep their place; what they open is read from the navigation state at the click.
    for (qsizetype i = 0; i < m_destinations.size(); ++i) {
        // Index i only names the clicked button if the model returns the destinations in the same
        // order and count as at construction.
        connect(m_destinations[i], &QAbstractButton::clicked, this, [this, i] {
            if (!m_sceneState)
                return;
            const auto destinations = SidebarModel::destinations(m_sceneState->navigation(),
                                                                 m_sceneState->calendarNavigation());
            // The meeting destination asks the controller, which may select a record first.
            if (destinations[i].item == NavigationItem::meetings && m_meetings)
                m_meetings->showMeetings();
            else
                m_sceneState->selectNavigation(destinations[i].item);
            // Re-applies the checked state after the click: the buttons are checkable, so clicking
            // the current destination would otherwise leave it unchecked, whether or not a
            // navigation signal follows.
            refreshDestinations();
        });
    }
    // The settings button always selects the settings item and then restyles, for the same
    // checked-state reason as the destinations.
    connect(m_settingsDestination, &QAbstractButton::clicked, this, [this] {
        if (m_sceneState)
            m_sceneState->selectNavigation(NavigationItem::settings);
        refreshDestinations();
    });

    // A new navigation item changes both the highlighted button and which section the scroll area
    // holds.
    connect(&sceneState, &SceneState::navigationChanged, this, [this] {
        refreshDestinations();
        rebuildSection();
    });
    // Calendar navigation only affects the destination styling, never the section content.
    connect(&sceneState, &SceneState::calendarNavigationChanged, this, &SidebarView::refreshDestinations);
    connect(&sceneState, &SceneState::settingsSectionChanged, this, &SidebarView::rebuildSection);
    // Account and calendar changes rebuild whichever section is shown, not only the calendar list.
    connect(&store, &AppStore::accountsChanged, this, &SidebarView::rebuildSection);
    connect(&store, &AppStore::calendarsChanged, this, &SidebarView::rebuildSection);
    if (meetings) {
        // A change of capture state can add or remove the recording dot on a destination and also
        // changes the meeting history model, so both are refreshed.
        connect(meetings, &MeetingController::captureStateChanged, this, [this] {
            refreshDestinations();
            refreshMeetingHistory();
        });
        // Every history-related signal goes through refreshMeetingHistory, which compares models
        // before doing any rebuild.
        for (auto signal : {&MeetingController::recordsChanged, &MeetingController::selectedIDChanged,
                            &MeetingController::activeIDChanged, &MeetingController::historyLoadedChanged,
                            &MeetingController::isCreatingMeetingChanged})
            connect(meetings, signal, this, &SidebarView::refreshMeetingHistory);
    }

    // Sets the initial styling and section; the connections above only cover later changes.
    refreshDestinations();
    rebuildSection();
}

SidebarView::~SidebarView() = default;

// Example: content needing 180 pixels plus a 12-pixel scroll bar gives 192, so the hint stays at
// 200; content needing 230 gives 242. The scroll bar width is added because the vertical bar may
// appear and take room from the content.
QSize SidebarView::minimumSizeHint() const
{
    constexpr int kMinimumWidth = 200;
    QSize size = QWidget::minimumSizeHint();
    int section = 0;
    if (const QWidget *content = m_scrollArea->widget())
        section = content->minimumSizeHint().width() + m_scrollArea->verticalScrollBar()->sizeHint().width();
    size.setWidth(std::max({size.width(), kMinimumWidth, section}));
    return size;
}

// Highlighted destinations get the window text colour for their icon and the rest get the
// secondary colour; the recording dot follows the model's flag, which depends on isCapturing.
void SidebarView::refreshDestinations()
{
    if (!m_sceneState)
        return;
    const QColor primary = palette().color(QPalette::WindowText);
    const QColor secondary = ShellStyle::secondaryText(palette());
    const auto apply = [&](SidebarButton *button, const SidebarModel::Destination &destination) {
        button->setIcon(SymbolIcon::make(destination.symbol, destination.isHighlighted ? primary : secondary));
        button->setHighlighted(destination.isHighlighted);
        button->setShowsDot(destination.showsRecordingDot);
        button->setCheckable(true);
        button->setChecked(destination.isHighlighted);
        button->setAccessibleName(destination.title);
    };
    const auto destinations =
        SidebarModel::destinations(m_sceneState->navigation(), m_sceneState->calendarNavigation(), isCapturing());
    // Stops at the shorter of the two lists, so a button with no matching model entry keeps its
    // previous look.
    for (qsizetype i = 0; i < m_destinations.size() && i < destinations.size(); ++i)
        apply(m_destinations[i], destinations[i]);
    apply(m_settingsDestination, SidebarModel::settingsDestination(m_sceneState->navigation()));
}

// Builds a fresh content widget for the current navigation item on every call. m_shownHistory is
// cleared first and is set again only when the meeting history is built, which makes
// refreshMeetingHistory do nothing in every other section.
void SidebarView::rebuildSection()
{
    if (!m_sceneState || !m_store)
        return;
    // Parented at once so that it takes the window's base font.
    auto *content = new QWidget(m_scrollArea);
    content->setObjectName(QStringLiteral("sidebarSection"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(22);
    m_shownHistory.reset();
    // The mini month is kept: take it out of the section that is about to go.
    m_miniMonth->hide();
    // Without moving it back to the sidebar, deleting the old section below would delete the mini
    // month with it and leave m_miniMonth dangling.
    m_miniMonth->setParent(this);

    switch (SidebarModel::sectionContent(m_sceneState->navigation())) {
    case SidebarModel::SectionContent::settingsList:
        addSettingsList(layout);
        break;
    case SidebarModel::SectionContent::meetingHistory:
        addMeetingHistory(layout);
        break;
    case SidebarModel::SectionContent::calendars:
        // Adding it to the layout reparents the mini month into the new content, above the
        // calendar list.
        layout->addWidget(m_miniMonth);
        m_miniMonth->show();
        addCalendarList(layout);
        break;
    }
    // The stretch keeps the rows packed at the top when the section is shorter than the scroll
    // area.
    layout->addStretch(1);
    // The previous section may hold the button whose click led here: delete it later.
    if (QWidget *previous = m_scrollArea->takeWidget())
        previous->deleteLater();
    // Because widgetResizable is set, the new content is sized to the viewport's width.
    m_scrollArea->setWidget(content);
    // The new section may need another width.
    updateGeometry();
}

// Adds a caption plus one checkable row per settings section, with the current one checked; the
// rows use the default SidebarButton style.
void SidebarView::addSettingsList(QVBoxLayout *layout)
{
    auto *list = new QWidget(layout->parentWidget());
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(8);
    listLayout->addWidget(captionLabel(QStringLiteral("環境設定"), list));
    SidebarButton::Style style;
    for (const SidebarModel::SettingsRow &row : SidebarModel::settingsRows(m_sceneState->settingsSection())) {
        auto *button = new SidebarButton(SymbolIcon::make(row.symbol), row.title, style, list);
        button->setObjectName(QStringLiteral("settings-") + rawValue(row.section));
        button->setHighlighted(row.isSelected);
        button->setCheckable(true);
        button->setChecked(row.isSelected);
        const SettingsSection section = row.section;
        // setSettingsSection may rebuild the section through settingsSectionChanged before the
        // next line runs, but the old content is only deleted later, so the captured button still
        // exists when it is rechecked.
        connect(button, &QAbstractButton::clicked, this, [this, button, section] {
            if (!m_sceneState)
                return;
            m_sceneState->setSettingsSection(section);
            // A click on the current row changes nothing and must not uncheck it.
            button->setChecked(m_sceneState->settingsSection() == section);
        });
        listLayout->addWidget(button);
    }
    layout->addWidget(list);
}

// Calendars that belong to no account come first, then a captioned group for each account. The
// model is derived from the store's accounts and calendars, today's date and the current calendar
// context.
void SidebarView::addCalendarList(QVBoxLayout *layout)
{
    auto *list = new QWidget(layout->parentWidget());
    list->setObjectName(QStringLiteral("calendarList"));
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(18);

    const SidebarModel::CalendarList model = SidebarModel::calendarList(
        m_store->accounts(), m_store->calendars(), Date::now(), CalendarContext::current());

    // Unassigned rows wrap long names and draw the name in the calendar's colour, while grouped
    // rows keep the default title colour. Every row has no side padding, shows its full name as a
    // tool tip and toggles its calendar's visibility on click.
    const auto addRow = [this](QWidget *parent, QVBoxLayout *into, const SidebarModel::CalendarRow &row, bool unassigned) {
        const QColor color = Color::fromHex(row.colorHex);
        SidebarButton::Style style;
        style.horizontalPadding = 0;
        style.verticalPadding = 2;
        style.wrapsTitle = unassigned;
        if (unassigned)
            style.titleColor = color;
        auto *button = new SidebarButton(SymbolIcon::make(row.symbol, color), row.name, style, parent);
        button->setObjectName(QStringLiteral("calendar-") + row.id.toString(QUuid::WithoutBraces));
        button->setAccessibleName(row.name);
        button->setAccessibleDescription(row.accessibleValue);
        PlainToolTip::set(*button, row.name);
        // The id is copied because the model and its rows go away when this method returns.
        const QUuid id = row.id;
        connect(button, &QAbstractButton::clicked, this, [this, id] { toggleCalendar(id); });
        into->addWidget(button);
    };

    for (const SidebarModel::CalendarRow &row : model.unassigned)
        addRow(list, listLayout, row, true);
    for (const SidebarModel::AccountGroup &group : model.groups) {
        auto *groupWidget = new QWidget(list);
        auto *groupLayout = new QVBoxLayout(groupWidget);
        groupLayout->setContentsMargins(0, 0, 0, 0);
        groupLayout->setSpacing(9);
        QLabel *header = captionLabel(group.name, groupWidget);
        // The account group's help text appears on hover over its heading.
        header->setToolTip(group.help);
        groupLayout->addWidget(header);
        for (const SidebarModel::CalendarRow &row : group.rows)
            addRow(groupWidget, groupLayout, row, false);
        listLayout->addWidget(groupWidget);
    }
    layout->addWidget(list);
}

// Any capture state other than idle counts as capturing; with no meeting controller the result is
// false.
bool SidebarView::isCapturing() const
{
    return m_meetings && m_meetings->captureState() != MeetingCaptureState::idle;
}

// Does nothing unless the meeting history is the current section and has been built, since
// m_shownHistory holds a value only then.
void SidebarView::refreshMeetingHistory()
{
    if (!m_meetings || !m_sceneState || !m_shownHistory
        || SidebarModel::sectionContent(m_sceneState->navigation()) != SidebarModel::SectionContent::meetingHistory)
        return;
    const SidebarModel::MeetingHistory history = SidebarModel::meetingHistory(
        m_meetings->records(), m_meetings->selectedID(), m_meetings->activeID(), m_meetings->historyLoaded(),
        m_meetings->isCreatingMeeting(), m_meetings->captureState(), CalendarContext::current());
    // Any difference in the model's rows, empty text or create flag triggers a full rebuild, which
    // also stores the new model.
    if (history != *m_shownHistory)
        rebuildSection();
}

// Adds a header with a create button, then an empty hint or one row per meeting record; with no
// controller, a default-constructed model is shown.
void SidebarView::addMeetingHistory(QVBoxLayout *layout)
{
    auto *list = new QWidget(layout->parentWidget());
    list->setObjectName(QStringLiteral("meetingHistory"));
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(12);

    SidebarModel::MeetingHistory history;
    if (m_meetings)
        history = SidebarModel::meetingHistory(m_meetings->records(), m_meetings->selectedID(), m_meetings->activeID(),
                                               m_meetings->historyLoaded(), m_meetings->isCreatingMeeting(),
                                               m_meetings->captureState(), CalendarContext::current());
    // Stored so that refreshMeetingHistory can compare against it later.
    m_shownHistory = history;

    auto *header = new QWidget(list);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->addWidget(captionLabel(QStringLiteral("最近の会議"), header));
    headerLayout->addStretch(1);
    auto *create = new QToolButton(header);
    create->setObjectName(QStringLiteral("createMeeting"));
    create->setAutoRaise(true);
    create->setIcon(SymbolIcon::make(QStringLiteral("plus"), ShellStyle::secondaryText(palette())));
    create->setToolTip(QStringLiteral("会議ノートを作成"));
    create->setAccessibleName(QStringLiteral("会議ノートを作成"));
    // The create button's enabled state comes from the model, so it follows the controller's state
    // after each rebuild.
    create->setEnabled(history.canCreate);
    // Only asks the controller to start a meeting; the new row appears once the controller's
    // signals trigger refreshMeetingHistory.
    connect(create, &QToolButton::clicked, this, [this] {
        if (m_meetings)
            m_meetings->beginNewMeeting();
    });
    headerLayout->addWidget(create);
    listLayout->addWidget(header);

    if (history.showsEmptyText) {
        QLabel *empty = captionLabel(QStringLiteral("会議のノートがここに並びます。"), list);
        // Replaces the medium-weight font set by captionLabel with ShellStyle::caption's default
        // applied to the sidebar's font.
        empty->setFont(ShellStyle::caption(font()));
        empty->setWordWrap(true);
        listLayout->addWidget(empty);
    }
    for (const SidebarModel::MeetingRow &row : history.rows) {
        auto *button = new MeetingHistoryRow(row.title, row.detail, row.isActive, row.isSelected, list);
        button->setObjectName(QStringLiteral("meeting-") + row.id.toString(QUuid::WithoutBraces));
        const QUuid id = row.id;
        // Only asks the controller to select the record; selectedIDChanged then rebuilds the list
        // with the new selection.
        connect(button, &QAbstractButton::clicked, this, [this, id] {
            if (m_meetings)
                m_meetings->selectRecord(id);
        });
        listLayout->addWidget(button);
    }
    layout->addWidget(list);
}

// Toggles the calendar's visibility through the store; the returned task is connected with this
// sidebar as context and an empty continuation.
void SidebarView::toggleCalendar(const QUuid &id)
{
    if (!m_store)
        return;
    // The row follows the store's calendars when the change is published; the result is not used.
    QCoro::connect(m_store->toggleCalendarVisibility(id), this, [] { });
}
