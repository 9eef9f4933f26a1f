#pragma once
// The export behind the export dialog's "Export…" button: asks where to
// write (and, when files of that name are there, whether to overwrite them),
// runs the writers of the ticked formats, reports failures per format or
// success, remembers the export folder and may show it.

#include "export/export_options.h"
#include "export/export_pace.h"
#include "export/export_source.h"
#include "export/file_naming.h"
#include "export/render_state.h"
#include "ui/folder_opener.h"

#include <QString>

#include <functional>
#include <optional>

class DialogProvider;
class PacedWork;
class SessionManager;
class QWidget;

// What the dialog's controls say at the click.
struct ExportRequest {
  ExportFormats formats;                            // the ticked format boxes
  Orientation orientation = Orientation::PORTRAIT;  // the orientation box
  bool open_folder = false;                         // "Open folder after export"
  RenderStatePtr prepared = nullptr;                // the preview's layout, used when it serves (RenderState::serves)
};

// Shows a folder in the desktop's file manager, without waiting; false when
// no file manager could be started.
using FolderOpener = std::function<bool(const QString& folder)>;
// The default is open_folder_in_file_manager.

// The pace of export work done under `work`: its steps between the pieces
// drawn, its threads for the rest.
ExportPace pace_of(PacedWork& work);

// Runs one export. Every file dialog and message box goes through `dialogs`
// with `parent` as parent; the files are written in pieces, with `parent`'s
// window painting in between and a progress dialog over it when writing
// takes long; `session` may be null (no folder read or stored).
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
