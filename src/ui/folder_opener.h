#pragma once
// Showing a folder in the desktop's file manager. Linux has no one command
// for it: the freedesktop launcher (xdg-open) hands the folder to whatever
// application the desktop names for folders, and quietly fails when there is
// none. So a launcher is trusted only once it is found and an application for
// folders is known to exist.

#include <QString>

// Starts the file manager on `folder`, without waiting for it. False when no
// launcher or no application for folders was found, or the launcher could not
// be started.
bool open_folder_in_file_manager(const QString& folder);
