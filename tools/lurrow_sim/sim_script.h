// The runner's input script: timed pointer presses, moves and releases at
// ground points, lever pulls and gameplay commands, expanded into a sorted
// list of primitive events and played back frame by frame.
//
// Format: one entry per line; "#" starts a comment; blank lines are ignored.
//   TIME press X Z          the mouse button goes down at ground point (X, Z)
//   TIME move X Z           the mouse moves to (X, Z)
//   TIME release [X Z]      the button goes up (after moving to (X, Z))
//   TIME tap X Z            press, and release one frame later
//   TIME drag X0 Z0 X1 Z1 D press at (X0, Z0), glide to (X1, Z1) over D
//                           seconds, release there
//   TIME lever              a tap on the lever at (0, -7.75)
//   TIME command KIND [ID0 [ID1 [I0 [I1 [F0 [F1]]]]]]
//                           a gameplay command (see gameplay_command)
//   TIME repeat COUNT PERIOD
//     ...entries with times relative to each repetition...
//   end
// TIME is in seconds of simulated time (>= 0); an entry takes effect in the
// frame whose interval [start, start + dt) holds it. Points are metres on the ground
// plane; they are turned into framebuffer positions with the game's view
// record. At most one button edge happens per frame: a release that falls in
// the frame of its press waits for the next frame.
//
// Capacity: 65536 primitive events. Errors name the line.
#pragma once

#include <stdint.h>

#include "game/records/gameplay_types.h"

enum {
  SIM_SCRIPT_EVENT_CAP = 65536,
};

enum {
  SIM_EV_PRESS = 0,
  SIM_EV_MOVE = 1,
  SIM_EV_RELEASE = 2,
  SIM_EV_COMMAND = 3,
  SIM_EV_GLIDE = 4,  // move linearly from (x, z) to (x1, z1) over `duration`
};

typedef struct SimScriptEvent {
  double time;
  uint32_t order;  // line order, to keep equal times stable
  int32_t kind;
  float x, z;
  float x1, z1;
  double duration;
  bool has_point;
  GameplayCommand command;
} SimScriptEvent;

typedef struct SimScript {
  SimScriptEvent* events;  // heap, SIM_SCRIPT_EVENT_CAP entries
  int32_t count;
} SimScript;

// Parses a script text; false with a message ("script line %d: ...").
bool sim_script_parse(SimScript* script, const char* text, char* msg, int msg_len);
bool sim_script_load(SimScript* script, const char* path, char* msg, int msg_len);
void sim_script_free(SimScript* script);

// Playback state of the one mouse pointer the script drives.
typedef struct SimPointer {
  bool active;
  bool down;
  float x, z;  // ground point
  int32_t next;  // next event to play
  bool gliding;
  double glide_start, glide_end;
  float gx0, gz0, gx1, gz1;
} SimPointer;

typedef struct SimFrameInput {
  bool pressed;
  bool released;
  int32_t command_count;
  GameplayCommand commands[64];
} SimFrameInput;

// Plays the events due before `frame_end` into the pointer and the frame's
// edges and commands.
void sim_script_play(const SimScript* script, SimPointer* pointer, double frame_start, double frame_end,
                     SimFrameInput* out);
