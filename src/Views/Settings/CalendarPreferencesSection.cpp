/*
 * Shows the calendar preferences as three checkboxes, a three-way busy-block scope picker and one
 * checkbox per custom target calendar, each showing the store's value rather than the user's
 * click. A click passes a change function to change, which starts the write coroutine and then
 * calls refresh to put the control back to the stored value. write waits for the store's
 * persistence transaction, applies the function to the current preferences and saves the result.
 * The store's preferencesChanged and calendarsChanged signals then call refresh again. refresh
 * keeps the custom target boxes unless the list of target calendars has changed.
 */
#include "Views/Settings/CalendarPreferencesSection.h"

#include "Stores/AppStore.h"
#include "Views/Parts/PaneStyle.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using CalendarPreferencesModel::Toggle;

// toggle and scopeButton look a control up by the enum's integer value, so these arrays must list
// the values in the same order as their enums.
constexpr std::array<Toggle, 3> kToggles = {Toggle::mergeDuplicates, Toggle::crossAccountAvailability,
                                            Toggle::automaticBusyBlocks};
constexpr std::array<BusyBlockScope, 3> kScopes = {BusyBlockScope::all, BusyBlockScope::workOnly,
                                                   BusyBlockScope::custom};

// UTF-16 literals, turned into QStrings with QString::fromUtf16 when the checkbox and its detail
// line are built.
struct ToggleText {
    const char16_t *title;
    const char16_t *detail;
};

ToggleText texts(Toggle toggle)
{
    switch (toggle) {
    case Toggle::mergeDuplicates:
        return {u"重複した予定をまとめて表示", u"同じ予定が複数のアカウントにある場合、1件に統合します"};
    case Toggle::crossAccountAvailability:
        return {u"すべてのアカウントを横断して空き時間を判定", u"予定作成時に全アカウント分の空き状況を表示します"};
    case Toggle::automaticBusyBlocks:
        break;
    }
    return {u"「予定あり」ブロックを他のカレンダーにも自動作成", u"詳細を伏せたブロックを作成し、二重予約を防ぎます"};
}

QString scopeTitle(BusyBlockScope scope)
{
    switch (scope) {
    case BusyBlockScope::all:
        return QStringLiteral("すべてのカレンダー");
    case BusyBlockScope::workOnly:
        return QStringLiteral("仕事のみ");
    case BusyBlockScope::custom:
        break;
    }
    return QStringLiteral("カスタム");
}

// A checkbox with its title in medium weight and one explanatory line under it.
QWidget *preferenceToggle(QCheckBox *box, const QString &detail, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    QFont font = box->font();
    font.setWeight(QFont::Medium);
    box->setFont(font);
    layout->addWidget(box);
    QLabel *line = PaneStyle::plainLabel(detail, holder);
    line->setFont(ShellStyle::caption(line->font()));
    line->setWordWrap(true);
    PaneStyle::makeSecondary(line);
    // Under the title, past the indicator.
    line->setContentsMargins(box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box)
                                 + box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box),
                             0, 0, 0);
    layout->addWidget(line);
    return holder;
}

} // namespace

// A coroutine, so the store's persistence transaction is held across the whole read, change and
// save. The change therefore applies to the preferences as they stand once the transaction is
// held, not as they were at the click.
QCoro::Task<void> CalendarPreferencesSection::write(QPointer<AppStore> store, Change change)
{
    if (!store)
        co_return;
    co_await store->acquirePersistenceTransaction(false);
    // A store that is gone resumes no waiter, so it is still here.
    const AppPreferences changed = change(store->preferences());
    co_await store->updatePreferencesNow(changed);
    if (store)
        store->releasePersistenceTransaction();
}

