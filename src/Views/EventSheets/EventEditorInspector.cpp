/*
 * Builds the editor's right column as five stacked sections and keeps them matched to the editor's
 * draft. Each control writes back only through EventEditorView::updateDraft. That call edits the
 * draft and then calls refresh here, so the checks, combo index and texts always show what the
 * draft holds, not what was clicked. refresh rewrites every section from the draft and the store.
 * refreshAvailability redraws only the availability line and the per-account rows, and the editor
 * also calls it on its own when a new answer arrives.
 */
#include "Views/EventSheets/EventEditorInspector.h"

#include "Stores/AppStore.h"
#include "Support/Theme.h"
#include "Views/EventSheets/CalendarPickerView.h"
#include "Views/EventSheets/EventEditorModel.h"
#include "Views/EventSheets/EventEditorView.h"
#include "Views/Parts/CalendarStyle.h"
#include "Views/Parts/ColorDot.h"
#include "Views/Parts/PaneStyle.h"
#include "Views/Parts/SymbolIcon.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using PaneStyle::plainLabel;
using PaneStyle::setTextColor;

} // namespace

// Nothing is filled in here: labels, checks and rows stay empty until the editor calls refresh
// once both columns exist. Every lambda reaches the draft through the stored editor reference.
EventEditorInspector::EventEditorInspector(EventEditorView &editor)
    : m_editor(editor)
{
    setObjectName(QStringLiteral("editorInspector"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(22);

    // 1. Destinations.
    m_picker = new CalendarPickerView({[this] { return m_editor.draft().calendarIDs; },
                                          [this](QList<QUuid> ids) {
                                              // ids is captured by reference, which holds because
                                              // updateDraft runs the change before it returns.
                                              // Going through updateDraft makes the save title,
                                              // footer, block explanation and availability check
                                              // follow the new destinations.
                                              m_editor.updateDraft([&ids](EventDraft &draft) { draft.calendarIDs = ids; });
                                          }},
        this);
    layout->addWidget(m_picker);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    // A plain line frame draws with the text colour, so setting that colour gives the divider the
    // separator tint.
    setTextColor(divider, CalendarStyle::separator(divider->palette()));
    layout->addWidget(divider);

    // 2. Availability.
    auto *availability = new QWidget(this);
    auto *availabilityLayout = new QVBoxLayout(availability);
    availabilityLayout->setContentsMargins(0, 0, 0, 0);
    availabilityLayout->setSpacing(10);
    auto *line = new QHBoxLayout;
    // The icon and text start blank; refreshAvailability sets the symbol, sentence and a green or
    // orange tint.
    m_availabilityIcon = new QLabel(availability);
    line->addWidget(m_availabilityIcon, 0, Qt::AlignTop);
    m_availabilityText = plainLabel(QString(), availability);
    m_availabilityText->setObjectName(QStringLiteral("availability"));
    m_availabilityText->setWordWrap(true);
    m_availabilityText->setFont(CalendarStyle::font(font(), CalendarStyle::subheadline, QFont::Medium));
    line->addWidget(m_availabilityText, 1);
    availabilityLayout->addLayout(line);
    auto *accounts = new QWidget(availability);
    // refreshAvailability fills this layout with one row per listed account and deletes the old
    // rows each time.
    m_accountsLayout = new QVBoxLayout(accounts);
    m_accountsLayout->setContentsMargins(0, 0, 0, 0);
    m_accountsLayout->setSpacing(6);
    availabilityLayout->addWidget(accounts);
    layout->addWidget(availability);

    // 3. Busy or free.
    auto *showAs = new QVBoxLayout;
    showAs->setSpacing(6);
    showAs->addWidget(plainLabel(QStringLiteral("予定の表示"), this));
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    auto *group = new QButtonGroup(this);
    // The lambda captures group and segments by reference, which is safe only because it is called
    // within this constructor. The clicked handler copies value, since that handler outlives the
    // constructor. The two buttons share an exclusive group, and refresh sets their checks from
    // the draft afterwards.
    const auto segment = [&](const QString &title, Availability value) {
        auto *button = new QToolButton(this);
        button->setText(title);
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(button);
        segments->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, value] {
            m_editor.updateDraft([value](EventDraft &draft) { draft.availability = value; });
        });
        return button;
    };
    m_busy = segment(QStringLiteral("予定あり"), Availability::busy);
    m_free = segment(QStringLiteral("空き時間"), Availability::free);
    showAs->addLayout(segments);
    layout->addLayout(showAs);

    // 4. Visibility.
    auto *visibility = new QVBoxLayout;
    visibility->setSpacing(6);
    visibility->addWidget(plainLabel(QStringLiteral("公開範囲"), this));
    m_visibility = new QComboBox(this);
    m_visibility->setAccessibleName(QStringLiteral("公開範囲"));
    m_visibility->addItem(QStringLiteral("標準"));
    m_visibility->addItem(QStringLiteral("タイトルのみ非公開"));
    m_visibility->addItem(QStringLiteral("詳細を非公開"));
    // activated fires only on a user choice, not on the setCurrentIndex in refresh, so refreshing
    // never loops back into updateDraft.
    connect(m_visibility, &QComboBox::activated, this, [this](int index) {
        static const EventVisibility values[] = {
            EventVisibility::normal, EventVisibility::privateTitle, EventVisibility::privateDetails};
        // refresh maps back by casting the enum to int, so this table, the item order and the
        // enum's values must stay in the same order. clamp keeps any index inside the three
        // entries; for example, index 2 gives privateDetails.
        m_editor.updateDraft([index](EventDraft &draft) { draft.visibility = values[std::clamp(index, 0, 2)]; });
    });
    visibility->addWidget(m_visibility);
    layout->addLayout(visibility);

    // 5. Generated busy blocks.
    auto *blocks = new QGroupBox(this);
    auto *blocksLayout = new QVBoxLayout(blocks);
    blocksLayout->setContentsMargins(6, 6, 6, 6);
    blocksLayout->setSpacing(8);
    auto *blocksTitle = new QHBoxLayout;
    auto *shield = new QLabel(blocks);
    shield->setPixmap(SymbolIcon::make(QStringLiteral("shield.lefthalf.filled")).pixmap(14, 14));
    blocksTitle->addWidget(shield);
    QLabel *blocksLabel = plainLabel(QStringLiteral("自動「予定あり」ブロック"), blocks);
    blocksLabel->setFont(CalendarStyle::font(font(), CalendarStyle::subheadline, QFont::Medium));
    blocksTitle->addWidget(blocksLabel, 1);
    blocksLayout->addLayout(blocksTitle);
    // The explanation is set by refresh from the draft and the store's snapshot.
    m_explanation = plainLabel(QString(), blocks);
    m_explanation->setObjectName(QStringLiteral("busyBlockExplanation"));
    m_explanation->setWordWrap(true);
    m_explanation->setFont(CalendarStyle::font(font(), CalendarStyle::caption));
    setTextColor(m_explanation, CalendarStyle::secondary(palette()));
    blocksLayout->addWidget(m_explanation);
    layout->addWidget(blocks);
    // The stretch keeps the sections packed at the top when the column is taller than its content.
    layout->addStretch(1);
}

