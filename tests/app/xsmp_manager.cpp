/*
 * Plays the manager's side of XSMP inside the test process. The constructor opens the ICE
 * listeners and hands libSM a pointer to State, which comes back to each callback as its SmPointer
 * and is where the answers are recorded. Nothing runs in the background: clients are accepted,
 * messages read and callbacks called from pump alone. A test therefore sends a request such as
 * save_yourself and then pumps, repeatedly if need be, until the flag it waits for is set.
 */
#include "app/xsmp_manager.h"

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <poll.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <vector>

// `listeners` is an array of `listen_count` entries. `connections` holds each accepted ICE
// connection, also before a client registers on it, while `client` is null until registration and
// again once the client goes.
struct XsmpManager::State {
  QString address;
  QString error;
  int listen_count = 0;
  IceListenObj* listeners = nullptr;
  std::vector<IceConn> connections;
  SmsConn client = nullptr;
  bool save_done = false;
  bool save_succeeded = false;
  bool interaction_asked = false;
  bool cancelled_shutdown = false;
};

namespace {

XsmpManager::State* state_of(SmPointer data) { return static_cast<XsmpManager::State*>(data); }

Bool any_host(char* /*host*/) { return True; }

// libICE's own handlers end the process.
void ignore_io_error(IceConn /*connection*/) {}
void ignore_error(IceConn, Bool, int, unsigned long, int, int, IcePointer) {}

// The callback owns `previous_id` and must free it. A client that offers an earlier id is still
// given a new one, and the registration is accepted.
Status register_client(SmsConn client, SmPointer data, char* previous_id) {
  std::free(previous_id);
  char* id = SmsGenerateClientID(client);
  const Status status = SmsRegisterClientReply(client, id);
  std::free(id);
  state_of(data)->client = client;
  return status;
}

void interact_request(SmsConn client, SmPointer data, int /*dialog_type*/) {
  state_of(data)->interaction_asked = true;
  SmsInteract(client);
}

void interact_done(SmsConn /*client*/, SmPointer data, Bool cancel_shutdown) {
  state_of(data)->cancelled_shutdown = cancel_shutdown != False;
}

// A save the client asks for itself is dropped, so a save starts only from
// XsmpManager::save_yourself.
void save_yourself_request(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}

// Granted at once: with one client there are no others whose first phase must end before.
void save_yourself_phase2_request(SmsConn client, SmPointer /*data*/) { SmsSaveYourselfPhase2(client); }

void save_yourself_done(SmsConn /*client*/, SmPointer data, Bool success) {
  state_of(data)->save_done = true;
  state_of(data)->save_succeeded = success != False;
}

void close_connection(SmsConn client, SmPointer data, int count, char** reasons) {
  SmFreeReasons(count, reasons);
  XsmpManager::State* state = state_of(data);
  // Forgotten before SmsCleanUp frees it, so that connected() turns false and the destructor does
  // not clean it up a second time. The ICE connection stays in `connections`, to be closed by pump
  // or the destructor.
  if (state->client == client) state->client = nullptr;
  SmsCleanUp(client);
}

// The properties and their array are handed over to the callback, which must free both even though
// it keeps none.
void set_properties(SmsConn, SmPointer, int count, SmProp** properties) {
  for (int i = 0; i < count; ++i) SmFreeProperty(properties[i]);
  std::free(properties);
}

void delete_properties(SmsConn, SmPointer, int count, char** names) {
  for (int i = 0; i < count; ++i) std::free(names[i]);
  std::free(names);
}

// An empty reply, so that a client waiting for its properties is not left hanging.
void get_properties(SmsConn client, SmPointer /*data*/) { SmsReturnProperties(client, 0, nullptr); }

// The mask tells libSM which callbacks are filled in, so a handler added below needs its bit here
// too. A nonzero result accepts the client.
Status new_client(SmsConn /*client*/, SmPointer data, unsigned long* mask, SmsCallbacks* callbacks,
                  char** /*failure*/) {
  *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
          SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
          SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
          SmsGetPropertiesProcMask;
  callbacks->register_client = {register_client, data};
  callbacks->interact_request = {interact_request, data};
  callbacks->interact_done = {interact_done, data};
  callbacks->save_yourself_request = {save_yourself_request, data};
  callbacks->save_yourself_phase2_request = {save_yourself_phase2_request, data};
  callbacks->save_yourself_done = {save_yourself_done, data};
  callbacks->close_connection = {close_connection, data};
  callbacks->set_properties = {set_properties, data};
  callbacks->delete_properties = {delete_properties, data};
  callbacks->get_properties = {get_properties, data};
  return 1;
}

}  // namespace

