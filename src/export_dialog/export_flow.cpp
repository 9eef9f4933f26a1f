/*
 * Takes an export through three stages: asking the user, writing the files and reporting the
 * outcome. plan_export puts every question first and returns a plan, or nothing when the user
 * backs out, so no file has been touched by then. write_export works from that plan without
 * dialogs, parent widget or session, which lets it run away from the user interface, and returns
 * its failures as text. report_export turns that text into a message and remembers the folder
 * after a full success.
 */
#include "export_dialog/export_flow.h"

#include "export/export_error.h"
#include "export_output/page_output.h"
#include "export_output/word_list_export.h"
#include "ui/dialog_provider.h"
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
  // A failed writer adds one line and returns normally, so the formats after it are still written.
  // A stop is caught ahead of the general handlers and passed on, which ends the whole export
  // instead of being listed as an error.
  try {
    writer();
  } catch (const ExportStopped&) {
    throw;  // not a failure: the program is going
  } catch (const ExportError& e) {
    errors << prefix + e.message();
  } catch (const std::exception& e) {
    errors << prefix + QString::fromUtf8(e.what());
  }
}

}  // namespace

// Returns the stem to write under, or nothing when the user cancels. The question appears only if
// a file of the wanted formats is in the way; Yes keeps the stem and accepts overwriting, while
// No, the default button, moves to a free one.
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

// Backing out of any one question gives up the whole export, including formats already settled:
// cancelling the folder chooser also drops a CSV path chosen just before.
std::optional<ExportPlan> plan_export(const ExportRequest& request, const ExportSource& source, SessionManager* session,
                                      QWidget* parent, DialogProvider& dialogs) {
  const ExportFormats& want = request.formats;
  if (!want.pdf && !want.png && !want.csv && !want.txt) {
    dialogs.warning(parent, QStringLiteral("Nothing selected"),
                    QStringLiteral("Please tick at least one output format."));
    return std::nullopt;
  }

  // The fields after the request start empty, and write_export reads an empty folder or CSV path
  // as nothing to write there.
  ExportPlan plan{request, {}, {}, {}, {}};
  if (want.csv) {
    const QString start = start_folder(session) + QLatin1Char('/') + safe_stem(source.title) + QLatin1String(".csv");
    plan.csv_path = dialogs.get_save_file_name(parent, QStringLiteral("Save CSV word & clue list"), start,
                                               QStringLiteral("CSV Files (*.csv)"));
    if (plan.csv_path.isEmpty()) return std::nullopt;
  }

  if (want.pdf || want.png || want.txt) {
    // Right after a folder was chosen for the CSV file, the others most
    // likely go beside it.
    const QString start = plan.csv_path.isEmpty() ? start_folder(session) : QFileInfo(plan.csv_path).path();
    plan.folder = dialogs.get_existing_directory(parent, QStringLiteral("Choose export folder"), start);
    if (plan.folder.isEmpty()) return std::nullopt;
    ExportFormats in_folder = want;
    // Left on, this flag could raise the overwrite question over a CSV file that this export does
    // not write under the folder's stem.
    in_folder.csv = false;  // the CSV file was named in its own save dialog
    const std::optional<QString> resolved = resolve_stem(plan.folder, source.title, in_folder, dialogs, parent);
    if (!resolved) return std::nullopt;
    plan.stem = *resolved;
    // Continuation images of the same name that are already there: some
    // only when the user chose to overwrite. Those that this export does
    // not write go once it has written the PNG set, so that the folder
    // holds this export's pages and no page of an earlier, longer one.
    if (want.png) plan.earlier_pages = continuation_images(plan.folder, plan.stem);
  }
  return plan;
}

// Writes in the order PDF, PNG, CSV, TXT and returns one line per failed format, so an empty list
// means full success. A stop leaves as an exception instead, without a list.
QStringList write_export(const ExportPlan& plan, const ExportSource& source, const ExportOptions& options,
                         const std::stop_token& stop) {
  const ExportFormats& want = plan.request.formats;
  const Orientation orientation = plan.request.orientation;
  const bool in_folder = !plan.folder.isEmpty();
  auto path_of = [&](const QString& name) { return plan.folder + QLatin1Char('/') + name; };
  QStringList errors;
  if (want.pdf && in_folder) {
    run_guarded(QStringLiteral("PDF: "), errors,
                [&] { write_pdf(source, options, orientation, path_of(plan.stem + QLatin1String(".pdf")), stop); });
  }
  if (want.png && in_folder) {
    run_guarded(QStringLiteral("PNG: "), errors, [&] {
      const QStringList written = write_png_set(source, options, orientation, plan.folder, plan.stem, stop);
      // Reached only when the whole set was written; if write_png_set throws, the earlier images
      // stay. The list of written names tells which of them now belong to this export.
      remove_earlier_pages(plan.folder, plan.earlier_pages, written);
    });
  }
  // The CSV and TXT writers take no stop token, so this is the last point at which a stop is
  // noticed; one requested later lets both finish.
  stop_if_asked(stop);
  if (want.csv && !plan.csv_path.isEmpty())
    run_guarded(QStringLiteral("CSV: "), errors, [&] { write_word_list_csv(source, plan.csv_path); });
  if (want.txt && in_folder) {
    run_guarded(QStringLiteral("TXT: "), errors,
                [&] { write_clue_sheet(source, path_of(plan.stem + QLatin1String("_clues.txt"))); });
  }
  return errors;
}

// A single failed format makes the result false, even if the others were written; the folder is
// then neither remembered nor opened.
bool report_export(const ExportPlan& plan, const QStringList& errors, SessionManager* session, QWidget* parent,
                   DialogProvider& dialogs, const FolderOpener& open_folder) {
  if (!errors.isEmpty()) {
    dialogs.critical(parent, QStringLiteral("Export errors"),
                     QStringLiteral("Some exports failed:\n") + errors.join(QLatin1Char('\n')));
    return false;
  }

  const ExportFormats& want = plan.request.formats;
  // An export of CSV alone has no chosen folder, so the file's own is used: /home/u/words.csv
  // gives /home/u. When both exist, the chosen folder is the one remembered, even if the CSV file
  // went elsewhere.
  const QString export_folder = plan.folder.isEmpty() ? QFileInfo(plan.csv_path).path() : plan.folder;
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
  if (plan.request.open_folder && open_folder && !open_folder(export_folder))
    message += QStringLiteral("\n\nThe files were saved; the folder could not be opened.");
  dialogs.information(parent, QStringLiteral("Export Successful"), message);
  return true;
}

// Runs all three stages on the calling thread and returns only after the closing message. False
// covers a cancelled question and no ticked format as well as a failed write.
bool run_export_command(const ExportRequest& request, const ExportSource& source, const ExportOptions& options,
                        SessionManager* session, QWidget* parent, DialogProvider& dialogs,
                        const FolderOpener& open_folder) {
  const std::optional<ExportPlan> plan = plan_export(request, source, session, parent, dialogs);
  if (!plan) return false;
  return report_export(*plan, write_export(*plan, source, options), session, parent, dialogs, open_folder);
}
