#pragma once

#include "Support/SorvelError.h"

// The answer of a minutes or chat job broke one of the rules it is checked against (a limit, or a
// source that names nothing sent with the request). Callers show their own sentence.
class MeetingAnswerValidationError : public SorvelError {
public:
    QString localizedDescription() const override { return QStringLiteral("回答の形式を確認できませんでした。"); }
};
