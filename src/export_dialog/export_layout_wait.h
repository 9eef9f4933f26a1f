#pragma once
// The export's wait for the latest layout. "Export Crossword" asked for
// while the layout of the words the panel lists is still being made waits
// for it, never taking the layout on show: a window-modal notice, "Laying
// out the crossword…", stands over the window meanwhile, so that no
// command or edit makes the layout waited for an old one, and the window
// goes on in its own event loop. Cancel, Escape and the close button give
// the export up.

#include <QObject>
#include <QPointer>

class QProgressDialog;
class QWidget;

class ExportLayoutWait : public QObject {
  Q_OBJECT

 public:
  // The notice stands over `window`, which outlives the wait.
  explicit ExportLayoutWait(QWidget* window);

  // Shows the notice over the window.
  void start();
  // Whether the notice is up.
  bool waiting() const;
  // The layouts have settled (the latest is on show): a wait that is on
  // ends, and `ready` follows on the next turn of the event loop.
  void layouts_settled();

 signals:
  // The layout waited for is on show: the export can open on it.
  void ready();

 private:
  QWidget* _window;
  QPointer<QProgressDialog> _notice;
};