CalendarPreferencesSection::CalendarPreferencesSection(AppStore &store, QWidget *parent)
    : QWidget(parent)
    , m_store(&store)
{
    setObjectName(QStringLiteral("calendarPreferences"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 0);
    layout->setSpacing(14);

    // A divider goes before every toggle except the first; m_toggles being empty marks the first
    // pass.
    for (const Toggle toggle : kToggles) {
        if (!m_toggles.isEmpty())
            layout->addWidget(PaneStyle::divider(this));
        const ToggleText text = texts(toggle);
        auto *box = new QCheckBox(QString::fromUtf16(text.title), this);
        // Object names run preferenceToggle0 to preferenceToggle2, following the enum's integer
        // values.
        box->setObjectName(QStringLiteral("preferenceToggle%1").arg(static_cast<int>(toggle)));
        // clicked carries the box's new checked state, which becomes the value written for this
        // toggle.
        connect(box, &QCheckBox::clicked, this, [this, toggle](bool on) {
            change([toggle, on](AppPreferences p) { return CalendarPreferencesModel::setting(std::move(p), toggle, on); });
        });
        layout->addWidget(preferenceToggle(box, QString::fromUtf16(text.detail), this));
        m_toggles.append(box);
    }

    m_scopePicker = new QWidget(this);
    m_scopePicker->setObjectName(QStringLiteral("busyBlockScope"));
    m_scopePicker->setAccessibleName(QStringLiteral("対象"));
    auto *pickerLayout = new QHBoxLayout(m_scopePicker);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(8);
    pickerLayout->addWidget(PaneStyle::plainLabel(QStringLiteral("対象"), m_scopePicker));
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    // The button group keeps the three checkable segments exclusive, so when refresh checks one
    // segment the others are unchecked.
    auto *group = new QButtonGroup(m_scopePicker);
    for (const BusyBlockScope scope : kScopes) {
        auto *segment = new QToolButton(m_scopePicker);
        segment->setText(scopeTitle(scope));
        segment->setCheckable(true);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(segment);
        segments->addWidget(segment);
        connect(segment, &QToolButton::clicked, this, [this, scope] {
            change([scope](AppPreferences p) { return CalendarPreferencesModel::settingScope(std::move(p), scope); });
        });
        m_scopeButtons.append(segment);
    }
    pickerLayout->addLayout(segments, 1);
    layout->addWidget(m_scopePicker);

    // Indented 20 pixels. The heading stays first in the layout, and refresh appends the target
    // boxes after it.
    m_customTargets = new QWidget(this);
    m_customTargets->setObjectName(QStringLiteral("customBusyBlockTargets"));
    m_customLayout = new QVBoxLayout(m_customTargets);
    m_customLayout->setContentsMargins(20, 0, 0, 0);
    m_customLayout->setSpacing(8);
    QLabel *heading = PaneStyle::plainLabel(QStringLiteral("自動ブロックの作成先"), m_customTargets);
    heading->setFont(ShellStyle::caption(heading->font(), QFont::DemiBold));
    PaneStyle::makeSecondary(heading);
    m_customLayout->addWidget(heading);
    layout->addWidget(m_customTargets);

    // Either signal can change the toggles, the scope or the list of target calendars, so both
    // lead to a full refresh.
    connect(&store, &AppStore::preferencesChanged, this, &CalendarPreferencesSection::refresh);
    connect(&store, &AppStore::calendarsChanged, this, &CalendarPreferencesSection::refresh);
    refresh();
}

CalendarPreferencesSection::~CalendarPreferencesSection() = default;

QCheckBox *CalendarPreferencesSection::toggle(CalendarPreferencesModel::Toggle toggle) const
{
    return m_toggles[static_cast<int>(toggle)];
}

QAbstractButton *CalendarPreferencesSection::scopeButton(BusyBlockScope scope) const
{
    return m_scopeButtons[static_cast<int>(scope)];
}

void CalendarPreferencesSection::change(Change change)
{
    if (!m_store)
        return;
    // The store is the coroutine's context and is passed to write as a QPointer, so write can see
    // the store disappear between steps.
    QCoro::connect(write(m_store, std::move(change)), m_store.data(), [] {});
    // A control shows the store's value until the write reaches it; undo the click's own change.
    refresh();
}

// Does nothing once the store is gone. Otherwise it sets the toggles and scope segments from the
// stored preferences, then the visibility from the model's layout, and finally the custom target
// boxes.
void CalendarPreferencesSection::refresh()
{
    if (!m_store)
        return;
    const AppPreferences &preferences = m_store->preferences();
    for (const Toggle toggle : kToggles)
        m_toggles[static_cast<int>(toggle)]->setChecked(CalendarPreferencesModel::value(preferences, toggle));
    for (const BusyBlockScope scope : kScopes)
        m_scopeButtons[static_cast<int>(scope)]->setChecked(preferences.busyBlockScope == scope);

    const CalendarPreferencesModel::Layout layout = CalendarPreferencesModel::layout(preferences, m_store->calendars());
    m_scopePicker->setVisible(layout.showsScopePicker);
    m_customTargets->setVisible(layout.showsCustomTargets);
    // The boxes are rebuilt only when the calendar list differs in length or in any entry,
    // compared in order; otherwise they keep their place and only their checked state changes
    // below. Turning the custom scope off empties the list and deletes every box, and turning it
    // back on builds them anew.
    bool sameCalendars = m_shownTargets.size() == layout.customTargets.size();
    for (qsizetype i = 0; sameCalendars && i < layout.customTargets.size(); ++i)
        sameCalendars = m_shownTargets[i].first == layout.customTargets[i].first;
    if (!sameCalendars) {
        // Old boxes leave the layout and are hidden at once but deleted later, because refresh can
        // run inside a click handler of one of these very boxes.
        for (QCheckBox *box : std::as_const(m_customBoxes)) {
            m_customLayout->removeWidget(box);
            box->hide();
            box->deleteLater();
        }
        m_customBoxes.clear();
        for (const auto &[calendar, isTarget] : layout.customTargets) {
            auto *box = new QCheckBox(PaneStyle::buttonText(calendar.name), m_customTargets);
            box->setObjectName(QStringLiteral("customTarget-") + calendar.id.toString(QUuid::WithoutBraces));
            const QUuid calendarID = calendar.id;
            connect(box, &QCheckBox::clicked, this, [this, calendarID](bool on) {
                change([calendarID, on](AppPreferences p) {
                    return CalendarPreferencesModel::settingCustomTarget(std::move(p), calendarID, on);
                });
            });
            m_customLayout->addWidget(box);
            m_customBoxes.append(box);
        }
    }
    // Runs whether or not the boxes were rebuilt, so it also resets a box the user just clicked.
    // m_customBoxes and customTargets have the same length at this point.
    for (qsizetype i = 0; i < layout.customTargets.size(); ++i)
        m_customBoxes[i]->setChecked(layout.customTargets[i].second);
    // Kept for comparison on the next refresh.
    m_shownTargets = layout.customTargets;
}
