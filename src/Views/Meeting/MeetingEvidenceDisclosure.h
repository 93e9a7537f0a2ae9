#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

class QToolButton;

// A collapsed "根拠の発言" group: a toggle and, when open, one selectable caption line per
// utterance ("<time>  <text>").
class MeetingEvidenceDisclosure final : public QWidget {
    Q_OBJECT

public:
    // Lines of (time, text).
    MeetingEvidenceDisclosure(const QList<QPair<QString, QString>> &lines, QWidget *parent = nullptr);

    bool isExpanded() const;
    void setExpanded(bool expanded);
    QToolButton *toggle() const { return m_toggle; }

private:
    QToolButton *m_toggle = nullptr;
    QWidget *m_content = nullptr;
};
