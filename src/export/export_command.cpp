#include "export/export_command.h"

#include "export/export_error.h"
#include "export/page_output.h"
#include "export/save_file.h"
#include "export/word_list_export.h"
#include "ui/dialog_provider.h"
#include "ui/session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <exception>
#include <functional>

namespace {

QString last_export_folder(SessionManager* session) {
  return session ? session->get_string("settings.export_folder", QString()) : QString();
}

QString start_folder(SessionManager* session) {
  const QString last = last_export_folder(session);
  return last.isEmpty() ? QDir::homePath() : last;
}

// Runs one writer; its failure becomes the format's line in `errors`.
void run_guarded(const QString& prefix, QStringList& errors, const std::function<void()>& writer) {
  try {
    writer();
  } catch (const ExportError& e) {
    errors << prefix + e.message();
  } catch (const std::exception& e) {
    errors << prefix + QString::fromUtf8(e.what());
  }
}

// Removes the continuation images of an earlier export, `earlier` (names in
// `folder`), that are not among the files just `written` (paths). Only files
// and links go; throws ExportError naming the first that cannot.
void remove_earlier_pages(const QString& folder, const QStringList& earlier, const QStringList& written) {
  QStringList written_names;
  for (const QString& path : written) written_names << QFileInfo(path).fileName();
  for (const QString& name : earlier) {
    if (written_names.contains(name)) continue;
    const QString path = folder + QLatin1Char('/') + name;
    const QFileInfo info(path);
    if (!info.isFile() && !info.isSymLink()) continue;
    QFile file(path);
    if (!file.remove())
      throw ExportError(file_error_text(
          QStringLiteral("Could not remove a page of the earlier export, ") + file.errorString(), path));
  }
}

}  // namespace

bool run_export_command(const ExportRequest& request, const ExportSource& source, const ExportOptions& options,
                        SessionManager* session, QWidget* parent, DialogProvider& dialogs,
                        const FolderOpener& open_folder) {
  const ExportFormats& want = request.formats;
  if (!want.pdf && !want.png && !want.csv && !want.txt) {
    dialogs.warning(parent, QStringLiteral("Nothing selected"),
                    QStringLiteral("Please tick at least one output format."));
    return false;
  }

  QString csv_path;
  if (want.csv) {
    const QString start = start_folder(session) + QLatin1Char('/') + safe_stem(source.title) + QLatin1String(".csv");
    csv_path = dialogs.get_save_file_name(parent, QStringLiteral("Save CSV word & clue list"), start,
                                          QStringLiteral("CSV Files (*.csv)"));
    if (csv_path.isEmpty()) return false;
  }

  QString folder_path;
  QString stem;
  const bool wants_folder = want.pdf || want.png || want.txt;
  if (wants_folder) {
    // Right after a folder was chosen for the CSV file, the others most
    // likely go beside it.
    const QString start = csv_path.isEmpty() ? start_folder(session) : QFileInfo(csv_path).path();
    folder_path = dialogs.get_existing_directory(parent, QStringLiteral("Choose export folder"), start);
    if (folder_path.isEmpty()) return false;
    ExportFormats in_folder = want;
    in_folder.csv = false;  // the CSV file was named in its own save dialog
    const std::optional<QString> resolved = resolve_stem(folder_path, source.title, in_folder, dialogs, parent);
    if (!resolved) return false;
    stem = *resolved;
  }
  // Continuation images of the same name that are already there: some only
  // when the user chose to overwrite. Those that this export does not write
  // go once it has written the PNG set, so that the folder holds this
  // export's pages and no page of an earlier, longer one.
  const QStringList earlier_pages = want.png && wants_folder ? continuation_images(folder_path, stem) : QStringList();
  auto in_folder = [&](const QString& name) { return folder_path + QLatin1Char('/') + name; };

  QStringList errors;
  if (want.pdf && wants_folder) {
    run_guarded(QStringLiteral("PDF: "), errors, [&] {
      do_export(source, options, in_folder(stem + QLatin1String(".pdf")), true, request.is_portrait);
    });
  }
  if (want.png && wants_folder) {
    run_guarded(QStringLiteral("PNG: "), errors, [&] {
      const QStringList written =
          do_export(source, options, in_folder(stem + QLatin1String(".png")), false, request.is_portrait);
      remove_earlier_pages(folder_path, earlier_pages, written);
    });
  }
  if (want.csv && !csv_path.isEmpty())
    run_guarded(QStringLiteral("CSV: "), errors, [&] { export_csv(source, csv_path); });
  if (want.txt && wants_folder) {
    run_guarded(QStringLiteral("TXT: "), errors,
                [&] { export_txt(source, in_folder(stem + QLatin1String("_clues.txt"))); });
  }

  if (!errors.isEmpty()) {
    dialogs.critical(parent, QStringLiteral("Export errors"),
                     QStringLiteral("Some exports failed:\n") + errors.join(QLatin1Char('\n')));
    return false;
  }

  const QString export_folder = wants_folder ? folder_path : QFileInfo(csv_path).path();
  if (session) session->set("settings.export_folder", export_folder);

  QStringList saved;
  if (want.pdf) saved << QStringLiteral("PDF");
  if (want.png) saved << QStringLiteral("PNG");
  if (want.csv) saved << QStringLiteral("CSV");
  if (want.txt) saved << QStringLiteral("TXT");
  QString message =
      QStringLiteral("Saved ") + saved.join(QLatin1String(", ")) + QStringLiteral(" to:\n") + export_folder;
  // The folder is opened before the message, which can then say when no file
  // manager could show it.
  if (request.open_folder && open_folder && !open_folder(export_folder))
    message += QStringLiteral("\n\nThe files were saved; the folder could not be opened.");
  dialogs.information(parent, QStringLiteral("Export Successful"), message);
  return true;
}
