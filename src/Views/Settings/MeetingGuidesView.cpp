/*
 * Shows the guide library as a list that is rebuilt from the store and opens one editor or one
 * delete confirmation at a time. The constructor lays out a header with the create button, an
 * error row with a reload button, the scrolling list and a footer. It connects the store so that
 * guide changes rebuild the rows and error or load changes call refresh. Each row's edit,
 * duplicate and delete controls keep their own copy of the guide. Edit, duplicate and create all
 * go through openEditor. The view records the guide being edited or deleted until its dialog
 * finishes.
 */
#include "Views/Settings/MeetingGuidesView.h"

#include "Stores/MeetingGuideStore.h"
#include "Stores/MeetingSupportController.h"
#include "Views/Parts/MeetingStyle.h"
#include "Views/Parts/OutsideTextLabel.h"
#include "Views/Parts/SheetParts.h"
#include "Views/Parts/ShellStyle.h"
#include "Views/Parts/SymbolIcon.h"
#include "Views/Settings/MeetingGuideEditor.h"
#include "Views/Settings/MeetingGuideListModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

MeetingGuidesView::MeetingGuidesView(MeetingGuideStore &store, MeetingSupportController &assistant, QWidget *parent)
    : QWidget(parent)
    , m_store(&store)
    , m_assistant(&assistant)
{
    setObjectName(QStringLiteral("meetingGuides"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(28, 28, 28, 28);
    outer->setSpacing(20);

    auto *header = new QHBoxLayout;
    header->addWidget(MeetingStyle::secondaryLabel(QStringLiteral("会議の目的と、AIに見てほしい観点を用意します。"), this), 1);
    m_newButton = new QPushButton(SymbolIcon::make(QStringLiteral("plus")), QStringLiteral("新しいガイド"), this);
    m_newButton->setObjectName(QStringLiteral("newGuide"));
    connect(m_newButton, &QPushButton::clicked, this, &MeetingGuidesView::createGuide);
    header->addWidget(m_newButton);
    outer->addLayout(header);

    auto *errorRow = new QHBoxLayout;
    m_error = SheetParts::plainText(QString(), this);
    m_error->setObjectName(QStringLiteral("guideStoreError"));
    SheetParts::setTextColor(m_error, ShellStyle::orange());
    errorRow->addWidget(m_error, 1);
    m_reloadButton = new QPushButton(QStringLiteral("再読み込み"), this);
    m_reloadButton->setObjectName(QStringLiteral("reloadGuides"));
    // m_store is a QPointer, so a click after the store is gone does nothing.
    connect(m_reloadButton, &QPushButton::clicked, this, [this] {
        if (m_store)
            m_store->reload();
    });
    errorRow->addWidget(m_reloadButton);
    outer->addLayout(errorRow);

    auto *area = new QScrollArea(this);
    area->setObjectName(QStringLiteral("guideList"));
    // A resizable widget takes the viewport's width. With the horizontal bar off, rows are laid
    // out to the visible width and are never scrolled sideways.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget(area);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    area->setWidget(m_list);
    outer->addWidget(area, 1);

    QLabel *footer = MeetingStyle::secondaryLabel(
        QStringLiteral("会議で使ったガイドは会議ごとに保存されます。ここで編集・削除しても過去の会議は変わりません。"), this);
    footer->setFont(ShellStyle::caption(footer->font()));
    outer->addWidget(footer);

    // Guide changes need new rows, while error and load changes only touch the header and error
    // row, so the two go to different slots.
    connect(&store, &MeetingGuideStore::guidesChanged, this, &MeetingGuidesView::rebuildRows);
    connect(&store, &MeetingGuideStore::errorMessageChanged, this, &MeetingGuidesView::refresh);
    connect(&store, &MeetingGuideStore::isLoadedChanged, this, &MeetingGuidesView::refresh);
    // Both are called once here because the signals fire only on later changes, and the list would
    // otherwise start empty.
    refresh();
    rebuildRows();
}

MeetingGuidesView::~MeetingGuidesView() = default;

MeetingGuideEditor *MeetingGuidesView::editor() const
{
    return m_editor;
}

QMessageBox *MeetingGuidesView::deleteConfirmation() const
{
    return m_deleteConfirmation;
}

void MeetingGuidesView::refresh()
{
    if (!m_store)
        return;
    // The model turns the store's current state into the header's flags, so this method only
    // copies them onto the widgets.
    const MeetingGuideListModel model = MeetingGuideListModel::of(*m_store);
    m_newButton->setEnabled(model.canCreate);
    m_error->setText(model.error.value_or(QString()));
    // The label is hidden when there is no error. Its text is then an empty string rather than
    // stale text.
    m_error->setVisible(bool(model.error));
    m_reloadButton->setVisible(model.offersReload);
}

void MeetingGuidesView::rebuildRows()
{
    if (!m_store)
        return;
    // Every row is thrown away and rebuilt, so widgets never need to be matched to guides. With no
    // guides, only the stretch below is left.
    MeetingStyle::clearLayout(m_listLayout);
    for (const MeetingGuide &guide : m_store->guides()) {
        // Each guide gets a row followed by a divider, so the last row has one too.
        m_listLayout->addWidget(row(guide, m_list));
        m_listLayout->addWidget(MeetingStyle::divider(Qt::Horizontal, m_list));
    }
    // The stretch keeps a short list at the top of the scroll area.
    m_listLayout->addStretch(1);
}

// Builds one row that holds the guide's icon, its name, up to two lines of instructions, an edit
// button and a "more" menu. Every action captures the guide by value, because the reference passed
// in may not outlive the row and the action should use the guide as the row was built.
QWidget *MeetingGuidesView::row(const MeetingGuide &guide, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("guideRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 10, 0, 10);
    layout->setSpacing(16);

    auto *symbol = new QLabel(row);
    // The icon is tinted with the view's secondary text colour and drawn at 18×18.
    symbol->setPixmap(SymbolIcon::make(QStringLiteral("book.closed"), ShellStyle::secondaryText(palette())).pixmap(18, 18));
    layout->addWidget(symbol, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    QLabel *name = SheetParts::plainText(guide.name, row);
    name->setObjectName(QStringLiteral("guideName"));
    name->setFont(ShellStyle::headline(name->font()));
    texts->addWidget(name);
    // At most two whole lines of the instructions, the second ending in "…" when more is left.
    auto *instructions = new OutsideTextLabel(2, row);
    instructions->setObjectName(QStringLiteral("guideInstructions"));
    instructions->setFullText(guide.instructions);
    SheetParts::setTextColor(instructions, ShellStyle::secondaryText(instructions->palette()));
    // With an Ignored horizontal policy, the label's own width hint is not used. It takes whatever
    // width the layout gives it, so a long text cannot widen the row past the viewport.
    QSizePolicy policy = instructions->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    instructions->setSizePolicy(policy);
    texts->addWidget(instructions);
    layout->addLayout(texts, 1);

    auto *edit = new QPushButton(QStringLiteral("編集"), row);
    edit->setObjectName(QStringLiteral("editGuide"));
    connect(edit, &QPushButton::clicked, this, [this, guide] { this->edit(guide); });
    layout->addWidget(edit, 0, Qt::AlignVCenter);

    auto *more = new QToolButton(row);
    more->setObjectName(QStringLiteral("guideActions"));
    more->setIcon(SymbolIcon::make(QStringLiteral("ellipsis")));
    more->setAutoRaise(true);
    // InstantPopup opens the menu on the first click instead of needing a press-and-hold.
    more->setPopupMode(QToolButton::InstantPopup);
    // This removes the menu arrow that the popup mode would draw next to the ellipsis icon.
    more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    more->setAccessibleName(MeetingGuideListModel::menuName(guide));
    auto *menu = new QMenu(more);
    QAction *copy = menu->addAction(QStringLiteral("複製"));
    connect(copy, &QAction::triggered, this, [this, guide] { duplicate(guide); });
    QAction *remove = menu->addAction(QStringLiteral("削除"));
    connect(remove, &QAction::triggered, this, [this, guide] { askToDelete(guide); });
    more->setMenu(menu);
    layout->addWidget(more, 0, Qt::AlignVCenter);
    return row;
}

// The isLoaded check also stops a direct call before the store has loaded, not only a click on the
// button.
void MeetingGuidesView::createGuide()
{
    if (m_store && m_store->isLoaded())
        openEditor(MeetingGuideListModel::newGuide());
}

void MeetingGuidesView::edit(const MeetingGuide &guide)
{
    openEditor(guide);
}

void MeetingGuidesView::duplicate(const MeetingGuide &guide)
{
    openEditor(MeetingGuideListModel::duplicate(guide));
}

// A second request is ignored while an editor is open. m_editor is a QPointer and becomes null
// once the dialog is deleted, and WA_DeleteOnClose makes that happen on close. After that, another
// editor can open.
void MeetingGuidesView::openEditor(const MeetingGuide &guide)
{
    if (!m_store || !m_assistant || m_editor)
        return;
    // m_editing is set before the dialog opens, so editing() already reports the guide while the
    // dialog is shown. It is cleared when the dialog finishes, whatever the result.
    m_editing = guide;
    m_editor = new MeetingGuideEditor(*m_store, *m_assistant, guide, this);
    m_editor->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_editor, &QDialog::finished, this, [this] { m_editing.reset(); });
    // open() shows the dialog window-modally and returns at once, so this method does not wait for
    // the edit.
    m_editor->open();
}

void MeetingGuidesView::askToDelete(const MeetingGuide &guide)
{
    // Only one confirmation exists at a time, guarded like the editor through a QPointer.
    if (m_deleteConfirmation)
        return;
    m_deleting = guide;
    QMessageBox *confirm = MeetingStyle::confirm(this, QStringLiteral("deleteGuideConfirmation"), QStringLiteral("会議ガイド"),
                                                 QStringLiteral("この会議ガイドを削除しますか？"), QStringLiteral("削除"), [this] {
                                                     // The accept action reads m_deleting when it runs,
                                                     // not when it is built, and deletes by id only. If
                                                     // the store is gone by then, nothing is deleted.
                                                     if (m_deleting && m_store)
                                                         m_store->delete_(m_deleting->id);
                                                 });
    // m_deleting is cleared however the dialog ends, so deleting() is empty once it closes.
    connect(confirm, &QDialog::finished, this, [this] { m_deleting.reset(); });
    m_deleteConfirmation = confirm;
}
