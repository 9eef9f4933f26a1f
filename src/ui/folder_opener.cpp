/*
 * Asks the desktop's file associations for a folder application before starting the launcher
 * detached, so true means the launcher started, not that a folder was shown.
 */
#include "ui/folder_opener.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace {

// How long the question to the desktop's file associations may take.
constexpr int QUERY_TIMEOUT_MS = 3000;

// Whether the desktop names an application that opens folders.
bool has_folder_application() {
  const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
  if (query.isEmpty()) return false;
  QProcess process;
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.start(query, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("inode/directory")});
  // Also false when the query never started. The second wait lets the killed process end before
  // its QProcess is destroyed.
  if (!process.waitForFinished(QUERY_TIMEOUT_MS)) {
    process.kill();
    process.waitForFinished();
    return false;
  }
  // A clean exit with blank output counts as no application.
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
         !process.readAllStandardOutput().trimmed().isEmpty();
}

}  // namespace

bool open_folder_in_file_manager(const QString& folder) {
  const QString launcher = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (launcher.isEmpty() || !has_folder_application()) return false;
  return QProcess::startDetached(launcher, {folder});
}
