/*
 * Shows the tag settings pane: a fixed-width list of stored tags and a stacked right side holding
 * either an empty page or the TagEditorPane. TagSettingsState holds the selection and draft. User
 * actions change that state or start AppStore's asynchronous save, delete and move; their
 * completion updates the state and calls refresh(). rebuildList() recreates the list rows from the
 * store's tags, and refresh() brings the list selection and the right side in line with the state.
 * m_updatingList is set during those programmatic updates so the list's selection handler ignores
 * them.
 */
#include "Views/Settings/TagSettingsView.h"

#include "Stores/AppStore.h"
#include "Stores/TagNameRule.h"
#include "Support/Theme.h"
#include "Views/Parts/FlowLayout.h"
#include "Views/Parts/PaneMessageBox.h"
#include "Views/Parts/PaneStyle.h"
#include "Views/Parts/SymbolIcon.h"
#include "Views/Settings/TagEditorPane.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <QCoroTask>

#include <algorithm>

namespace {

// The column is this width plus a margin on each side, 200 + 2 × 20 = 240.
constexpr int kListColumnWidth = 200;
constexpr int kListMargin = 20;

// One list row: the tag's colour, name, target and rule count, and the warning symbol.
QWidget *tagRow(const Tag &tag, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("tagRow-") + tag.id.toString(QUuid::WithoutBraces));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 3, 8, 3);
    layout->setSpacing(10);

    QLabel *dot = PaneStyle::dotLabel(Color::fromHex(tag.colorHex), 11, row);
    layout->addWidget(dot);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *name = PaneStyle::plainLabel(tag.name, row);
    name->setObjectName(QStringLiteral("tagRowName"));
    name->setWordWrap(true);
    QFont nameFont = name->font();
    nameFont.setWeight(QFont::Medium);
    name->setFont(nameFont);
    texts->addWidget(name);
    // The rule count moves under the target when the column is too narrow for both.
    auto *detailsHolder = new QWidget(row);
    auto *details = new FlowLayout(8, detailsHolder);
    QLabel *target = PaneStyle::plainLabel(TagSettingsState::targetText(tag), detailsHolder);
    target->setObjectName(QStringLiteral("tagRowTarget"));
    target->setFont(ShellStyle::caption(target->font()));
    PaneStyle::makeSecondary(target);
    details->addWidget(target);
    const QString ruleText = TagSettingsState::ruleText(tag);
    if (!ruleText.isEmpty()) {
        QLabel *rules = PaneStyle::plainLabel(ruleText, detailsHolder);
        rules->setObjectName(QStringLiteral("tagRowRules"));
        rules->setFont(ShellStyle::caption(rules->font()));
        PaneStyle::makeSecondary(rules);
        details->addWidget(rules);
    }
    // Height-for-width lets rebuildList ask how tall the wrapped detail line makes the row at the
    // column width.
    QSizePolicy detailsPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    detailsPolicy.setHeightForWidth(true);
    detailsHolder->setSizePolicy(detailsPolicy);
    texts->addWidget(detailsHolder);
    layout->addLayout(texts, 1);

    // The warning symbol appears only for tags with warnsWhenExceeded set.
    if (tag.warnsWhenExceeded) {
        auto *warning = new QLabel(row);
        warning->setObjectName(QStringLiteral("tagRowWarning"));
        warning->setPixmap(
            SymbolIcon::make(QStringLiteral("exclamationmark.triangle.fill"), PaneStyle::orange()).pixmap(13, 13));
        warning->setToolTip(QStringLiteral("目標超過を警告"));
        warning->setAccessibleName(QStringLiteral("目標超過を警告"));
        layout->addWidget(warning);
    }
    return row;
}

} // namespace

