#pragma once

#include "Stores/MeetingCaptureState.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

struct MeetingPageState;
struct MeetingRecord;

// What the capture bar at the foot of the window shows while live transcription is not idle.
// Pure.
struct MeetingCaptureBarModel {
    QString statusText;
    QString title;
    // "会議に戻る": hidden only while the meetings page shows the captured record.
    bool showsReturn = true;
    bool pauseEnabled = true;

    static MeetingCaptureBarModel make(const QList<MeetingRecord> &records, const MeetingPageState &state);
    static QString statusFor(MeetingCaptureState state);
    // The captured record's title as stored, "無題の会議" when blank, "会議" without a record.
    static QString titleFor(const QList<MeetingRecord> &records, const std::optional<QUuid> &activeID);

    // One level meter: the 48-point gauge with a bar never narrower than 2 points.
    struct Meter {
        static constexpr double kWidth = 48;
        static constexpr double kHeight = 4;
        double barWidth = 2;
        bool hasSound = false;
        QString accessibleValue;
        QString toolTip;
    };
    static Meter meter(const QString &label, float level);
};
