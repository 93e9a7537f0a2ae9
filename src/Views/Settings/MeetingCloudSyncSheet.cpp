/*
 * Shows the meeting sync sheet over the settings pane: account, failure sentence, sync and folder
 * buttons, the conflict list and the import of data made before sign-in. Each changed() from the
 * model runs refresh(), which re-reads the model, enables controls by busy() and canSync(),
 * rebuilds the conflict rows only when their keys change and resizes the sheet to its content at a
 * fixed width. Importing takes three steps in order: count() must succeed, then a confirmation box
 * opens, and only its import button calls importLegacy(). Conflict buttons and the confirmation go
 * back to the model by key or by call, never by holding widgets of their own.
 */
#include "Views/Settings/MeetingCloudSyncSheet.h"

#include "Views/Parts/MeetingStyle.h"
#include "Views/Parts/PaneStyle.h"
#include "Views/Parts/SheetParts.h"
#include "Views/Parts/ShellStyle.h"
#include "Views/Settings/MeetingCloudSyncSettingsModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A plain label in the headline font, used for both section titles.
QLabel *headline(const QString &text, QWidget *parent)
{
    QLabel *label = SheetParts::plainText(text, parent);
    label->setFont(ShellStyle::headline(label->font()));
    return label;
}

} // namespace

MeetingCloudSyncSheet::MeetingCloudSyncSheet(MeetingCloudSyncSettingsModel &model, QWidget *parent)
    : QDialog(parent)
    , m_model(&model)
{
    setObjectName(QStringLiteral("meetingCloudSyncSheet"));
    ShellStyle::adoptWindowLook(this, parent);
    setWindowTitle(QStringLiteral("会議データの同期"));
    setWindowModality(Qt::WindowModal);
    // The same kWidth is later used to measure the height of the wrapped texts.
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto *header = new QHBoxLayout;
    QLabel *title = SheetParts::plainText(QStringLiteral("会議データの同期"), this);
    title->setFont(ShellStyle::title2(title->font()));
    header->addWidget(title, 1, Qt::AlignVCenter);
    QPushButton *close = SheetParts::button(QStringLiteral("閉じる"), "closeButton", this);
    header->addWidget(close, 0, Qt::AlignVCenter);
    column->addLayout(header);

    m_account = SheetParts::plainText(QString(), this, true);
    m_account->setObjectName(QStringLiteral("accountLabel"));
    column->addWidget(m_account);
    column->addWidget(SheetParts::plainText(
        QStringLiteral("会議ノートとガイドをこのアカウントだけに同期します。録音中は同期を待機します。"), this));

    m_failure = SheetParts::plainText(QString(), this, true);
    m_failure->setObjectName(QStringLiteral("failureLabel"));
    SheetParts::setTextColor(m_failure, ShellStyle::orange());
    column->addWidget(m_failure);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_syncNow = SheetParts::button(QString(), "syncNowButton", this);
    m_folder = SheetParts::button(QStringLiteral("保存フォルダ"), "folderButton", this);
    buttons->addWidget(m_syncNow);
    buttons->addWidget(m_folder);
    buttons->addStretch(1);
    column->addLayout(buttons);

    // The conflicts, only while there are some.
    m_conflictSection = new QWidget(this);
    m_conflictSection->setObjectName(QStringLiteral("conflictSection"));
    auto *conflicts = new QVBoxLayout(m_conflictSection);
    conflicts->setContentsMargins(0, 0, 0, 0);
    conflicts->setSpacing(8);
    conflicts->addWidget(headline(QStringLiteral("両方で変更されたデータ"), m_conflictSection));
    conflicts->addWidget(MeetingStyle::secondaryCaption(
        QStringLiteral("競合は自動で上書きしません。クラウド版を選ぶ場合も、このMacの内容をconflictsフォルダに残します。"),
        m_conflictSection));
    m_conflictScroll = new QScrollArea(m_conflictSection);
    m_conflictScroll->setObjectName(QStringLiteral("conflictList"));
    m_conflictScroll->setWidgetResizable(true);
    m_conflictScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_conflictScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *list = new QWidget(m_conflictScroll);
    m_conflictRows = new QVBoxLayout(list);
    m_conflictRows->setContentsMargins(8, 0, 8, 0);
    m_conflictRows->setSpacing(0);
    // The stretch stays last; rebuilt rows are inserted before it and removal stops when only it
    // is left.
    m_conflictRows->addStretch(1);
    m_conflictScroll->setWidget(list);
    conflicts->addWidget(m_conflictScroll);
    column->addWidget(m_conflictSection);

    column->addWidget(PaneStyle::divider(this));
    column->addWidget(headline(QStringLiteral("ログイン前の会議データ"), this));
    column->addWidget(MeetingStyle::secondaryCaption(
        QStringLiteral("元のデータを残したまま、このアカウントにコピーします。同じIDの既存データは上書きしません。"), this));
    m_count = SheetParts::button(QStringLiteral("取り込む件数を確認…"), "countButton", this);
    column->addWidget(m_count, 0, Qt::AlignLeft);

    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Sync and folder call the model directly; counting goes through the sheet because its result
    // decides whether to ask for confirmation.
    connect(m_syncNow, &QPushButton::clicked, &model, &MeetingCloudSyncSettingsModel::syncNow);
    connect(m_folder, &QPushButton::clicked, &model, &MeetingCloudSyncSettingsModel::openFolder);
    connect(m_count, &QPushButton::clicked, this, &MeetingCloudSyncSheet::countForImport);
    connect(&model, &MeetingCloudSyncSettingsModel::changed, this, &MeetingCloudSyncSheet::refresh);
    // The first refresh sets texts, enabled states, conflicts and height before any change
    // arrives.
    refresh();
}

