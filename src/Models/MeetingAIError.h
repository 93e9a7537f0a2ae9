#pragma once

#include "Support/SorvelError.h"

#include <QString>

// A failure of the meeting AI assistance that the user is meant to read: one Japanese sentence.
class MeetingAIError : public SorvelError {
public:
    explicit MeetingAIError(QString message) : m_message(std::move(message)) {}

    const QString &message() const { return m_message; }
    QString localizedDescription() const override { return m_message; }

    // The sentences of the assistance, kept in one place.
    static QString signInText();            // no cloud client
    static QString unavailableText();       // no session, or meeting AI not offered
    static QString titleText();             // an unusable title answer
    static QString guideTooLongText();      // a guide request over its limits
    static QString proposalTooLongText();   // a guide proposal over its limits
    static QString notesTooLongText();      // notes over the support limit
    static QString segmentTooLongText();    // one unanalysed utterance over the support limit
    static QString guideChangedText();      // a support answer for another guide or meeting
    static QString reportRejectedText();    // a support answer that breaks a limit or a reference

private:
    QString m_message;
};
