// The navigator's registry checks, requests and their processing stages.
#include "game/navigator/navigator.h"

#include <string.h>

#include "engine/core/core.h"

namespace {

struct StackEntry {
  uint8_t screen;
  uint8_t payload[NAV_PAYLOAD_CAP];
};

// A request goes through these stages, one or more frames each.
enum Stage : uint8_t { kStageNone, kStagePrepare, kStageTransition };

struct Request {
  uint64_t id;
  uint8_t kind;
  uint8_t target;
  uint32_t depth;
  uint8_t payload[NAV_PAYLOAD_CAP];
  Stage stage;
  uint32_t stage_frames;
  bool transition_begun;
  // The stack once the request is carried out.
  StackEntry next[NAV_STACK_CAP];
  uint32_t next_count;
};

struct Navigator {
  bool created;
  NavScreen screens[NAV_SCREEN_CAP];
  NavScreenState states[NAV_SCREEN_CAP];
  uint32_t screen_count;
  StackEntry stack[NAV_STACK_CAP];
  uint32_t stack_count;
  Request request;
  bool pending;
  uint64_t next_id;
  uint64_t last_frame;
  bool any_frame;
  uint32_t in_frame_call;         // process / update / draw on the call stack
  uint32_t in_request_callback;   // enter / poll / leave / transition on the call stack
  NavResult last_result;
};

Navigator g_nav;

// >>checks
void require_created(const char* function) {
  if (!g_nav.created) qv_fatal(function, "the navigator is not created");
}

void require_request_allowed(const char* function) {
  require_created(function);
  if (g_nav.in_request_callback > 0) qv_fatal(function, "requests cannot be made from a navigator callback");
}

bool valid_name(const char* name) {
  if (!name) return false;
  size_t n = strnlen(name, NAV_NAME_MAX + 1);
  if (n == 0 || n > NAV_NAME_MAX) return false;
  if (!((name[0] >= 'a' && name[0] <= 'z') || name[0] == '_')) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = name[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

uint32_t find_screen(const char* function, const char* name) {
  for (uint32_t i = 0; i < g_nav.screen_count; ++i)
    if (name && strcmp(g_nav.screens[i].name, name) == 0) return i;
  qv_fatal(function, "the screen name is not registered");
}

void check_args(const char* function, uint32_t screen, const void* args, uint32_t args_size) {
  uint32_t want = g_nav.screens[screen].payload_size;
  bool ok = want == 0 ? args == nullptr && args_size == 0 : args != nullptr && args_size == want;
  if (!ok) qv_fatal(function, "the argument block does not match the screen's payload size");
}

// >>stack helpers
bool is_modal(uint32_t screen) { return g_nav.screens[screen].modal != 0; }

// The index of the last root entry, or -1.
int32_t last_root(const StackEntry* stack, uint32_t count) {
  for (int32_t i = (int32_t)count - 1; i >= 0; --i)
    if (!is_modal(stack[i].screen)) return i;
  return -1;
}

// Top and (under a modal top) the root below it; NAV_NO_SCREEN when absent.
void visible_of(const StackEntry* stack, uint32_t count, uint32_t* top, uint32_t* base) {
  *top = *base = NAV_NO_SCREEN;
  if (count == 0) return;
  *top = stack[count - 1].screen;
  if (!is_modal(*top)) return;
  int32_t r = last_root(stack, count);
  if (r >= 0) *base = stack[r].screen;
}

bool on_stack(const StackEntry* stack, uint32_t count, uint32_t screen) {
  for (uint32_t i = 0; i < count; ++i)
    if (stack[i].screen == screen) return true;
  return false;
}

// >>requests
uint64_t begin_request(uint8_t kind, uint32_t target, const void* args, uint32_t args_size, uint32_t depth) {
  Request& r = g_nav.request;
  r = Request{};
  r.id = g_nav.next_id++;
  if (g_nav.next_id >= (1ull << 53)) g_nav.next_id = 1;
  r.kind = kind;
  r.target = (uint8_t)target;
  r.depth = depth;
  if (args_size > 0) memcpy(r.payload, args, args_size);
  g_nav.pending = true;
  return r.id;
}

int busy(uint64_t* request_id) {
  if (request_id) *request_id = g_nav.request.id;
  return NAV_BUSY;
}

int accept(uint8_t kind, uint32_t target, const void* args, uint32_t args_size, uint32_t depth,
           uint64_t* request_id) {
  uint64_t id = begin_request(kind, target, args, args_size, depth);
  if (request_id) *request_id = id;
  return NAV_ACCEPTED;
}

// The stack after the pending request.
void compute_next(Request* r) {
  memcpy(r->next, g_nav.stack, sizeof(StackEntry) * g_nav.stack_count);
  r->next_count = g_nav.stack_count;
  auto append = [r]() {
    if (r->next_count == NAV_STACK_CAP) qv_fatal("nav_process", "the screen stack is full (128 entries)");
    StackEntry& e = r->next[r->next_count++];
    e.screen = r->target;
    memcpy(e.payload, r->payload, sizeof e.payload);
  };
  switch ((NavRequestKind)r->kind) {
    case NAV_REQUEST_START:
      r->next_count = 0;
      append();
      break;
    case NAV_REQUEST_PUSH:
      // A root screen replaces the modals above the last root.
      if (!is_modal(r->target)) r->next_count = (uint32_t)(last_root(r->next, r->next_count) + 1);
      append();
      break;
    case NAV_REQUEST_REPLACE:
      r->next_count -= 1;
      append();
      break;
    case NAV_REQUEST_POP:
      r->next_count -= 1;
      break;
    case NAV_REQUEST_POP_TO_DEPTH:
      r->next_count = r->depth;
      break;
    case NAV_REQUEST_POP_TO:
      for (int32_t i = (int32_t)r->next_count - 1; i >= 1; --i)
        if (r->next[i].screen == r->target) {
          r->next_count = (uint32_t)i + 1;
          break;
        }
      break;
    case NAV_REQUEST_CLOSE_MODALS:
      r->next_count = (uint32_t)(last_root(r->next, r->next_count) + 1);
      break;
  }
}

// >>processing stages
// Prepares every screen that will be visible; true once all are ready.
bool prepare(Request* r) {
  uint32_t top, base;
  visible_of(r->next, r->next_count, &top, &base);
  bool all_ready = true;
  const uint32_t visible[2] = {base, top};
  for (uint32_t s : visible) {
    if (s == NAV_NO_SCREEN || g_nav.states[s] == NAV_SCREEN_READY) continue;
    const NavScreen& screen = g_nav.screens[s];
    const NavCallbacks* cb = screen.callbacks;
    g_nav.in_request_callback++;
    if (g_nav.states[s] == NAV_SCREEN_NOT_PREPARED) {
      g_nav.states[s] = NAV_SCREEN_PREPARING;
      if (cb->enter) cb->enter(screen.context, r->id);
    }
    int answer = cb->poll ? cb->poll(screen.context) : 1;
    g_nav.in_request_callback--;
    if (answer == 1) {
      g_nav.states[s] = NAV_SCREEN_READY;
    } else if (answer == 0) {
      all_ready = false;
    } else {
      qv_fatal("nav_process", "a readiness poll answered other than 0 or 1");
    }
  }
  return all_ready;
}

// Runs the outgoing top's transition when the visible top changes; true when done.
bool transition(Request* r) {
  uint32_t old_top, old_base, new_top, new_base;
  visible_of(g_nav.stack, g_nav.stack_count, &old_top, &old_base);
  visible_of(r->next, r->next_count, &new_top, &new_base);
  if (old_top == NAV_NO_SCREEN || old_top == new_top) return true;
  const NavScreen& screen = g_nav.screens[old_top];
  const NavCallbacks* cb = screen.callbacks;
  if (!cb->transition_begin && !cb->transition_poll) return true;
  g_nav.in_request_callback++;
  if (!r->transition_begun) {
    r->transition_begun = true;
    if (cb->transition_begin) cb->transition_begin(screen.context);
  }
  bool done = cb->transition_poll ? cb->transition_poll(screen.context) : true;
  g_nav.in_request_callback--;
  return done;
}

void leave_and_commit(Request* r) {
  for (uint32_t i = g_nav.stack_count; i-- > 0;) {
    uint32_t s = g_nav.stack[i].screen;
    if (on_stack(r->next, r->next_count, s) || g_nav.screens[s].keep_prepared) continue;
    if (g_nav.states[s] == NAV_SCREEN_NOT_PREPARED) continue;  // already left (a screen stacked twice)
    g_nav.in_request_callback++;
    if (g_nav.screens[s].callbacks->leave) g_nav.screens[s].callbacks->leave(g_nav.screens[s].context);
    g_nav.in_request_callback--;
    g_nav.states[s] = NAV_SCREEN_NOT_PREPARED;
  }
  memcpy(g_nav.stack, r->next, sizeof(StackEntry) * r->next_count);
  g_nav.stack_count = r->next_count;
  g_nav.last_result = {r->id, r->kind, NAV_ACCEPTED};
  g_nav.pending = false;
}

// Whether the base root keeps updating under the modals above it.
bool base_updates() {
  int32_t r = last_root(g_nav.stack, g_nav.stack_count);
  for (uint32_t i = (uint32_t)(r + 1); i < g_nav.stack_count; ++i)
    if (!g_nav.screens[g_nav.stack[i].screen].updates_underneath) return false;
  return true;
}

struct FrameCall {
  explicit FrameCall(const char* function) {
    require_created(function);
    if (g_nav.in_frame_call > 0 || g_nav.in_request_callback > 0)
      qv_fatal(function, "called from inside a navigator callback");
    g_nav.in_frame_call++;
  }
  ~FrameCall() { g_nav.in_frame_call--; }
};

}  // namespace

// >>lifetime
void nav_create(const NavScreen* registry, uint32_t count) {
  if (g_nav.created) qv_fatal("nav_create", "the navigator already exists");
  if (!registry || count < 1 || count > NAV_SCREEN_CAP) qv_fatal("nav_create", "the registry must hold 1 to 64 screens");
  for (uint32_t i = 0; i < count; ++i) {
    const NavScreen& s = registry[i];
    if (!valid_name(s.name)) qv_fatal("nav_create", "a screen name breaks the naming rules");
    for (uint32_t j = 0; j < i; ++j)
      if (strcmp(registry[j].name, s.name) == 0) qv_fatal("nav_create", "two screens share a name");
    if (!s.callbacks) qv_fatal("nav_create", "a screen has no callbacks table");
    if (s.modal > 1 || s.updates_underneath > 1 || s.keep_prepared > 1)
      qv_fatal("nav_create", "modal, keep_prepared and updates_underneath must be 0 or 1");
    if (s.payload_size > NAV_PAYLOAD_CAP) qv_fatal("nav_create", "a payload is larger than 64 bytes");
  }
  g_nav = Navigator{};
  memcpy(g_nav.screens, registry, sizeof(NavScreen) * count);
  g_nav.screen_count = count;
  g_nav.next_id = 1;
  g_nav.created = true;
}

void nav_destroy(void) {
  require_created("nav_destroy");
  for (uint32_t i = g_nav.stack_count; i-- > 0;) {
    uint32_t s = g_nav.stack[i].screen;
    if (g_nav.states[s] == NAV_SCREEN_NOT_PREPARED) continue;
    g_nav.states[s] = NAV_SCREEN_NOT_PREPARED;
    if (g_nav.screens[s].callbacks->leave) g_nav.screens[s].callbacks->leave(g_nav.screens[s].context);
  }
  g_nav = Navigator{};
}

bool nav_created(void) { return g_nav.created; }

// >>requests
uint64_t nav_start(const char* root_name, const void* args, uint32_t args_size) {
  require_request_allowed("nav_start");
  uint32_t s = find_screen("nav_start", root_name);
  if (is_modal(s)) qv_fatal("nav_start", "the start screen must be a root screen");
  check_args("nav_start", s, args, args_size);
  if (g_nav.pending) return 0;
  return begin_request(NAV_REQUEST_START, s, args, args_size, 0);
}

int nav_push(const char* name, const void* args, uint32_t args_size, uint64_t* request_id) {
  require_request_allowed("nav_push");
  uint32_t s = find_screen("nav_push", name);
  check_args("nav_push", s, args, args_size);
  if (g_nav.pending) return busy(request_id);
  if (g_nav.screens[s].payload_size == 0 && g_nav.stack_count > 0 && g_nav.stack[g_nav.stack_count - 1].screen == s)
    return NAV_ALREADY_SHOWN;
  return accept(NAV_REQUEST_PUSH, s, args, args_size, 0, request_id);
}

int nav_replace(const char* name, const void* args, uint32_t args_size, uint64_t* request_id) {
  require_request_allowed("nav_replace");
  uint32_t s = find_screen("nav_replace", name);
  check_args("nav_replace", s, args, args_size);
  if (g_nav.pending) return busy(request_id);
  if (g_nav.stack_count == 0) qv_fatal("nav_replace", "the stack is empty");
  if (is_modal(s) != is_modal(g_nav.stack[g_nav.stack_count - 1].screen))
    qv_fatal("nav_replace", "the new screen must be of the same kind as the top");
  return accept(NAV_REQUEST_REPLACE, s, args, args_size, 0, request_id);
}

int nav_pop(uint64_t* request_id) {
  require_request_allowed("nav_pop");
  if (g_nav.pending) return busy(request_id);
  if (g_nav.stack_count <= 1) qv_fatal("nav_pop", "nothing above the root to pop");
  return accept(NAV_REQUEST_POP, NAV_NO_SCREEN, nullptr, 0, 0, request_id);
}

int nav_pop_to_depth(uint32_t depth, uint64_t* request_id) {
  require_request_allowed("nav_pop_to_depth");
  if (depth < 1) qv_fatal("nav_pop_to_depth", "the depth must keep the root (at least 1)");
  if (g_nav.pending) return busy(request_id);
  if (depth >= g_nav.stack_count) return NAV_BAD_DEPTH;
  return accept(NAV_REQUEST_POP_TO_DEPTH, NAV_NO_SCREEN, nullptr, 0, depth, request_id);
}

int nav_pop_to(const char* name, uint64_t* request_id) {
  require_request_allowed("nav_pop_to");
  uint32_t s = find_screen("nav_pop_to", name);
  if (g_nav.pending) return busy(request_id);
  return accept(NAV_REQUEST_POP_TO, s, nullptr, 0, 0, request_id);
}

int nav_close_modals(uint64_t* request_id) {
  require_request_allowed("nav_close_modals");
  if (g_nav.pending) return busy(request_id);
  if (!nav_modal_open()) return NAV_ALREADY_SHOWN;
  return accept(NAV_REQUEST_CLOSE_MODALS, NAV_NO_SCREEN, nullptr, 0, 0, request_id);
}

// >>queries
uint32_t nav_top(const void** args) {
  require_created("nav_top");
  if (g_nav.stack_count == 0) {
    if (args) *args = nullptr;
    return NAV_NO_SCREEN;
  }
  const StackEntry& top = g_nav.stack[g_nav.stack_count - 1];
  if (args) *args = g_nav.screens[top.screen].payload_size ? top.payload : nullptr;
  return top.screen;
}

const char* nav_screen_name(uint32_t screen) {
  require_created("nav_screen_name");
  if (screen >= g_nav.screen_count) qv_fatal("nav_screen_name", "no such screen index");
  return g_nav.screens[screen].name;
}

uint32_t nav_depth(void) {
  require_created("nav_depth");
  return g_nav.stack_count;
}

bool nav_is_shown(const char* name) {
  require_created("nav_is_shown");
  uint32_t s = find_screen("nav_is_shown", name);
  for (uint32_t i = 1; i < g_nav.stack_count; ++i)
    if (g_nav.stack[i].screen == s) return true;
  return false;
}

bool nav_busy(void) {
  require_created("nav_busy");
  return g_nav.pending;
}

bool nav_is_visible(const char* name) {
  require_created("nav_is_visible");
  uint32_t s = find_screen("nav_is_visible", name);
  uint32_t top, base;
  visible_of(g_nav.stack, g_nav.stack_count, &top, &base);
  return s == top || s == base;
}

bool nav_modal_open(void) {
  require_created("nav_modal_open");
  return g_nav.stack_count > 0 && is_modal(g_nav.stack[g_nav.stack_count - 1].screen);
}

NavScreenState nav_screen_state(const char* name) {
  require_created("nav_screen_state");
  return g_nav.states[find_screen("nav_screen_state", name)];
}

NavResult nav_last_result(void) {
  require_created("nav_last_result");
  return g_nav.last_result;
}

// >>per frame
void nav_process(uint64_t frame, float dt) {
  (void)dt;
  FrameCall call("nav_process");
  if (g_nav.any_frame && frame < g_nav.last_frame) qv_fatal("nav_process", "the frame counter went backwards");
  g_nav.any_frame = true;
  g_nav.last_frame = frame;
  if (!g_nav.pending) return;
  Request* r = &g_nav.request;
  if (r->stage == kStageNone) {
    compute_next(r);
    r->stage = kStagePrepare;
  }
  if (r->stage == kStagePrepare) {
    if (!prepare(r)) {
      if (++r->stage_frames >= NAV_PREPARE_FRAME_LIMIT) qv_fatal("nav_process", "a screen is preparing for too long");
      return;
    }
    r->stage = kStageTransition;
    r->stage_frames = 0;
  }
  if (!transition(r)) {
    if (++r->stage_frames >= NAV_TRANSITION_FRAME_LIMIT) qv_fatal("nav_process", "a transition is taking too long");
    return;
  }
  leave_and_commit(r);
}

void nav_update(float dt) {
  FrameCall call("nav_update");
  uint32_t top, base;
  visible_of(g_nav.stack, g_nav.stack_count, &top, &base);
  if (base != NAV_NO_SCREEN && base_updates() && g_nav.screens[base].callbacks->update)
    g_nav.screens[base].callbacks->update(g_nav.screens[base].context, dt);
  if (top != NAV_NO_SCREEN && g_nav.screens[top].callbacks->update)
    g_nav.screens[top].callbacks->update(g_nav.screens[top].context, dt);
}

void nav_draw(struct qv_ui_context* ui) {
  FrameCall call("nav_draw");
  uint32_t top, base;
  visible_of(g_nav.stack, g_nav.stack_count, &top, &base);
  bool calm = !g_nav.pending;
  if (base != NAV_NO_SCREEN && g_nav.screens[base].callbacks->draw)
    g_nav.screens[base].callbacks->draw(g_nav.screens[base].context, ui, false);
  if (top != NAV_NO_SCREEN && g_nav.screens[top].callbacks->draw)
    g_nav.screens[top].callbacks->draw(g_nav.screens[top].context, ui, calm);
}
