#pragma once

#include "Support/SorvelError.h"

// A meeting-note job request over one of the cloud's size limits; nothing was sent. The meeting
// controller tells this apart from every other failure and shows its own sentence.
class MeetingNotesTooLargeError : public SorvelError {
public:
    QString localizedDescription() const override { return QStringLiteral("送信するデータが大きすぎます。"); }
};
