// SPDX-License-Identifier: MIT
// The windowing calls on X11, through the host's already loaded libxcb (every
// libX11 brings it along): finding "USER32" is finding libxcb loaded in the
// process (the library never loads it), and the function look-up is dlsym. A
// window is layered while it has the _NET_WM_WINDOW_OPACITY property, whose
// value is the opacity byte times 0x01010101; redrawing clears the window
// with exposures.
//
// The library's own connection follows $DISPLAY, opens on first use and
// closes when the library is unloaded. It goes through XCB rather than Xlib
// because XCB keeps no process-wide state: each request's error comes back
// to us with it (a bad window, say, and we drop it), and a lost server is a
// state of the connection rather than a call of Xlib's I/O error handler,
// which ends the process. So the host's error handlers are never touched.
//
// The window calls of one GFXSetLayerAlpha only queue their requests, on
// the calling thread; commit sends them with a request that has a reply,
// and waits for that reply: then the server has taken them all, in one
// round trip. The style that get_style reads is always 0: the layered bit
// changes nothing on X11, where the opacity request that follows sets the
// property whether or not the window had it. The whole call gives the
// server a tenth of a second, the connection's opening included: a server
// that takes longer counts as lost, and the call returns.
//
// The lock is never held while a call waits for the server. Calls on
// several threads send their requests in turn, under the lock, so the
// server takes them in the order of the calls and a window ends with the
// opacity of the last; then they wait together. The server answers in the
// order of the requests, so the replies are collected in that order, by
// whichever call reads them, for every call; one call at a time waits in
// poll() on the connection, the others on a condition, and a call that
// reads what the polling call was waiting for wakes it through a pipe.
//
// A connection is opened on a thread of its own, since XCB's connect waits
// for the server without limit; a call waits for it within its tenth of a
// second. A connection that fails, is lost or misses a call's time is
// dropped, and the server is not tried again within the second: a display
// that cannot be reached, or has stopped, costs one tenth of a second a
// second, not one a call, and a server that comes back is used again.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>  // xcb_poll_for_reply

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "gfx/window/platform.h"

// The C++ runtime's exit-handler registration, which atexit also uses. Called
// with this library's own handle, the handler runs at dlclose of the library
// too; plain atexit, as some tools intercept it, would lose that handle and
// run the handler after the code is gone.
extern "C" int __cxa_atexit(void (*fn)(void*), void* arg, void* dso);
extern "C" __attribute__((visibility("hidden"))) void* __dso_handle;