MeetingCloudSyncSheet::~MeetingCloudSyncSheet() = default;

QMessageBox *MeetingCloudSyncSheet::confirmation() const
{
    return m_confirmation;
}

void MeetingCloudSyncSheet::refresh()
{
    if (!m_model)
        return;
    m_account->setText(QStringLiteral("保存先: ") + m_model->account());
    const std::optional<QString> failure = m_model->failure();
    m_failure->setText(failure.value_or(QString()));
    // Hidden when there is no failure, so the label takes no height.
    m_failure->setVisible(failure.has_value());
    m_syncNow->setText(m_model->syncTitle());
    m_syncNow->setEnabled(m_model->canSync());
    // Counting needs only that nothing is busy, while syncing also needs a session that keeps
    // documents.
    m_count->setEnabled(!m_model->busy());
    rebuildConflicts();
    // Disabling the rows while busy matches the model, which ignores resolutions in that state
    // anyway.
    m_conflictScroll->widget()->setEnabled(!m_model->busy());
    // Fixed width; as tall as the wrapped texts and the shown parts need.
    QLayout *column = layout();
    // Wrapped labels make the height depend on width, so the layout is asked for its height at
    // kWidth when it can answer.
    setFixedHeight(column->hasHeightForWidth() ? column->heightForWidth(kWidth) : column->sizeHint().height());
}

