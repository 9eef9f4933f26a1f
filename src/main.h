#pragma once
// The entry function: prepares the Qt application (high-density scaling,
// names, application fonts, default font), shows the main window and runs the
// event loop.

#include <QString>
#include <QStringList>

class MainWindow;
class QuitSignals;

// Runs the application; returns the exit status: the event loop's result, or
// 1 when the main window could not be built (the error goes to standard
// error).
int lorvi_main(int argc, char** argv);

// Shows `window` and runs the event loop; returns the loop's result. The end
// of the session, however the desktop brings it (DesktopSession), ends the
// window in order.
int run_main_window(MainWindow& window, QuitSignals& quit_signals);

// Before the application object and any thread: ignores SIGXFSZ, so that a
// write past the file-size limit fails with "File too large" instead of
// ending the program, and sets QT_ENABLE_HIGHDPI_SCALING to "1" unless the
// environment holds it (even empty).
void prepare_environment();

// Once the application object exists: its name and organisation, the
// application fonts beside the program, and "Quicksand" at 13 points with
// anti-aliasing preferred as the default font.
void set_up_application();

// The fonts folder beside the program: <application dir>/assets/fonts.
QString application_fonts_dir();

// Registers every ".ttf" and ".otf" file directly in `dir` (names compared
// exactly, in lower case) as an application font; returns the paths handed
// to Qt, in directory order. A missing folder registers nothing.
QStringList register_application_fonts(const QString& dir);
