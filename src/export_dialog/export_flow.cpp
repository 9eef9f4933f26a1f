#include "export_dialog/export_flow.h"

#include "export/export_error.h"
#include "export/page_output.h"
#include "export/word_list_export.h"
#include "ui/dialog_provider.h"
#include "ui/long_task.h"
#include "ui/session.h"

#include <QDir>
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

}  // namespace

ExportPace pace_of(PacedWork& work) {
  ExportPace pace;
  pace.between = [&work] { work.step(); };
  pace.away = [&work](const std::function<void()>& job) { work.run(job); };
  return pace;
}

std::optional<QString> resolve_stem(const QString& folder, const QString& title, const ExportFormats& formats,
                                    DialogProvider& dialogs, QWidget* parent) {
  const QString base = safe_stem(title);
  if (!conflicts_exist(folder, base, formats)) return base;
  const QString text = QStringLiteral("Files named \"") + base +
                       QStringLiteral(
                           ".*\" already exist in that folder.\n\n"
                           "Overwrite them, or save with a unique name?");
  const QMessageBox::StandardButton answer =
      dialogs.question(parent, QStringLiteral("File already exists"), text,
                       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No);
  if (answer == QMessageBox::Yes) return base;
  if (answer != QMessageBox::No) return std::nullopt;  // Cancel, Escape or the close button
  return first_free_stem(folder, base, formats);
}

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
  {
    // The window paints between the pages and bands, and while the text is
    // laid out and the files are finished on threads of their own.
    PacedWork work(parent, QStringLiteral("Exporting\u2026"));
    const ExportPace pace = pace_of(work);
    if (want.pdf && wants_folder) {
      run_guarded(QStringLiteral("PDF: "), errors, [&] {
        write_pdf(source, options, request.orientation, in_folder(stem + QLatin1String(".pdf")), pace,
                  request.prepared);
      });
    }
    if (want.png && wants_folder) {
      run_guarded(QStringLiteral("PNG: "), errors, [&] {
        const QStringList written =
            write_png_set(source, options, request.orientation, folder_path, stem, pace, request.prepared);
        remove_earlier_pages(folder_path, earlier_pages, written);
      });
    }
    if (want.csv && !csv_path.isEmpty())
      run_guarded(QStringLiteral("CSV: "), errors, [&] { write_word_list_csv(source, csv_path); });
    if (want.txt && wants_folder) {
      run_guarded(QStringLiteral("TXT: "), errors,
                  [&] { write_clue_sheet(source, in_folder(stem + QLatin1String("_clues.txt"))); });
    }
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