// makeID supplies the id of each new tag; it is called once per create action.
TagSettingsView::TagSettingsView(AppStore &store, QWidget *parent, std::function<QUuid()> makeID)
    : QWidget(parent)
    , m_store(&store)
    , m_makeID(std::move(makeID))
{
    setObjectName(QStringLiteral("tagSettings"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *column = new QWidget(this);
    column->setObjectName(QStringLiteral("tagListColumn"));
    column->setFixedWidth(kListColumnWidth + 2 * kListMargin);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(kListMargin, kListMargin, kListMargin, kListMargin);
    columnLayout->setSpacing(12);
    QLabel *caption = PaneStyle::plainLabel(QStringLiteral("すべてのアカウントの予定に共通で使えます。"), column);
    caption->setFont(PaneStyle::subheadline(caption->font()));
    caption->setWordWrap(true);
    PaneStyle::makeSecondary(caption);
    columnLayout->addWidget(caption);

    m_list = new QListWidget(column);
    m_list->setObjectName(QStringLiteral("tagList"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSpacing(1);
    // Colours through the palette: a style sheet would reset the rows' fonts to the application's.
    QPalette listPalette = m_list->palette();
    QColor selection = listPalette.color(QPalette::Highlight);
    // A faint tint of the usual highlight keeps the selected row readable, and the selected text
    // keeps the window text colour.
    selection.setAlphaF(0.18);
    listPalette.setColor(QPalette::Highlight, selection);
    listPalette.setColor(QPalette::HighlightedText, listPalette.color(QPalette::WindowText));
    listPalette.setColor(QPalette::Base, Qt::transparent);
    m_list->setPalette(listPalette);
    m_list->viewport()->setAutoFillBackground(false);
    // Only user selection reaches select(); changes made by rebuildList and refresh are ignored
    // while m_updatingList is set.
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        if (m_updatingList)
            return;
        const QList<QListWidgetItem *> selected = m_list->selectedItems();
        if (selected.isEmpty()) {
            select(std::nullopt);
            return;
        }
        // Each item stores its tag id as a string under Qt::UserRole, set in rebuildList.
        select(QUuid::fromString(selected.front()->data(Qt::UserRole).toString()));
    });
    columnLayout->addWidget(m_list, 1);

    m_create = new QPushButton(SymbolIcon::make(QStringLiteral("plus")), QStringLiteral("新しいタグを作成"), column);
    m_create->setObjectName(QStringLiteral("createTag"));
    m_create->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_create, &QPushButton::clicked, this, &TagSettingsView::beginCreatingTag);
    columnLayout->addWidget(m_create);
    layout->addWidget(column);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    layout->addWidget(line);

    m_right = new QStackedWidget(this);
    m_empty = new QWidget(m_right);
    m_empty->setObjectName(QStringLiteral("tagEmptyState"));
    auto *emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->setContentsMargins(24, 24, 24, 24);
    emptyLayout->setSpacing(12);
    emptyLayout->addStretch(1);
    auto *symbol = new QLabel(m_empty);
    symbol->setPixmap(SymbolIcon::make(QStringLiteral("tag"), ShellStyle::secondaryText(palette())).pixmap(28, 28));
    symbol->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(symbol);
    m_emptyTitle = PaneStyle::plainLabel(QString(), m_empty);
    m_emptyTitle->setFont(PaneStyle::title3(m_emptyTitle->font(), QFont::DemiBold));
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(m_emptyTitle);
    m_emptyMessage = PaneStyle::plainLabel(QString(), m_empty);
    m_emptyMessage->setAlignment(Qt::AlignCenter);
    m_emptyMessage->setWordWrap(true);
    PaneStyle::makeSecondary(m_emptyMessage);
    emptyLayout->addWidget(m_emptyMessage);
    emptyLayout->addStretch(1);
    m_right->addWidget(m_empty);

    m_editor = new TagEditorPane(m_right);
    // Edits arriving when no draft exists are dropped. Otherwise refresh() recomputes whether
    // saving and moving are allowed for the edited draft.
    connect(m_editor, &TagEditorPane::draftEdited, this, [this](const Tag &draft) {
        if (!m_state.draft)
            return;
        m_state.draft = draft;
        refresh();
    });
    connect(m_editor, &TagEditorPane::saveRequested, this, &TagSettingsView::saveDraft);
    connect(m_editor, &TagEditorPane::deleteRequested, this, &TagSettingsView::confirmDeletion);
    connect(m_editor, &TagEditorPane::moveUpRequested, this, [this] { moveSelectedTag(true); });
    connect(m_editor, &TagEditorPane::moveDownRequested, this, [this] { moveSelectedTag(false); });
    m_right->addWidget(m_editor);
    layout->addWidget(m_right, 1);

    connect(&store, &AppStore::tagsChanged, this, [this] {
        // A pane shown before the store had loaded selects the first tag once there are tags.
        if (m_list->count() == 0 && !m_state.isCreating && m_store)
            m_state.selectInitialTagIfNeeded(m_store->tags());
        rebuildList();
        refresh();
    });
    // Calendar changes only need refresh(), which passes the current calendars to the editor.
    connect(&store, &AppStore::calendarsChanged, this, &TagSettingsView::refresh);

    // The first tag is selected and the list built right away, so the pane is filled before it is
    // shown.
    m_state.selectInitialTagIfNeeded(store.tags());
    rebuildList();
    refresh();
}

TagSettingsView::~TagSettingsView() = default;

QMessageBox *TagSettingsView::deleteConfirmation() const
{
    return m_deleteConfirmation;
}

QMessageBox *TagSettingsView::errorAlert() const
{
    return m_errorAlert;
}

void TagSettingsView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Item views may get a smaller application font of their own; the rows use the pane's, also
    // when the pane joins the window after it was built.
    if (m_list && m_store && (event->type() == QEvent::FontChange || event->type() == QEvent::ParentChange)) {
        m_list->setFont(font());
        rebuildList();
        refresh();
    }
}

void TagSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The list is rebuilt only when its font differs, because the rows' heights are measured in
    // that font.
    if (m_list->font() != font()) {
        m_list->setFont(font());
        rebuildList();
    }
    if (!m_store)
        return;
    m_state.selectInitialTagIfNeeded(m_store->tags());
    refresh();
    // Opening the pane with a draft puts focus on the name field.
    if (m_state.draft)
        m_editor->focusName();
}

void TagSettingsView::rebuildList()
{
    if (!m_store)
        return;
    // The guard restores m_updatingList when it goes out of scope, even after clearing emits
    // selection changes.
    const QScopedValueRollback guard(m_updatingList, true);
    m_list->clear();
    for (const Tag &tag : m_store->tags()) {
        auto *item = new QListWidgetItem(m_list);
        item->setData(Qt::UserRole, tag.id.toString(QUuid::WithoutBraces));
        item->setData(Qt::AccessibleTextRole, tag.name);
        QWidget *row = tagRow(tag, m_list);
        // Rows are as wide as the column; a wrapped detail line makes them taller.
        const int height = row->hasHeightForWidth() ? row->heightForWidth(kListColumnWidth) : row->sizeHint().height();
        item->setSizeHint(QSize(kListColumnWidth, std::max(height, row->sizeHint().height())));
        m_list->setItemWidget(item, row);
    }
}

void TagSettingsView::refresh()
{
    if (!m_store)
        return;
    const QList<Tag> &tags = m_store->tags();
    {
        const QScopedValueRollback guard(m_updatingList, true);
        // Selection is matched by id. setCurrentItem with NoUpdate moves the current item without
        // touching the selection just set.
        for (int i = 0; i < m_list->count(); ++i) {
            QListWidgetItem *item = m_list->item(i);
            const bool selected = m_state.selectedTagID
                && QUuid::fromString(item->data(Qt::UserRole).toString()) == *m_state.selectedTagID;
            item->setSelected(selected);
            if (selected)
                m_list->setCurrentItem(item, QItemSelectionModel::NoUpdate);
        }
    }

    // Without a draft the empty page shows texts that depend on whether any tags exist.
    if (!m_state.draft) {
        const TagSettingsState::EmptyState empty = TagSettingsState::emptyState(tags);
        m_emptyTitle->setText(empty.title);
        m_emptyMessage->setText(empty.message);
        m_right->setCurrentWidget(m_empty);
        return;
    }
    // Focus goes to the name only when switching from the empty page, so refreshes during editing
    // leave focus where it is.
    const bool wasEmpty = m_right->currentWidget() != m_editor;
    m_editor->setCalendars(m_store->calendars());
    m_editor->setDraft(*m_state.draft, m_state.isCreating);
    // Names are compared with a rule built for the current locale.
    m_editor->setCanSave(m_state.canSaveDraft(tags, TagNameRule(QLocale())));
    m_editor->setCanMove(m_state.canMoveSelectedTag(true, tags), m_state.canMoveSelectedTag(false, tags));
    m_right->setCurrentWidget(m_editor);
    if (wasEmpty && isVisible())
        m_editor->focusName();
}

