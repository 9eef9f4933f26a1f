#include "main.h"

#include "app.h"
#include "common/quit_signals.h"
#include "desktop_session.h"
#include "export/export_text.h"
#include "ui/app_font.h"
#include "ui/script_faces.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>

#include <csignal>
#include <exception>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <iostream>
#include <memory>

void prepare_environment() {
  // A write past the file-size limit (ulimit -f) fails with EFBIG, which the
  // writers report as "File too large", instead of raising SIGXFSZ, whose
  // default action would end the program and lose every edit not yet saved.
  std::signal(SIGXFSZ, SIG_IGN);
  if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING")) qputenv("QT_ENABLE_HIGHDPI_SCALING", "1");
}

QString application_fonts_dir() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("assets/fonts"));
}

QStringList register_application_fonts(const QString& dir) {
  QStringList registered;
  if (!QFileInfo(dir).isDir()) return registered;
  const QDir folder(dir);
  const QStringList entries =
      folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
  for (const QString& name : entries) {
    if (!name.endsWith(QLatin1String(".ttf")) && !name.endsWith(QLatin1String(".otf"))) continue;
    const QString path = folder.filePath(name);
    QFontDatabase::addApplicationFont(path);
    registered.append(path);
  }
  return registered;
}

void set_up_application() {
#ifdef __GLIBC__
  // Buffers of half a megabyte and more (page images, bands of the bare
  // grid, pieces of a PNG being compressed on several threads) go straight
  // back to the system when freed. Left to itself, the allocator raises this
  // bound after the first such buffer and then keeps freed buffers in each
  // thread's own pool, so that the memory of one export stayed in use long
  // after it.
  mallopt(M_MMAP_THRESHOLD, 512 * 1024);
#endif
  QApplication::setApplicationName(QStringLiteral("Lorvi's Crosswords"));
  QApplication::setOrganizationName(QStringLiteral("LorvisCrosswords"));
  register_application_fonts(application_fonts_dir());
  register_script_faces();
  // Qt's table of font stand-ins is read by every thread that lays text
  // out: it is filled here, before any worker starts.
  install_export_font_substitutes();
  QFont font = ui_font(13);
  font.setStyleStrategy(QFont::PreferAntialias);
  QApplication::setFont(font);
}

int run_main_window(MainWindow& window, QuitSignals& quit_signals) {
  DesktopSession session(window, quit_signals);
  return session.run();
}

int lorvi_main(int argc, char** argv) {
  prepare_environment();
  QApplication app(argc, argv);
  // From here on the end of the session is taken in order, even while the
  // window is being built.
  QuitSignals quit_signals;
  set_up_application();

  std::unique_ptr<MainWindow> window;
  try {
    window = std::make_unique<MainWindow>();
  } catch (const std::exception& error) {
    std::cerr << error.what() << std::endl;
    return 1;
  } catch (...) {
    std::cerr << "Unknown error while starting" << std::endl;
    return 1;
  }
  return run_main_window(*window, quit_signals);
}