XsmpManager::XsmpManager() : _state(std::make_unique<State>()) {
  // A client that has gone must not end the manager as it writes.
  std::signal(SIGPIPE, SIG_IGN);
  IceSetIOErrorHandler(ignore_io_error);
  IceSetErrorHandler(ignore_error);
  std::array<char, 256> error{};
  if (!SmsInitialize("lorvi-tests", "1.0", new_client, _state.get(), any_host, int(error.size()), error.data())) {
    _state->error = QString::fromLocal8Bit(error.data());
    return;
  }
  if (!IceListenForConnections(&_state->listen_count, &_state->listeners, int(error.size()), error.data())) {
    _state->error = QString::fromLocal8Bit(error.data());
    return;
  }
  // SmsInitialize was given any_host for the XSMP setup; the ICE connection setup before it asks
  // separately, through each listener.
  for (int i = 0; i < _state->listen_count; ++i) IceSetHostBasedAuthProc(_state->listeners[i], any_host);
  char* ids = IceComposeNetworkIdList(_state->listen_count, _state->listeners);
  _state->address = QString::fromLocal8Bit(ids);
  std::free(ids);
}

XsmpManager::~XsmpManager() {
  // The client goes before its connection, which SmsCleanUp still uses.
  if (_state->client) SmsCleanUp(_state->client);
  for (IceConn connection : _state->connections) IceCloseConnection(connection);
  if (_state->listeners) IceFreeListenObjs(_state->listen_count, _state->listeners);
}

QString XsmpManager::address() const { return _state->address; }
QString XsmpManager::error() const { return _state->error; }

// Waits once and handles what is ready then, so it may return before the timeout and before the
// awaited answer has come.
void XsmpManager::pump(int timeout_ms) {
  std::vector<pollfd> watched;
  for (int i = 0; i < _state->listen_count; ++i)
    watched.push_back({IceGetListenConnectionNumber(_state->listeners[i]), POLLIN, 0});
  // Connections follow the listeners: with two listeners, connection 0 is watched[2]. The loops
  // below rely on this order.
  for (IceConn connection : _state->connections) watched.push_back({IceConnectionNumber(connection), POLLIN, 0});
  if (::poll(watched.data(), watched.size(), timeout_ms) <= 0) return;
  // A copy, because accepting and erasing change `connections` and would shift it against
  // `watched`. A client accepted now is first read in the next pump.
  const std::vector<IceConn> open = _state->connections;  // as watched
  for (int i = 0; i < _state->listen_count; ++i) {
    if (!(watched[std::size_t(i)].revents & POLLIN)) continue;
    IceAcceptStatus status = IceAcceptSuccess;
    IceConn connection = IceAcceptConnection(_state->listeners[i], &status);
    if (connection && status == IceAcceptSuccess) _state->connections.push_back(connection);
  }
  for (std::size_t k = 0; k < open.size(); ++k) {
    if (!(watched[std::size_t(_state->listen_count) + k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    const IceProcessMessagesStatus status = IceProcessMessages(open[k], nullptr, nullptr);
    if (status == IceProcessMessagesSuccess) continue;
    // The client has gone.
    if (_state->client && SmsGetIceConnection(_state->client) == open[k]) {
      SmsCleanUp(_state->client);
      _state->client = nullptr;
    }
    // Only after an I/O error is the connection still ours to close. When libICE reports it
    // closed, it has already freed it, and the pointer serves merely to find the entry to erase.
    if (status == IceProcessMessagesIOError) IceCloseConnection(open[k]);
    std::erase(_state->connections, open[k]);
  }
}

bool XsmpManager::connected() const { return _state->client != nullptr; }

// Needs a registered client, as do the three requests below. The flags are cleared before sending,
// so what is read later belongs to this save.
void XsmpManager::save_yourself(bool shutdown, Interaction interaction) {
  _state->save_done = _state->save_succeeded = _state->interaction_asked = _state->cancelled_shutdown = false;
  SmsSaveYourself(_state->client, SmSaveBoth, shutdown ? True : False,
                  interaction == Interaction::ANY ? SmInteractStyleAny : SmInteractStyleNone, False);
}

void XsmpManager::die() { SmsDie(_state->client); }
void XsmpManager::shutdown_cancelled() { SmsShutdownCancelled(_state->client); }
void XsmpManager::save_complete() { SmsSaveComplete(_state->client); }

bool XsmpManager::save_done() const { return _state->save_done; }
bool XsmpManager::save_succeeded() const { return _state->save_succeeded; }
bool XsmpManager::interaction_asked() const { return _state->interaction_asked; }
bool XsmpManager::cancelled_shutdown() const { return _state->cancelled_shutdown; }
