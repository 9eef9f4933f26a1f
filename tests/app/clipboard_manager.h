#pragma once
// A clipboard manager for the tests, on an X server of their own: owns the
// CLIPBOARD_MANAGER selection, as the desktop's manager does, and when a
// program that leaves asks it to save the clipboard (SAVE_TARGETS), fetches
// the clipboard's text from that program and then tells it that the
// clipboard is saved.

#include <QString>

#include <memory>

class ClipboardManager {
 public:
  // Connects to the X server `display` (":<number>") and takes the
  // selection; `error` says why when that fails.
  explicit ClipboardManager(const QString& display);
  ~ClipboardManager();
  ClipboardManager(const ClipboardManager&) = delete;
  ClipboardManager& operator=(const ClipboardManager&) = delete;

  QString error() const;

  // Handles what the X server sends, for at most `timeout_ms`.
  void pump(int timeout_ms);

  // The text saved from the clipboard, once a save was asked for and done.
  bool saved() const;
  QString saved_text() const;

  struct State;

 private:
  std::unique_ptr<State> _state;
};
