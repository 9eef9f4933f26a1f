#pragma once
// The main window's layouts, in the order the edits asked for them. A short
// list is laid out at once on the window's thread; a long one on a
// background job (long_task.h), handed its words and seed in one go, while
// the window goes on answering and the user goes on typing. Edits made
// meanwhile queue up behind it: each layout starts after the one before has
// ended, so that a re-layout replays the seed that a Shake before it found.
//
// Only the layout of the latest word list is shown: a result that a newer
// request has already overtaken is dropped unseen (the word panel, which
// already lists the newer words, would file them under "Not placed"). A
// Shake's seed is still stored then, unless an edit has cleared the seed
// since the Shake was asked for (an added or removed word is laid out
// afresh).

#include "crossword/engine.h"
#include "crossword/grid.h"

#include <QObject>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

class BackgroundJob;

class LayoutQueue : public QObject {
  Q_OBJECT

 public:
  // Lists from this length on are laid out away from the window's thread.
  static constexpr qsizetype AWAY_FROM_WINDOW = 2000;

  struct Callbacks {
    // The stored seed, read on the window's thread as a re-layout starts.
    std::function<std::optional<std::int64_t>()> read_seed;
    // A layout to show: of `words` (empty: the crossword was emptied).
    std::function<void(GridStatePtr grid, const QStringList& words)> show;
    // A Shake's seed to store, after its layout was shown (or dropped).
    std::function<void(std::int64_t seed)> store_seed;
  };

  explicit LayoutQueue(Callbacks callbacks, QObject* parent = nullptr);
  ~LayoutQueue() override;
  LayoutQueue(const LayoutQueue&) = delete;
  LayoutQueue& operator=(const LayoutQueue&) = delete;

  // Lays `words` out again, replaying the seed stored when it starts.
  void rebuild(const QStringList& words);
  // Ten seeded layouts of `words`; the most compact is shown and its seed
  // stored.
  void shake(const QStringList& words);
  // The stored seed was cleared: a Shake asked for before stores nothing
  // (and one not yet started is not run).
  void seed_cleared();
  // What was asked for so far is not shown (the widgets were reloaded from
  // the file); Shakes still store their seeds.
  void discard();
  // Another project: nothing asked for so far is shown or stored.
  void forget();
  // The program ends: nothing waiting or asked for from now on runs, the
  // layout under way stops at its next word and is neither shown nor
  // stored, and a layout being shown goes on to store its seed, so that
  // the project opens again in the layout the window showed.
  void stop();

  // Nothing runs or waits: the layout shown is that of the latest list
  // asked for (unless its layout failed).
  bool idle() const { return !_running && _pending.empty(); }

 signals:
  // The queue has become idle: the last layout asked for has been shown,
  // or dropped for a reload of the widgets.
  void settled();

 private:
  struct Request {
    enum class Kind { REBUILD, SHAKE };
    Kind kind = Kind::REBUILD;
    QStringList words;
    // The seed clears counted when it was asked for: a Shake stores its
    // seed only when no clear came since.
    quint64 clears = 0;
    // The discards counted when it was asked for: it is shown only when no
    // discard came since.
    quint64 discards = 0;
  };
  struct Result {
    GridStatePtr grid;
    std::optional<std::int64_t> seed;  // a Shake's
  };

  void _push(Request request);
  // Starts the next request, if nothing runs.
  void _next();
  // Lays `request` out (on the job for a long list) and then finishes it.
  void _start(const Request& request);
  void _finish(const Request& request, Result result);

  CrosswordEngine _engine;
  Callbacks _callbacks;
  BackgroundJob* _job = nullptr;
  std::deque<Request> _pending;
  bool _running = false;
  bool _stopped = false;
  quint64 _clears = 0;
  quint64 _discards = 0;
};
