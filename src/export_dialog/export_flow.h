#pragma once
// The export behind the export dialog's "Export…" button, in three steps:
// on the window's thread, ask where to write (and, when files of that name
// are there, whether to overwrite them); on any thread, asking the user
// nothing, run the writers of the ticked formats; on the window's thread
// again, report failures per format or success, remember the export folder
// and perhaps show it.

#include "export/export_options.h"
#include "export/export_source.h"
#include "export/render_state.h"
#include "export_output/file_naming.h"
#include "ui/folder_opener.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stop_token>

class DialogProvider;
class SessionManager;
class QWidget;

// What the dialog's controls say at the click.
struct ExportRequest {
  ExportFormats formats;                            // the ticked format boxes
  Orientation orientation = Orientation::PORTRAIT;  // the orientation box
  bool open_folder = false;                         // "Open folder after export"
};

// What one export writes where, settled with the user before anything is
// written.
struct ExportPlan {
  ExportRequest request;
  QString csv_path;           // the CSV file; empty without one
  QString folder;             // the folder of the PDF, PNG and text files; empty without them
  QString stem;               // their names' stem
  QStringList earlier_pages;  // continuation images of that stem already in the folder
};

// Shows a folder in the desktop's file manager, without waiting; false when
// no file manager could be started.
using FolderOpener = std::function<bool(const QString& folder)>;
// The default is open_folder_in_file_manager.

// Asks where the files go: none when nothing was ticked (the user is told)
// or the user cancelled a choice. Every file dialog and message box goes
// through `dialogs` with `parent` as parent; `session` may be null (no
// folder read).
std::optional<ExportPlan> plan_export(const ExportRequest& request, const ExportSource& source, SessionManager* session,
                                      QWidget* parent, DialogProvider& dialogs);

// Writes the files of the plan on the calling thread and returns one line
// per format that failed. Throws ExportStopped once `stop` is asked for.
QStringList write_export(const ExportPlan& plan, const ExportSource& source, const ExportOptions& options,
                         const std::stop_token& stop = {});

// Tells the user how the export went, and on success remembers the folder
// (`session` may be null) and opens it when asked to. Returns whether every
// ticked format was written.
bool report_export(const ExportPlan& plan, const QStringList& errors, SessionManager* session, QWidget* parent,
                   DialogProvider& dialogs, const FolderOpener& open_folder = open_folder_in_file_manager);

// The three steps at once, the files written on the calling thread.
// Returns true when every ticked format was written, i.e. when the dialog
// should close with accept(); false when nothing was ticked, the user
// cancelled a choice, or a writer failed (its line was shown).
bool run_export_command(const ExportRequest& request, const ExportSource& source, const ExportOptions& options,
                        SessionManager* session, QWidget* parent, DialogProvider& dialogs,
                        const FolderOpener& open_folder = open_folder_in_file_manager);

// The stem to use in `folder`: the safe stem of `title` when nothing of its
// name exists; otherwise the user is asked to overwrite (the same stem), use
// a numbered stem (the first free one, see first_free_stem) or cancel (no
// stem).
std::optional<QString> resolve_stem(const QString& folder, const QString& title, const ExportFormats& formats,
                                    DialogProvider& dialogs, QWidget* parent);
