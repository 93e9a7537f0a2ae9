#pragma once

#include <QDialog>

class MeetingGuideEditorModel;
class QLabel;
class QPushButton;

// The side-by-side review of the AI's proposed guide: the draft's name and instructions next to
// the proposal's. "本文に反映" applies it only while the draft still matches what the proposal
// was based on; otherwise an orange line says why.
class MeetingGuideProposalReview final : public QDialog {
    Q_OBJECT

public:
    explicit MeetingGuideProposalReview(MeetingGuideEditorModel &model, QWidget *parent = nullptr);
    ~MeetingGuideProposalReview() override;

    static QString staleText();

private:
    void refresh();

    MeetingGuideEditorModel &m_model;
    QLabel *m_stale = nullptr;
    QPushButton *m_applyButton = nullptr;
};
