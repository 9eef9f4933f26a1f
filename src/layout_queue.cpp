#include "layout_queue.h"

#include "common/console.h"
#include "ui/long_task.h"

#include <exception>
#include <memory>
#include <stop_token>
#include <utility>

LayoutQueue::LayoutQueue(Callbacks callbacks, QObject* parent)
    : QObject(parent), _callbacks(std::move(callbacks)), _job(new BackgroundJob(this)) {}

// The job goes with its parent: a layout under way is asked to stop, let go
// and its result dropped.
LayoutQueue::~LayoutQueue() = default;

void LayoutQueue::rebuild(const QStringList& words) {
  _push(Request{Request::Kind::REBUILD, words, _clears, _discards});
}

void LayoutQueue::shake(const QStringList& words) { _push(Request{Request::Kind::SHAKE, words, _clears, _discards}); }

void LayoutQueue::seed_cleared() {
  ++_clears;
  // A Shake not yet run would only store the seed that was just cleared.
  std::erase_if(_pending, [](const Request& r) { return r.kind == Request::Kind::SHAKE; });
}

void LayoutQueue::discard() {
  ++_discards;
  std::erase_if(_pending, [](const Request& r) { return r.kind == Request::Kind::REBUILD; });
}

void LayoutQueue::forget() {
  ++_clears;
  ++_discards;
  _pending.clear();
  // Nothing the running layout makes is shown or stored: it ends at its
  // next word, and what comes next need not wait for it.
  _job->request_stop();
}

void LayoutQueue::stop() {
  _stopped = true;
  _pending.clear();
  _job->request_stop();
}

void LayoutQueue::_push(Request request) {
  if (_stopped) return;
  // Re-layouts in a row make one: the latest list, with the seed stored when
  // it starts, is what each of them would end in.
  if (request.kind == Request::Kind::REBUILD && !_pending.empty() && _pending.back().kind == Request::Kind::REBUILD) {
    _pending.back() = std::move(request);
  } else {
    _pending.push_back(std::move(request));
  }
  _next();
}

void LayoutQueue::_next() {
  if (_running || _pending.empty()) return;
  const Request request = std::move(_pending.front());
  _pending.pop_front();
  _start(request);
}

void LayoutQueue::_start(const Request& request) {
  _running = true;
  std::optional<std::int64_t> seed;
  const bool shake = request.kind == Request::Kind::SHAKE;
  if (!shake && !request.words.isEmpty() && _callbacks.read_seed) seed = _callbacks.read_seed();
  // What the layout is made from, handed over in one go. A layout that
  // fails (out of memory) is reported and shows nothing; one that is let go
  // (a newer project, the program ends) stops at its next word.
  const auto lay_out = [engine = _engine, words = request.words, seed, shake](const std::stop_token& stop) -> Result {
    try {
      if (words.isEmpty()) return {std::make_shared<const GridState>(), std::nullopt};
      if (shake) {
        ShakeResult shaken = engine.shake(words, 10, stop);
        return {std::make_shared<const GridState>(std::move(shaken.grid)), shaken.seed};
      }
      LayoutResult built = seed ? engine.build_with_seed(words, *seed, 0, stop) : engine.build(words, 0, stop);
      return {std::make_shared<const GridState>(std::move(built.grid)), std::nullopt};
    } catch (const LayoutStopped&) {
      return {};
    } catch (const std::exception& error) {
      print_line(QStringLiteral("[Layout] Failed to lay the words out: ") + QString::fromLocal8Bit(error.what()));
      return {};
    }
  };
  if (request.words.size() < AWAY_FROM_WINDOW) {
    _finish(request, lay_out(std::stop_token()));
    return;
  }
  auto result = std::make_shared<Result>();
  _job->start([lay_out, result](const std::stop_token& stop) { *result = lay_out(stop); },
              [this, request, result] { _finish(request, std::move(*result)); });
}

void LayoutQueue::_finish(const Request& request, Result result) {
  if (_stopped) {
    // Made, or let go, after the program began to end.
    _running = false;
    return;
  }
  // Overtaken by a newer request, or by a reload of the widgets: not shown.
  const bool show = result.grid && _pending.empty() && request.discards == _discards;
  if (show && _callbacks.show) _callbacks.show(result.grid, request.words);
  if (result.seed && request.clears == _clears && _callbacks.store_seed) _callbacks.store_seed(*result.seed);
  _running = false;
  if (!_pending.empty()) {
    _next();
    return;
  }
  emit settled();
}