void TagSettingsView::select(const std::optional<QUuid> &tagID)
{
    if (!m_store)
        return;
    m_state.select(tagID, m_store->tags());
    refresh();
}

void TagSettingsView::beginCreatingTag()
{
    if (!m_store)
        return;
    m_state.beginCreatingTag(m_makeID(), m_store->tags());
    refresh();
    m_editor->focusName();
}

void TagSettingsView::saveDraft()
{
    // The same check as the editor's save button is repeated, since the request can arrive after
    // the draft has changed.
    if (!m_store || !m_state.canSaveDraft(m_store->tags(), TagNameRule(QLocale())))
        return;
    // The draft is copied before the asynchronous call, because the state may change while it
    // runs; its id is captured for the result.
    const Tag draft = *m_state.draft;
    m_store->clearPersistenceMessage();
    // A draft being created is added; any other draft updates its stored tag.
    QCoro::Task<bool> task = m_state.isCreating ? m_store->addTag(draft) : m_store->updateTag(draft);
    QCoro::connect(std::move(task), this, [this, savedID = draft.id](bool saved) {
        if (!m_store)
            return;
        if (saved) {
            m_state.saveSucceeded(savedID, m_store->tags());
        } else {
            m_state.saveFailed(m_store->lastError());
            presentError();
        }
        refresh();
    });
}

void TagSettingsView::confirmDeletion()
{
    m_state.requestDeletion();
    // Nothing opens without a pending tag, or while a confirmation is already held in
    // m_deleteConfirmation.
    if (!m_state.tagPendingDeletion || m_deleteConfirmation)
        return;
    const QString title = TagSettingsState::deletionTitle(*m_state.tagPendingDeletion);
    QMessageBox *box = PaneMessageBox::make(this, QMessageBox::Warning, title,
                                            QStringLiteral("予定に設定されているこのタグも解除されます。"));
    box->setObjectName(QStringLiteral("tagDeleteConfirmation"));
    QPushButton *remove = box->addButton(QStringLiteral("タグを削除"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("confirmTagDelete"));
    box->addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
    // Any way of closing other than the delete button, Escape included, cancels the deletion.
    connect(box, &QMessageBox::finished, this, [this, box, remove] {
        if (box->clickedButton() == remove)
            deletePendingTag();
        else
            m_state.cancelDeletion();
    });
    m_deleteConfirmation = box;
    box->open();
}

void TagSettingsView::deletePendingTag()
{
    if (!m_store || !m_state.tagPendingDeletion)
        return;
    // The alert must not show a message an earlier operation left behind.
    m_store->clearPersistenceMessage();
    // The id is read now, so the request targets the tag confirmed in the dialog.
    QCoro::connect(m_store->deleteTag(m_state.tagPendingDeletion->id), this, [this](bool deleted) {
        if (!m_store)
            return;
        if (deleted) {
            m_state.deleteSucceeded(m_store->tags());
        } else {
            m_state.deleteFailed(m_store->lastError());
            presentError();
        }
        refresh();
    });
}

void TagSettingsView::moveSelectedTag(bool up)
{
    if (!m_store)
        return;
    const auto arguments = m_state.moveArguments(up, m_store->tags());
    if (!arguments)
        return;
    // The result is ignored: in either case the draft is reloaded from the store, dropping unsaved
    // edits.
    QCoro::connect(m_store->moveTags(arguments->first, arguments->second), this, [this](bool) {
        if (!m_store)
            return;
        m_state.moveFinished(m_store->tags());
        refresh();
    });
}

void TagSettingsView::presentError()
{
    if (!m_state.saveError)
        return;
    // A previous alert is closed, so only the latest error is shown.
    if (m_errorAlert)
        m_errorAlert->close();
    // An empty store message is replaced by a generic retry text.
    QMessageBox *box = PaneMessageBox::make(
        this, QMessageBox::Warning, QStringLiteral("保存できませんでした"),
        m_state.saveError->isEmpty() ? QStringLiteral("もう一度お試しください") : *m_state.saveError);
    box->setObjectName(QStringLiteral("tagErrorAlert"));
    box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    // Closing the alert clears the error, so presentError shows nothing until a new failure sets
    // one.
    connect(box, &QMessageBox::finished, this, [this] { m_state.saveError.reset(); });
    m_errorAlert = box;
    box->open();
}
