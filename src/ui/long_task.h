#pragma once
// How long work runs in this program, and every way work leaves the
// window's thread.
//
// Background jobs (BackgroundJob, below). The export dialog's fits, its
// preview pages and its files, the preview's scaling of those pages to
// the room and zoom of now, and the main window's layouts of a long word
// list (LayoutQueue: each edit's and each Shake's, one after the other,
// while the user types on; a layout overtaken by a newer one is dropped
// unseen; an export asked for meanwhile waits for the latest, in the
// window's own event loop). The window's thread hands a job everything it
// needs in one go (copies of the crossword, of the grid view's items and of
// the options, or the page images), a worker thread of its own does the
// work, and what it makes comes back by queued calls. The window's thread
// stays in its own event loop, never in a nested one, and the dialog that
// started the job disables what could start another or change what it
// draws. Text laid out on the worker (documents, fonts) is used there
// alone. The work owns all it touches, so when the job's owner goes the
// work is asked to stop and let go: it ends on its own thread, at its next
// chance (the next size, page or text), and the window does not wait for
// that. Only the application object, as it goes, waits for such work to
// end. The window's thread waits only for a thread that has nothing left
// to do but return: a job that ends waits in QThread::wait() for its
// worker, which handed on the end as its last act, and a job that goes
// deletes the threads let go before it that have ended.
//
// Long work never runs on Qt's global thread pool: the window's thread
// waits on that pool whenever it paints a large area or scales or converts
// an image (Qt spreads such work over it), so a task of seconds there would
// hold the window still. Inside a job's work, and ended before it returns:
// - the fits lay trial sizes out on a pool of their own (ParallelHeights
//   in export_fit): text layout needs a thread Qt has set up for it, and
//   the searches that wait for the sizes run on the job's own thread, so
//   the pool never waits for itself;
// - the preview's scaling (export_preview_panel) scales its pages on the
//   job's thread and on helpers on a pool of the preview's: a helper that
//   has not started by the time every page is taken is taken back from the
//   pool, and one that has is waited for;
// - the PNG writer compresses the pieces of an image on a pool of its own
//   (png_stream), for the life of the program: a piece waits for nothing,
//   so every export shares it.
//
// Kept apart from the job model, and why:
// - The layout engine itself (in the core library, which knows no Qt
//   widgets) tries its seeds on std::threads that it joins before it
//   returns, whoever calls it; each trial looks at the job's stop token
//   before every word it places, so a layout that its job lets go ends
//   within one word's search, at any size.
// - The listing of many rows runs on the window's thread in steps (the
//   word panel's progress handler): the rows are widgets, which live on
//   that thread alone. The window paints between the steps, and what the
//   user types waits for the list; no dialog takes the keyboard.
// - The export preview lets go of the page images it no longer shows (a
//   page takes megabytes, zoomed in tens of them) in a task on its pool
//   that holds the last copies and does nothing else
//   (export_preview_panel); only the application object, as it goes,
//   waits for it.
// - The clue preview lays its document out on a thread of its own for the
//   life of the widget (StripDocumentLayout): it follows every keystroke,
//   always with the latest text, and the widget copies its strips; a job a
//   keystroke would only add the start and end of a thread to each. For a
//   long list that thread also makes the HTML and hands back its plain
//   text.

#include <QObject>

#include <functional>
#include <memory>
#include <stop_token>

class QThread;

// One piece of work on a worker thread of its own (see the top of this
// file). At most one runs at a time per job.
class BackgroundJob : public QObject {
  Q_OBJECT

 public:
  // Runs a call on the job's thread, from its event loop: for the work to
  // hand on what it has made before it is done. Calls made once the job has
  // gone are dropped; the work may keep and call it until it ends.
  using Post = std::function<void(std::function<void()> call)>;

  explicit BackgroundJob(QObject* parent = nullptr);
  // Asks the running work to stop and lets it go, without waiting: it ends
  // on its own thread, and `done` is not called.
  ~BackgroundJob() override;
  BackgroundJob(const BackgroundJob&) = delete;
  BackgroundJob& operator=(const BackgroundJob&) = delete;

  // Starts `work` on a new thread and returns true, or returns false when
  // work is running already. `work` gets the job's stop token; it must own
  // whatever it touches (copies, or what nothing else changes), since it may
  // outlive the job. Whatever it holds is let go on the worker when it
  // returns. `done` is then called on this object's thread, from its event
  // loop, right after `finished`, unless the job went first; it may start
  // the next work, or let the job go. What `work` throws is the work's to
  // catch.
  bool start(std::function<void(const std::stop_token& stop)> work, std::function<void()> done);
  bool running() const { return _thread != nullptr; }
  // Asks the running work to stop at its next chance.
  void request_stop();
  // The job's Post, for the work to take along.
  Post poster() const;

  // Waits for every work let go by a job that went. The application object
  // calls it as it goes, before what such work may use (fonts, the thread
  // pool) goes with it; a test calls it to see what such work left behind.
  static void wait_for_work_let_go();

 signals:
  // The work has ended; `done` is called next, unless a receiver of this
  // lets the job go.
  void finished();

 private:
  struct Link;
  void _end(const std::function<void()>& done);

  // Shared with the work: whom it reports to, while there is anyone.
  std::shared_ptr<Link> _link;
  QThread* _thread = nullptr;
  std::stop_source _stop;
};