EventEditorInspector::~EventEditorInspector() = default;

// With no store nothing is touched, so the widgets keep their last contents. The availability
// section is redrawn last, through the same call used when an answer arrives.
void EventEditorInspector::refresh()
{
    AppStore *store = m_editor.store();
    if (!store)
        return;
    const EventDraft &draft = m_editor.draft();
    // The picker is given the current accounts and calendars each time, so calendars added or
    // removed after a snapshot change appear.
    m_picker->setContent(store->accounts(), store->calendars());
    m_busy->setChecked(draft.availability == Availability::busy);
    m_free->setChecked(draft.availability == Availability::free);
    m_visibility->setCurrentIndex(static_cast<int>(draft.visibility));
    // The explanation depends on the draft's availability and destinations as well as on the
    // snapshot's preferences. It is recomputed on every refresh for that reason.
    m_explanation->setText(EventEditorModel::generatedBlockExplanation(draft, store->snapshot()));
    refreshAvailability();
}

void EventEditorInspector::refreshAvailability()
{
    AppStore *store = m_editor.store();
    if (!store)
        return;
    // The editor sets this state to loading when a check starts and replaces it with the
    // coroutine's answer.
    const EventAvailabilityState &state = m_editor.state().availability;
    const EventEditorModel::AvailabilityLine line = EventEditorModel::availabilityLine(state);
    // Green only when availabilityLine found every answered account free; loading, failure and any
    // busy account are orange.
    const QColor tint = line.isAllAvailable ? CalendarStyle::green() : CalendarStyle::orange();
    m_availabilityIcon->setPixmap(SymbolIcon::make(line.symbol, tint).pixmap(14, 14));
    m_availabilityText->setText(line.text);
    setTextColor(m_availabilityText, tint);

    // Old rows are deleted at once and the list is cleared, so availabilityRows never hands out
    // pointers to deleted rows.
    for (QWidget *row : std::as_const(m_accountRows))
        delete row;
    m_accountRows.clear();
    // availabilityAccounts is empty unless the state is a success, so the assessment() dereference
    // below only runs when an assessment exists.
    for (const Account &account : EventEditorModel::availabilityAccounts(state, store->accounts())) {
        auto *row = new QWidget(m_accountsLayout->parentWidget());
        row->setObjectName(QStringLiteral("availabilityRow"));
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addWidget(new ColorDot(Color::fromHex(account.colorHex), 8, row));
        QLabel *name = plainLabel(account.name, row);
        name->setFont(CalendarStyle::font(font(), CalendarStyle::caption));
        rowLayout->addWidget(name, 1);
        // Only accounts with an answer are listed, so value_or does not pick the result. An
        // account that is listed but busy shows "予定あり" in orange.
        const bool free = state.assessment()->isAccountAvailable(account.id).value_or(false);
        QLabel *answer = plainLabel(free ? QStringLiteral("空き") : QStringLiteral("予定あり"), row);
        answer->setObjectName(QStringLiteral("availabilityAnswer"));
        answer->setFont(CalendarStyle::font(font(), CalendarStyle::caption));
        setTextColor(answer, free ? CalendarStyle::green() : CalendarStyle::orange());
        rowLayout->addWidget(answer);
        m_accountsLayout->addWidget(row);
        m_accountRows.append(row);
    }
}
