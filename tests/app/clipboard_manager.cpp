/*
 * Plays the CLIPBOARD_MANAGER role over a raw xcb connection, driven entirely by the caller
 * through pump. The constructor connects, makes a hidden window and claims the selection. A save
 * then takes two events: a SAVE_TARGETS request makes save_asked request the clipboard's text, and
 * the owner's SelectionNotify makes fetched_text read it and answer the first program. State
 * carries the pending request between the two, so pump may have to run several times before a save
 * completes.
 */
#include "app/clipboard_manager.h"

#include <xcb/xcb.h>

#include <poll.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

xcb_atom_t intern(xcb_connection_t* connection, const char* name) {
  // The 0 (only_if_exists) makes the server create the atom when no client has used the name yet.
  // Waiting for the reply costs one round trip per name.
  const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace

struct ClipboardManager::State {
  QString error;
  xcb_connection_t* connection = nullptr;
  xcb_window_t window = XCB_WINDOW_NONE;
  xcb_atom_t manager_selection = XCB_ATOM_NONE;
  xcb_atom_t save_targets = XCB_ATOM_NONE;
  xcb_atom_t clipboard = XCB_ATOM_NONE;
  xcb_atom_t utf8_string = XCB_ATOM_NONE;
  xcb_atom_t fetched = XCB_ATOM_NONE;  // where the clipboard's text is put for us
  // The save asked for, answered once the text is fetched.
  bool saving = false;
  xcb_selection_request_event_t request{};
  bool saved = false;
  QString text;

  // A save is asked for: the clipboard's text is fetched first.
  void save_asked(const xcb_selection_request_event_t& asked) {
    // Copied whole, because pump frees the event after this turn of its loop while the answer is
    // sent in a later one.
    request = asked;
    saving = true;
    xcb_convert_selection(connection, window, clipboard, utf8_string, fetched, XCB_CURRENT_TIME);
    // xcb buffers requests, and pump only polls the socket, so without the flush the owner might
    // not be asked.
    xcb_flush(connection);
  }

  // The clipboard's owner answered: the text is read, and the program that
  // asked for the save is told it is done.
  void fetched_text(const xcb_selection_notify_event_t& answer) {
    if (!saving) return;
    if (answer.property != XCB_ATOM_NONE) {
      // The 1 has the server delete the property once it is read to its end. The length counts
      // 4-byte units, so 1 << 20 reads up to 4 MiB.
      const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
          connection, xcb_get_property(connection, 1, window, fetched, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
          nullptr));
      if (reply)
        text = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                 xcb_get_property_value_length(reply.get()));
      saved = true;
    }
    saving = false;
    xcb_selection_notify_event_t done{};
    done.response_type = XCB_SELECTION_NOTIFY;
    done.time = request.time;
    done.requestor = request.requestor;
    done.selection = request.selection;
    done.target = request.target;
    done.property = saved ? request.property : xcb_atom_t{XCB_ATOM_NONE};
    // With an empty event mask the server delivers the event to the client that created the
    // requestor window.
    xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&done));
    xcb_flush(connection);
  }
};

ClipboardManager::ClipboardManager(const QString& display) : _state(std::make_unique<State>()) {
  State& s = *_state;
  s.connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
  // xcb_connect reports failure through this check, not by returning null.
  if (xcb_connection_has_error(s.connection) != 0) {
    s.error = QStringLiteral("cannot connect to ") + display;
    return;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(s.connection)).data;
  s.window = xcb_generate_id(s.connection);
  xcb_create_window(s.connection, XCB_COPY_FROM_PARENT, s.window, screen->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
  s.manager_selection = intern(s.connection, "CLIPBOARD_MANAGER");
  s.save_targets = intern(s.connection, "SAVE_TARGETS");
  s.clipboard = intern(s.connection, "CLIPBOARD");
  s.utf8_string = intern(s.connection, "UTF8_STRING");
  s.fetched = intern(s.connection, "LORVI_TEST_SAVED");
  xcb_set_selection_owner(s.connection, s.window, s.manager_selection, XCB_CURRENT_TIME);
  // Claiming a selection has no reply, so the owner is asked back to learn whether the claim held.
  const Reply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(s.connection, xcb_get_selection_owner(s.connection, s.manager_selection), nullptr));
  if (!owner || owner->owner != s.window) s.error = QStringLiteral("cannot own CLIPBOARD_MANAGER");
}

ClipboardManager::~ClipboardManager() {
  if (_state->connection) xcb_disconnect(_state->connection);
}

QString ClipboardManager::error() const { return _state->error; }

void ClipboardManager::pump(int timeout_ms) {
  State& s = *_state;
  if (!s.error.isEmpty()) return;
  pollfd watched{xcb_get_file_descriptor(s.connection), POLLIN, 0};
  ::poll(&watched, 1, timeout_ms);
  while (xcb_generic_event_t* event = xcb_poll_for_event(s.connection)) {
    const Reply<xcb_generic_event_t> held(event);
    // Events sent by another client carry the top bit: SelectionNotify, 31, then arrives as 159,
    // and 159 & 0x7f gives 31 again.
    switch (event->response_type & 0x7f) {
      case XCB_SELECTION_REQUEST: {
        const auto* asked = reinterpret_cast<const xcb_selection_request_event_t*>(event);
        if (asked->selection == s.manager_selection && asked->target == s.save_targets) s.save_asked(*asked);
        break;
      }
      case XCB_SELECTION_NOTIFY: {
        const auto* answer = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
        if (answer->requestor == s.window && answer->selection == s.clipboard) s.fetched_text(*answer);
        break;
      }
      default:
        break;
    }
  }
}

bool ClipboardManager::saved() const { return _state->saved; }
QString ClipboardManager::saved_text() const { return _state->text; }
