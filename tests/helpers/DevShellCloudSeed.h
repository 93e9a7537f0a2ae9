#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>

// AI schedules and runs for the fake cloud, to look at the strip, the detail and the editor: a
// daily 10:30 in New York that started before its fall-back change on 1 November 2026, a daily
// 08:00 in Tokyo with completed, failed and missed runs on the days before `now`, and a paused
// weekly report.
namespace DevShellCloudSeed {

struct Cloud {
    QList<QByteArray> schedules;
    QList<QByteArray> runs;
};

Cloud aiSchedules(const QDateTime &now);

} // namespace DevShellCloudSeed