namespace gfx::window {
namespace {

// Registered by whoever finds libxcb first, and again once an opening
// thread has finished; see find_module and commit.
void teardown(void*);

constexpr long kNanosPerSecond = 1000000000;
// How long one call gives the server.
constexpr long kCallNanos = kNanosPerSecond / 10;

struct Xcb {
  decltype(&xcb_connect) connect;
  decltype(&xcb_disconnect) disconnect;
  decltype(&xcb_connection_has_error) hasError;
  decltype(&xcb_get_file_descriptor) fileDescriptor;
  decltype(&xcb_flush) flush;
  decltype(&xcb_intern_atom) internAtom;
  decltype(&xcb_intern_atom_reply) internAtomReply;
  decltype(&xcb_change_property) changeProperty;
  decltype(&xcb_delete_property) deleteProperty;
  decltype(&xcb_clear_area) clearArea;
  decltype(&xcb_get_input_focus) getInputFocus;
  decltype(&xcb_poll_for_reply) pollForReply;
  decltype(&xcb_poll_for_queued_event) pollForQueuedEvent;
};

// A connection being opened: the thread that opens it, and our reference
// to this library, which keeps the thread's code loaded while it runs.
struct Opening {
  bool running = false;   // the thread has not published its result yet
  bool finished = false;  // it has, and waits to be joined
  pthread_t thread{};
  void* self = nullptr;
};

// A call waiting for the reply to its last request.
struct Waiter {
  unsigned sequence;
  bool answered;  // the reply is in
  Waiter* next;
};

struct Connection {
  xcb_connection_t* c;
  xcb_atom_t opacity;
  int fd;
  int wake[2];    // a byte here ends the polling call's poll()
  int users;      // calls that use it now
  bool lost;      // failed or too slow: no call takes it up, the last user closes it
  bool polling;   // a call waits in poll() on fd
  Waiter* first;  // the calls waiting for replies, in the order of their requests
  Waiter* last;
};

// Everything below is guarded by `lock`; `changed` tells of a finished
// opening, of replies collected and of a call that stopped polling.
pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t changed;
pthread_once_t changedOnce = PTHREAD_ONCE_INIT;
void* libxcb = nullptr;  // our reference, which keeps it loaded
Xcb x{};
bool bound = false;
Connection* current = nullptr;  // the connection that calls take up
int callsUsing = 0;             // calls that use a connection, current or lost
Opening opening;
bool registeredAgain = false;
bool failedOnce = false;
timespec failedAt{};  // monotonic time of the last failed or lost connection

// The requests that one call's window calls queue, in order.
struct Request {
  enum Kind : uint8_t { kRemove, kSet, kClear } kind;
  xcb_window_t window;
  uint32_t value;
};
struct Batch {
  Request requests[4];
  int count;
};
thread_local Batch batch;

void init_changed() {
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(&changed, &attr);
  pthread_condattr_destroy(&attr);
}

timespec now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t;
}

timespec later(timespec t, long nanos) {
  t.tv_nsec += nanos;
  t.tv_sec += t.tv_nsec / kNanosPerSecond;
  t.tv_nsec %= kNanosPerSecond;
  return t;
}

// Whole milliseconds from now to `t`, rounded up; 0 once it has passed.
int millis_until(const timespec& t) {
  const timespec n = now();
  const long long nanos =
      (t.tv_sec - n.tv_sec) * static_cast<long long>(kNanosPerSecond) + (t.tv_nsec - n.tv_nsec);
  return nanos > 0 ? static_cast<int>((nanos + 999999) / 1000000) : 0;
}

// A write to a server that has gone away raises SIGPIPE, whose default
// action ends the process. While we talk to the server the signal is held
// back in this thread, and one that our writes raised is taken off again
// before the thread's own mask comes back. One that was pending already is
// the host's, and stays.
class PipeGuard {
 public:
  PipeGuard() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &saved_);
    sigset_t pending;
    sigpending(&pending);
    hostsOwn_ = sigismember(&pending, SIGPIPE) == 1;
  }
  PipeGuard(const PipeGuard&) = delete;
  PipeGuard& operator=(const PipeGuard&) = delete;
  ~PipeGuard() {
    sigset_t pending;
    sigpending(&pending);
    if (!hostsOwn_ && sigismember(&pending, SIGPIPE) == 1) {
      const timespec zero{};
      while (sigtimedwait(&pipe_, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }

 private:
  sigset_t pipe_, saved_;
  bool hostsOwn_ = false;
};

void mark_failed() {
  failedOnce = true;
  failedAt = now();
}

Connection* make_connection(const Xcb& fns, xcb_connection_t* c, xcb_atom_t atom) {
  auto* made = static_cast<Connection*>(std::calloc(1, sizeof(Connection)));
  if (made == nullptr) return nullptr;
  if (pipe2(made->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::free(made);
    return nullptr;
  }
  made->c = c;
  made->opacity = atom;
  made->fd = fns.fileDescriptor(c);
  return made;
}

void close_connection(Connection* conn) {
  x.disconnect(conn->c);
  close(conn->wake[0]);
  close(conn->wake[1]);
  std::free(conn);
}

void wake_poller(Connection* conn) {
  if (!conn->polling) return;
  const char byte = 1;
  while (write(conn->wake[1], &byte, 1) < 0 && errno == EINTR) {
  }
}

// Takes the connection out of use: its waiting calls return, and the
// server is not tried again within the second.
void lose(Connection* conn) {
  if (conn->lost) return;
  conn->lost = true;
  conn->first = conn->last = nullptr;
  if (current == conn) current = nullptr;
  mark_failed();
  pthread_cond_broadcast(&changed);
  wake_poller(conn);
}

void take_up(Connection* conn) {
  ++conn->users;
  ++callsUsing;
}

void release(Connection* conn) {
  --callsUsing;
  if (--conn->users == 0 && conn->lost) close_connection(conn);
}

bool may_try_again() {
  if (!failedOnce) return true;
  const timespec n = now();
  return n.tv_sec - failedAt.tv_sec > 1 ||
         (n.tv_sec - failedAt.tv_sec == 1 && n.tv_nsec >= failedAt.tv_nsec);
}

// The opening thread: connects, looks up the atom, and publishes the
// connection, or the failure. It may wait as long as the server takes; the
// calls wait for it only within their own time.
void* open_connection(void*) {
  static const char name[] = "_NET_WM_WINDOW_OPACITY";
  pthread_mutex_lock(&lock);
  const Xcb fns = x;
  pthread_mutex_unlock(&lock);

  xcb_connection_t* c = fns.connect(nullptr, nullptr);
  xcb_atom_t atom = XCB_ATOM_NONE;
  if (fns.hasError(c) == 0) {
    xcb_generic_error_t* error = nullptr;
    xcb_intern_atom_reply_t* reply =
        fns.internAtomReply(c, fns.internAtom(c, 0, sizeof name - 1, name), &error);
    std::free(error);
    if (reply != nullptr) atom = reply->atom;
    std::free(reply);
  }

  pthread_mutex_lock(&lock);
  Connection* made = atom != XCB_ATOM_NONE && bound ? make_connection(fns, c, atom) : nullptr;
  if (made != nullptr) {
    current = made;
  } else {
    fns.disconnect(c);
    mark_failed();
  }
  opening.running = false;
  opening.finished = true;
  pthread_cond_broadcast(&changed);
  pthread_mutex_unlock(&lock);
  return nullptr;
}

// Starts the opening thread, with every signal held back (the host's
// handlers have no business on it) and our own reference to this library.
// Where the library cannot be held so, its code is the program's own, which
// stays.
bool start_opening() {
  Dl_info info{};
  void* self = dladdr(&lock, &info) != 0 && info.dli_fname != nullptr
                   ? dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD)
                   : nullptr;
  sigset_t all, saved;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &saved);
  pthread_t thread;
  const bool started = pthread_create(&thread, nullptr, open_connection, nullptr) == 0;
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  if (!started) {
    if (self != nullptr) dlclose(self);  // not the last reference: the caller's host holds one
    return false;
  }
  opening.running = true;
  opening.finished = false;
  opening.thread = thread;
  opening.self = self;
  return true;
}

// A finished opening thread, to be joined and let go of outside the lock.
struct Finished {
  bool any = false;
  pthread_t thread{};
  void* self = nullptr;
};

Finished take_finished() {
  Finished f;
  if (!opening.finished) return f;
  f = {true, opening.thread, opening.self};
  opening = Opening{};
  return f;
}

// The thread has returned once the join does, so its code may go.
void let_go(const Finished& f) {
  if (!f.any) return;
  pthread_join(f.thread, nullptr);
  if (f.self != nullptr) dlclose(f.self);
}

// The library's connection, opened if need be within `deadline`; null when
// there is none to be had.
Connection* usable_connection(const timespec& deadline) {
  if (current != nullptr) return current;
  if (!may_try_again()) return nullptr;
  if (!opening.running && !start_opening()) {
    mark_failed();
    return nullptr;
  }
  while (opening.running && pthread_cond_timedwait(&changed, &lock, &deadline) == 0) {
  }
  // Still opening: the server missed the call's time, as if it were lost.
  if (opening.running) mark_failed();
  return current;
}

void send(Connection* conn, const Request& r) {
  switch (r.kind) {
    case Request::kRemove: x.deleteProperty(conn->c, r.window, conn->opacity); break;
    case Request::kSet:
      x.changeProperty(conn->c, XCB_PROP_MODE_REPLACE, r.window, conn->opacity, XCB_ATOM_CARDINAL,
                       32, 1, &r.value);
      break;
    case Request::kClear: x.clearArea(conn->c, 1, r.window, 0, 0, 0, 0); break;
  }
}

// Takes in the replies that have come, for whichever calls wait for them.
// XCB reads from the socket in any of its calls that may; the server
// answers in the order of the requests, so while the first waiting call's
// reply is not in, no later one is either, and none that was read is left
// for a call that polls.
void collect_replies(Connection* conn) {
  bool any = false;
  while (Waiter* w = conn->first) {
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (x.pollForReply(conn->c, w->sequence, &reply, &error) == 0) break;
    w->answered = reply != nullptr || error != nullptr;  // neither: the connection failed
    std::free(reply);
    std::free(error);
    conn->first = w->next;
    if (conn->first == nullptr) conn->last = nullptr;
    any = true;
  }
  if (!any) return;
  pthread_cond_broadcast(&changed);
  wake_poller(conn);
}

// Waits, with the lock let go, until the reply to `me`'s request is in, the
// connection is lost or `deadline` passes.
void wait_for_reply(Connection* conn, const Waiter& me, const timespec& deadline) {
  for (;;) {
    collect_replies(conn);
    if (me.answered || conn->lost || x.hasError(conn->c) != 0) return;
    const int millis = millis_until(deadline);
    if (millis == 0) return;
    if (conn->polling) {
      pthread_cond_timedwait(&changed, &lock, &deadline);
      continue;
    }
    conn->polling = true;
    pthread_mutex_unlock(&lock);
    pollfd fds[2] = {{conn->fd, POLLIN, 0}, {conn->wake[0], POLLIN, 0}};
    poll(fds, 2, millis);
    pthread_mutex_lock(&lock);
    conn->polling = false;
    char bytes[16];
    while (read(conn->wake[0], bytes, sizeof bytes) > 0) {
    }
    pthread_cond_broadcast(&changed);  // another waiting call may poll now
  }
}

void commit() {
  const Batch queued = batch;
  batch.count = 0;
  if (queued.count == 0) return;
  const timespec deadline = later(now(), kCallNanos);
  pthread_once(&changedOnce, init_changed);
  PipeGuard guard;
  pthread_mutex_lock(&lock);
  const Finished before = take_finished();  // so that a new one may start
  Connection* conn = bound ? usable_connection(deadline) : nullptr;
  if (conn != nullptr) {
    take_up(conn);
    for (int i = 0; i < queued.count; ++i) send(conn, queued.requests[i]);
    Waiter me{x.getInputFocus(conn->c).sequence, false, nullptr};
    (conn->last != nullptr ? conn->last->next : conn->first) = &me;
    conn->last = &me;
    // The requests are a few dozen bytes, and every call waits for the
    // server to take its own: what is sent and not yet taken is never more
    // than the socket holds, so the flush does not wait either.
    x.flush(conn->c);
    wait_for_reply(conn, me, deadline);
    // We select no events, but a few reach every client, and errors (a bad
    // window) come as events too; let none pile up.
    while (xcb_generic_event_t* event = x.pollForQueuedEvent(conn->c)) std::free(event);
    if (!me.answered || x.hasError(conn->c) != 0) lose(conn);
    release(conn);
  }
  const Finished after = take_finished();  // the one this call waited for, say
  const bool registerAgain = (before.any || after.any) && !registeredAgain;
  registeredAgain = registeredAgain || registerAgain;
  pthread_mutex_unlock(&lock);
  let_go(before);
  let_go(after);
  // An opening thread may still run at process exit, and teardown gives it
  // time to finish; but an opening can register exit handlers of its own
  // (libXau's frees memory that the connect uses), and exit handlers run in
  // the reverse order of registration. Registered again after the first
  // opening, teardown comes before them.
  if (registerAgain) __cxa_atexit(teardown, nullptr, &__dso_handle);
}

void queue(Request::Kind kind, GFXWindow window, uint32_t value = 0) {
  // A call queues two requests at most.
  if (batch.count == sizeof batch.requests / sizeof batch.requests[0]) return;
  batch.requests[batch.count++] = {kind, static_cast<xcb_window_t>(window), value};
}

void* find_module(const char* name) {
  if (std::strcmp(name, "USER32") != 0) return nullptr;
  void* handle = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return nullptr;
  pthread_mutex_lock(&lock);
  if (libxcb == nullptr) {
    libxcb = handle;
    // Registered now, from a call, and not as a static object's destructor
    // at load: at dlclose both run with the library's other destructors,
    // while our reference still keeps libxcb loaded; but at process exit the
    // loader runs the destructors of a library the host links to in an
    // order that may put libxcb's first, whereas exit handlers registered
    // after start-up run before all of them.
    __cxa_atexit(teardown, nullptr, &__dso_handle);
  } else {
    dlclose(handle);  // one reference is enough
    handle = libxcb;
  }
  pthread_mutex_unlock(&lock);
  return handle;
}

int32_t set_layered_attributes(GFXWindow window, uint32_t, uint8_t alpha, uint32_t flags) {
  if ((flags & LWA_ALPHA) == 0) return 0;
  queue(Request::kSet, window, alpha * 0x01010101u);
  return 1;
}

template <class T>
bool bind(void* module, const char* name, T& fn) {
  fn = reinterpret_cast<T>(dlsym(module, name));
  return fn != nullptr;
}

SetLayeredAttributes find_function(void* module, const char* name) {
  if (std::strcmp(name, "SetLayeredWindowAttributes") != 0) return nullptr;
  Xcb found{};
  const bool all = bind(module, "xcb_connect", found.connect) &&
                   bind(module, "xcb_disconnect", found.disconnect) &&
                   bind(module, "xcb_connection_has_error", found.hasError) &&
                   bind(module, "xcb_get_file_descriptor", found.fileDescriptor) &&
                   bind(module, "xcb_flush", found.flush) &&
                   bind(module, "xcb_intern_atom", found.internAtom) &&
                   bind(module, "xcb_intern_atom_reply", found.internAtomReply) &&
                   bind(module, "xcb_change_property", found.changeProperty) &&
                   bind(module, "xcb_delete_property", found.deleteProperty) &&
                   bind(module, "xcb_clear_area", found.clearArea) &&
                   bind(module, "xcb_get_input_focus", found.getInputFocus) &&
                   bind(module, "xcb_poll_for_reply", found.pollForReply) &&
                   bind(module, "xcb_poll_for_queued_event", found.pollForQueuedEvent);
  if (!all) return nullptr;
  pthread_mutex_lock(&lock);
  x = found;
  bound = true;
  pthread_mutex_unlock(&lock);
  return set_layered_attributes;
}

uint32_t get_style(GFXWindow, int32_t) { return 0; }

void set_style(GFXWindow window, int32_t index, uint32_t style) {
  if (index == GWL_EXSTYLE && (style & WS_EX_LAYERED) == 0) queue(Request::kRemove, window);
}

void redraw(GFXWindow window, uint32_t) { queue(Request::kClear, window); }

// Closes the connection and lets go of libxcb. A call still running on
// another thread keeps everything as it is (one that waits for the server
// uses a connection but does not hold the lock), and so does an opening
// thread that has not finished (it uses libxcb): at process exit the system
// closes the connection anyway. An opening thread holds the library, so at dlclose
// none is left; at exit one may be, and its reference stays: letting go of
// it here could unload the code that runs this.
void teardown(void*) {
  if (pthread_mutex_trylock(&lock) != 0) return;
  // An opening under way at exit gets one call's time to finish.
  const timespec deadline = later(now(), kCallNanos);
  while (opening.running && pthread_cond_timedwait(&changed, &lock, &deadline) == 0) {
  }
  if (callsUsing != 0) {
    pthread_mutex_unlock(&lock);
    return;
  }
  if (current != nullptr) close_connection(current);
  current = nullptr;
  failedOnce = false;
  bound = false;
  const Finished finished = take_finished();
  if (!opening.running && libxcb != nullptr) {
    dlclose(libxcb);
    libxcb = nullptr;
  }
  pthread_mutex_unlock(&lock);
  if (finished.any) pthread_join(finished.thread, nullptr);
}

const Platform platform{find_module, find_function, get_style, set_style, redraw, commit};

}  // namespace

const Platform& system_platform() { return platform; }

}  // namespace gfx::window
