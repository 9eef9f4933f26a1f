#pragma once
// A session manager for the tests: speaks XSMP through libSM, as the
// desktop's manager does (GNOME and KDE on X11, or xsm), to one client at a
// time, and records what the client answers. It listens from the moment it
// is made; `address` is the value of SESSION_MANAGER for the client.

#include <QString>

#include <memory>

class XsmpManager {
 public:
  enum class Interaction { NONE, ANY };

  XsmpManager();
  ~XsmpManager();
  XsmpManager(const XsmpManager&) = delete;
  XsmpManager& operator=(const XsmpManager&) = delete;

  // Empty when the manager could not listen; `error` then says why.
  QString address() const;
  QString error() const;

  // Accepts the client and handles what it sends, for at most `timeout_ms`.
  void pump(int timeout_ms);

  // Whether a client has registered and is still connected.
  bool connected() const;

  // Asks the client to save (both its data and its state): a checkpoint,
  // or the first step of a shutdown. An interaction the client asks for is
  // granted at once.
  void save_yourself(bool shutdown, Interaction interaction);
  void die();
  void shutdown_cancelled();
  void save_complete();

  // What the client did since the last save_yourself.
  bool save_done() const;
  bool save_succeeded() const;
  bool interaction_asked() const;
  // The client's answer when its interaction ended: true when it cancels
  // the shutdown.
  bool cancelled_shutdown() const;

  // What libSM's callbacks record.
  struct State;

 private:
  std::unique_ptr<State> _state;
};