void MeetingCloudSyncSheet::rebuildConflicts()
{
    const QList<MeetingCloudSyncSettingsModel::ConflictRow> rows = m_model->conflicts();
    // Visibility is set on every refresh, even when the rows themselves stay as they are.
    m_conflictSection->setVisible(!rows.isEmpty());
    QList<QString> keys;
    for (const auto &row : rows)
        keys.append(row.key);
    // Only the keys are compared, so a refresh with the same conflicts keeps the existing widgets
    // and their buttons.
    if (keys == m_shownConflicts)
        return;
    m_shownConflicts = keys;
    // Every row but the trailing stretch; one of them may hold the button that led here.
    while (m_conflictRows->count() > 1) {
        QLayoutItem *item = m_conflictRows->takeAt(0);
        if (QWidget *widget = item->widget()) {
            widget->hide();
            // The clicked button may still be inside its own signal, so the row is hidden now and
            // deleted later.
            widget->deleteLater();
        }
        // Deleting the layout item frees only the item; the widget goes by deleteLater.
        delete item;
    }
    QWidget *list = m_conflictScroll->widget();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const auto &row = rows[i];
        auto *widget = new QWidget(list);
        widget->setObjectName(QStringLiteral("conflictRow"));
        auto *layout = new QVBoxLayout(widget);
        layout->setContentsMargins(0, 6, 0, 6);
        layout->setSpacing(6);
        QLabel *title = SheetParts::plainText(row.title, widget, true);
        title->setObjectName(QStringLiteral("conflictTitle"));
        title->setFont(ShellStyle::caption(title->font()));
        layout->addWidget(title);
        auto *choices = new QHBoxLayout;
        choices->setSpacing(8);
        QPushButton *keepLocal = SheetParts::button(QStringLiteral("このMacの内容を使う"), "keepLocalButton", widget);
        QPushButton *keepCloud = SheetParts::button(QStringLiteral("クラウドの内容を使う"), "keepCloudButton", widget);
        choices->addWidget(keepLocal);
        choices->addWidget(keepCloud);
        choices->addStretch(1);
        layout->addLayout(choices);
        const QString key = row.key;
        // The key is copied into each lambda, so a click still names its conflict after the row
        // list changes.
        connect(keepLocal, &QPushButton::clicked, this, [this, key] {
            if (m_model)
                m_model->resolve(key, true);
        });
        connect(keepCloud, &QPushButton::clicked, this, [this, key] {
            if (m_model)
                m_model->resolve(key, false);
        });
        // Inserting at index i keeps the model's order, ahead of the trailing stretch.
        m_conflictRows->insertWidget(static_cast<int>(i), widget);
        // A row added while the sheet shows would appear only later and be left out of the
        // height measured below.
        widget->show();
    }
    // As tall as its rows, up to four of them; more scroll.
    list->adjustSize();
    // The frame counts on both sides; rows 180 high with a 1-pixel frame need 182, capped at
    // kListHeight so further rows scroll.
    const int rowsHeight = list->sizeHint().height() + 2 * m_conflictScroll->frameWidth();
    m_conflictScroll->setFixedHeight(std::min(rowsHeight, kListHeight));
}

void MeetingCloudSyncSheet::countForImport()
{
    if (!m_model)
        return;
    const QPointer<MeetingCloudSyncSheet> self(this);
    // The count may finish after the sheet has closed; the guard and the ready flag together
    // decide whether the question is asked.
    QCoro::connect(m_model->count(), this, [self](bool ready) {
        if (self && ready)
            self->confirmImport();
    });
}

void MeetingCloudSyncSheet::confirmImport()
{
    // While a box is held in m_confirmation no second one is opened.
    if (!m_model || m_confirmation)
        return;
    auto *box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("importConfirmation"));
    ShellStyle::adoptWindowLook(box, this);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Question);
    box->setTextFormat(Qt::PlainText);
    // The question names the account, which came from the cloud: plain text only.
    box->setWindowTitle(m_model->importQuestion());
    box->setText(m_model->importQuestion());
    QPushButton *copy = box->addButton(QStringLiteral("このアカウントに取り込む"), QMessageBox::AcceptRole);
    copy->setObjectName(QStringLiteral("importButton"));
    // Cancel is the default, so pressing Return does not start a copy.
    box->setDefaultButton(box->addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole));
    connect(box, &QMessageBox::finished, box, &QObject::deleteLater);
    // Only the import button starts the copy; Cancel or closing the box just finishes and deletes
    // it.
    connect(copy, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->importLegacy();
    });
    m_confirmation = box;
    box->open();
}
