#pragma once

class FakeCloudServer;
class QCommandLineParser;
class QString;

// The devshell's meeting data for the document sync screens: with --document-conflicts the
// account holds two meeting notes and a guide that were changed both here and on the fake cloud
// (kept as conflicts, each with its own change waiting), and the application folder holds meeting
// data made before sign-in for the import.
namespace DevShellDocuments {

void addOptions(QCommandLineParser &parser);
// Before the program starts; seeds nothing once the workspace has a sync state file.
void seed(const QCommandLineParser &parser, FakeCloudServer &cloud, const QString &root, const QString &workspaceID);

} // namespace DevShellDocuments
