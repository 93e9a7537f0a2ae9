#pragma once

#include "Stores/EventEditorState.h"
#include "Stores/SceneStateTypes.h"
#include "Views/EventSheets/CalendarViewContext.h"
#include "Views/EventSheets/EventEditorModel.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>
#include <stop_token>

class AppStore;
class EventEditorForm;
class EventEditorInspector;
class QLabel;
class QMessageBox;
class QPushButton;
class SceneState;

// The sheet in which the user creates an event or task, or edits an event group: the form on the
// left, the destinations, availability and busy-block preview on the right, and a footer with the
// first reason the draft cannot be saved and the save button. It starts from its presentation's
// draft and keeps its own working state until it closes; saving goes through the store.
//
// The save button is disabled as soon as it is pressed; a save that finishes after its sheet was
// closed touches nothing. Availability is checked again after every change of the draft; only the
// newest check's answer is shown.
class EventEditorView final : public QDialog {
    Q_OBJECT

public:
    // The text fields of the form.
    enum class FocusedField { title, guest, location, notes };

    EventEditorView(AppStore &store, SceneState &sceneState, EditorPresentation presentation,
        CalendarViewContext context = CalendarViewContext::system(), QWidget *parent = nullptr);
    ~EventEditorView() override;

    const EditorPresentation &presentation() const { return m_presentation; }
    const EventEditorState &state() const { return m_state; }
    const EventDraft &draft() const { return m_state.draft; }
    AppStore *store() const;
    CalendarContext calendar() const { return m_context.calendar(); }
    bool isSaving() const { return m_isSaving; }
    const std::optional<QString> &saveError() const { return m_saveError; }
    // The text of the guest entry field.
    QString &guestEntry() { return m_guestEntry; }

    // Changes the draft and shows the consequences (footer, meeting link, availability).
    void updateDraft(const std::function<void(EventDraft &)> &change);
    std::optional<QString> validationMessage() const;

    // Cancel: clears the pending draft, then the presentation (the shell closes the sheet).
    void cancel();
    // Save: nothing while a sentence explains why not or a save runs.
    void save();

    EventEditorForm *form() const { return m_form; }
    EventEditorInspector *inspector() const { return m_inspector; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *footerLabel() const { return m_footer; }
    QLabel *titleLabel() const { return m_title; }
    QMessageBox *saveErrorAlert() const;

    void reject() override;
    // The shell takes the sheet away: it hides and goes, and a save still running touches nothing.
    void retire();
    bool isRetired() const { return m_isRetired; }

signals:
    // A new availability answer is shown.
    void availabilityChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refreshFooter();
    void restartAvailability();
    void showSaveError(QString message);
    static QCoro::Task<void> runAvailability(QPointer<EventEditorView> view, QPointer<AppStore> store,
        EventDraft draft, CalendarContext calendar, quint64 generation, std::stop_token stop);
    static QCoro::Task<void> runSave(QPointer<EventEditorView> view, QPointer<AppStore> store,
        QPointer<SceneState> sceneState, EventDraft draft, std::optional<QUuid> editingEventID);

    QPointer<AppStore> m_store;
    QPointer<SceneState> m_sceneState;
    EditorPresentation m_presentation;
    CalendarViewContext m_context;
    EventEditorState m_state;
    QString m_guestEntry;
    bool m_isSaving = false;
    bool m_isRetired = false;
    std::optional<QString> m_saveError;
    bool m_canCreateMeet = false;

    std::optional<EventEditorModel::AvailabilityRequest> m_availabilityRequest;
    quint64 m_availabilityGeneration = 0;
    std::stop_source m_availabilityStop;

    QLabel *m_title = nullptr;
    QPushButton *m_cancel = nullptr;
    EventEditorForm *m_form = nullptr;
    EventEditorInspector *m_inspector = nullptr;
    QLabel *m_footerIcon = nullptr;
    QLabel *m_footer = nullptr;
    QPushButton *m_save = nullptr;
    QPointer<QMessageBox> m_saveErrorAlert;
};
