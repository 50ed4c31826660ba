// The screen navigator: a registry of named screens and a stack of screen
// instances, changed only through requests that are carried out over one or
// more frames, with per-screen callbacks for readiness, entering, updating,
// drawing, transitions and leaving. The bottom of the stack is a root screen;
// modal screens stack on top of it. Each frame the top screen is updated and
// drawn and, under a modal top, also the nearest root screen below it.
//
// Not here: what the screens show and the back-key rules (the game's screens
// apply them through these requests).
//
// Capacities: 64 screens, 128 stack entries, 64-byte argument blocks, one
// pending request.
//
// Error policy: everything here is driven by our own code, so every misuse
// stops the program (qv_fatal): a bad registry, a name that is not
// registered, an argument block that does not match the screen, a call on a
// navigator that is not created, a per-frame call or a request from inside a
// preparing/leaving/transition callback, a frame counter that goes
// backwards, a readiness poll answering other than 0 or 1, and a screen that
// stays preparing for 36000 frames or in transition for 3600.
// Main thread only.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct qv_ui_context;

enum {
  NAV_SCREEN_CAP = 64,
  NAV_STACK_CAP = 128,
  NAV_PAYLOAD_CAP = 64,
  NAV_NAME_MAX = 127,
  NAV_NO_SCREEN = 255,
  NAV_PREPARE_FRAME_LIMIT = 36000,
  NAV_TRANSITION_FRAME_LIMIT = 3600,
};

typedef enum NavRequestKind {
  NAV_REQUEST_START = 0,
  NAV_REQUEST_PUSH = 1,
  NAV_REQUEST_REPLACE = 2,
  NAV_REQUEST_POP = 3,
  NAV_REQUEST_POP_TO_DEPTH = 4,
  NAV_REQUEST_POP_TO = 5,
  NAV_REQUEST_CLOSE_MODALS = 6,
} NavRequestKind;

// What a request call answers.
enum {
  NAV_ACCEPTED = 0,
  NAV_BUSY = 1,           // another request is pending: its id is returned
  NAV_ALREADY_SHOWN = 2,  // push: the screen (without payload) is the top; close: no modal is open
  NAV_BAD_DEPTH = 4,      // pop to depth: the depth is not below the current one
};

typedef enum NavScreenState {
  NAV_SCREEN_NOT_PREPARED = 0,
  NAV_SCREEN_PREPARING = 1,
  NAV_SCREEN_READY = 2,
} NavScreenState;

// Every callback is optional and gets the screen's context.
typedef struct NavCallbacks {
  int (*poll)(void* context);  // readiness: 0 not yet, 1 ready
  void (*enter)(void* context, uint64_t request_id);
  void (*leave)(void* context);
  void (*update)(void* context, float dt);
  void (*draw)(void* context, struct qv_ui_context* ui, bool interactive);
  void (*transition_begin)(void* context);
  bool (*transition_poll)(void* context);  // true when the transition is done
} NavCallbacks;

typedef struct NavScreen {
  const char* name;  // 1–127 of a–z 0–9 - . _, starting with a–z or _; unique
  uint8_t modal;     // 0 root, 1 modal
  uint8_t keep_prepared;
  uint8_t updates_underneath;  // a modal lets the root below it keep updating
  uint32_t payload_size;       // 0–64: the argument block a request must carry
  void* context;
  const NavCallbacks* callbacks;
} NavScreen;

typedef struct NavResult {
  uint64_t request_id;
  uint8_t kind;  // NavRequestKind
  int32_t outcome;
} NavResult;

// Copies and checks the registry (count 1–64).
void nav_create(const NavScreen* registry, uint32_t count);
// Leave callbacks of every prepared screen, top of the stack first.
void nav_destroy(void);
bool nav_created(void);

// Requests. `args` must be present with exactly the screen's payload size
// when it has one, and absent otherwise. `request_id` (optional) receives the
// new request's id, or the pending one's when busy.
uint64_t nav_start(const char* root_name, const void* args, uint32_t args_size);
int nav_push(const char* name, const void* args, uint32_t args_size, uint64_t* request_id);
int nav_replace(const char* name, const void* args, uint32_t args_size, uint64_t* request_id);
int nav_pop(uint64_t* request_id);
int nav_pop_to_depth(uint32_t depth, uint64_t* request_id);
int nav_pop_to(const char* name, uint64_t* request_id);
int nav_close_modals(uint64_t* request_id);

// Queries.
// The top screen's index (NAV_NO_SCREEN before the first commit) and its
// argument block (optional out).
uint32_t nav_top(const void** args);
const char* nav_screen_name(uint32_t screen);
uint32_t nav_depth(void);
bool nav_is_shown(const char* name);  // has an entry above the root
bool nav_busy(void);
bool nav_is_visible(const char* name);  // the top, or the root under a modal top
bool nav_modal_open(void);              // a modal screen is visible
NavScreenState nav_screen_state(const char* name);
NavResult nav_last_result(void);

// Per frame: process the pending request (before the screens update), then
// update and draw the visible screens.
void nav_process(uint64_t frame, float dt);
void nav_update(float dt);
void nav_draw(struct qv_ui_context* ui);
// While a request is pending: a full-screen element "scene/navigation/input_gate"
// above every screen that captures all pointer input for the frame. Declared
// last in the frame's UI.
#define NAV_INPUT_GATE_ID "scene/navigation/input_gate"
void nav_input_gate(struct qv_ui_context* ui);
