#pragma once

#include <QCommandLineOption>

class QCommandLineParser;
class QWidget;
class VevuraDezozerod;

// The devshell's scripted actions for the meeting AI screens: the guide editor (optionally with a
// consultation sent to the fake cloud and its proposal reviewed), and a window with the support
// panel and the chat panel over a seeded meeting whose support fills from the fake cloud.
namespace DevShellMeetingAI {

void addOptions(QCommandLineParser &parser);
// Runs what the options ask for once the workspace's window shows.
void start(const QCommandLineParser &parser, VevuraDezozerod &workspace, QWidget *mainWindow);
// What a screenshot shows: the front dialog or the meeting window when one is open.
QWidget *frontWindow(QWidget *mainWindow);

} // namespace DevShellMeetingAI
