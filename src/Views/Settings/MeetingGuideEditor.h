#pragma once

#include <QDialog>

class MeetingGuideEditorModel;
class MeetingGuideStore;
class MeetingSupportController;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
struct MeetingGuide;

// The sheet in which the user writes one meeting guide, alone or with the AI: the consultation
// chat on the left, the guide on the right. It closes only through its own buttons (the window's
// close and Escape act like "閉じる"): after a save, or, when something would be lost, after the
// user confirms the discard. Closing cancels a running consultation.
class MeetingGuideEditor final : public QDialog {
    Q_OBJECT

public:
    MeetingGuideEditor(MeetingGuideStore &store, MeetingSupportController &assistant, const MeetingGuide &original,
                       QWidget *parent = nullptr);
    ~MeetingGuideEditor() override;

    MeetingGuideEditorModel &model() const { return *m_model; }

    // "閉じる": closes at once when nothing would be lost, else asks first.
    void requestClose();
    // "保存": closes after a successful save.
    void save();
    // Opens the side-by-side review of the AI's proposal.
    void showReview();

    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void refresh();
    void rebuildConversation();
    void finish();

    MeetingGuideEditorModel *m_model = nullptr;
    QPushButton *m_saveButton = nullptr;
    QScrollArea *m_conversationArea = nullptr;
    QWidget *m_conversation = nullptr;
    QVBoxLayout *m_conversationLayout = nullptr;
    QLabel *m_unavailable = nullptr;
    QPlainTextEdit *m_input = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_thinking = nullptr;
    QPushButton *m_sendButton = nullptr;
    QLineEdit *m_name = nullptr;
    QPlainTextEdit *m_instructions = nullptr;
    QLabel *m_counter = nullptr;
    QPushButton *m_reviewButton = nullptr;
    QLabel *m_error = nullptr;
    qsizetype m_shownMessages = -1;
    bool m_finished = false;
};
