#pragma once

#include "Models/AppSnapshot.h"
#include "Models/MeetingRecord.h"

#include <QDateTime>
#include <QString>

#include <cstdint>

class QCommandLineParser;
class VevuraDezozerod;

// The devshell's meeting notes: seeded notes of past linked events (--meetings), and the meetings
// page opened with the newest note selected, as the sidebar opens it.
namespace DevShellMeetings {

void addOptions(QCommandLineParser &parser);
// Writes the seeded notes into the workspace's meetings folder when it holds none.
void seed(const QCommandLineParser &parser, const QString &meetingsFolder, const AppSnapshot &calendar,
          uint32_t seed, const QDateTime &now);
// Runs what the options ask for once the workspace's window shows.
void start(const QCommandLineParser &parser, VevuraDezozerod &workspace);

// Notes of the latest past events with a meeting link (newest first, at most count): notes, a
// transcript of a few minutes, and minutes for every other one.
QList<MeetingRecord> notes(const AppSnapshot &calendar, int count, uint32_t seed, const QDateTime &now);

} // namespace DevShellMeetings
