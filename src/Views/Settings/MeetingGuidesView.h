#pragma once

#include "Models/MeetingGuide.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class MeetingGuideEditor;
class MeetingGuideStore;
class MeetingSupportController;
class QLabel;
class QMessageBox;
class QPushButton;
class QVBoxLayout;

// The settings pane of the meeting guide library: create, edit, duplicate and delete guides, and
// the store's load and save failures with a way to read the file again. Editing happens in the
// guide editor sheet. Meetings keep their own copy of the guide chosen for them, which the footer
// says.
class MeetingGuidesView final : public QWidget {
    Q_OBJECT

public:
    MeetingGuidesView(MeetingGuideStore &store, MeetingSupportController &assistant, QWidget *parent = nullptr);
    ~MeetingGuidesView() override;

    // The guide open in the editor, and the guide awaiting delete confirmation.
    const std::optional<MeetingGuide> &editing() const { return m_editing; }
    const std::optional<MeetingGuide> &deleting() const { return m_deleting; }
    MeetingGuideEditor *editor() const;
    QMessageBox *deleteConfirmation() const;

    void createGuide();
    void edit(const MeetingGuide &guide);
    void duplicate(const MeetingGuide &guide);
    void askToDelete(const MeetingGuide &guide);

private:
    void refresh();
    void rebuildRows();
    QWidget *row(const MeetingGuide &guide, QWidget *parent);
    void openEditor(const MeetingGuide &guide);

    QPointer<MeetingGuideStore> m_store;
    QPointer<MeetingSupportController> m_assistant;
    QPushButton *m_newButton = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_reloadButton = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    std::optional<MeetingGuide> m_editing;
    std::optional<MeetingGuide> m_deleting;
    QPointer<MeetingGuideEditor> m_editor;
    QPointer<QMessageBox> m_deleteConfirmation;
};
