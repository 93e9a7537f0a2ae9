#pragma once

#include "Views/Settings/TagSettingsState.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class AppStore;
class QLabel;
class QListWidget;
class QMessageBox;
class QPushButton;
class QStackedWidget;
class TagEditorPane;

// The tags shared by all accounts: the list of stored tags on the left and, on the right, the
// editor of one tag's working copy (or an empty state). Stored data changes only through the
// store's tag operations; the pane reports their failures in an alert.
class TagSettingsView final : public QWidget {
    Q_OBJECT

public:
    explicit TagSettingsView(AppStore &store, QWidget *parent = nullptr,
                             std::function<QUuid()> makeID = &QUuid::createUuid);
    ~TagSettingsView() override;

    const TagSettingsState &state() const { return m_state; }

    // For tests.
    QListWidget *list() const { return m_list; }
    QPushButton *createButton() const { return m_create; }
    TagEditorPane *editor() const { return m_editor; }
    QWidget *emptyState() const { return m_empty; }
    QLabel *emptyTitle() const { return m_emptyTitle; }
    QLabel *emptyMessage() const { return m_emptyMessage; }
    QMessageBox *deleteConfirmation() const;
    QMessageBox *errorAlert() const;

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuildList();
    void refresh();
    void select(const std::optional<QUuid> &tagID);
    void beginCreatingTag();
    void saveDraft();
    void confirmDeletion();
    void deletePendingTag();
    void moveSelectedTag(bool up);
    void presentError();

    QPointer<AppStore> m_store;
    std::function<QUuid()> m_makeID;
    TagSettingsState m_state;
    bool m_updatingList = false;

    QListWidget *m_list = nullptr;
    QPushButton *m_create = nullptr;
    QStackedWidget *m_right = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_emptyTitle = nullptr;
    QLabel *m_emptyMessage = nullptr;
    TagEditorPane *m_editor = nullptr;
    QPointer<QMessageBox> m_deleteConfirmation;
    QPointer<QMessageBox> m_errorAlert;
};
