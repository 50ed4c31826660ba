// Recording a session (--record-input FILE) and playing it again (--replay
// FILE), so that a bug report is a file and a replay is a test.
//
// A recording starts with the frame the game starts in (the boot is done:
// the game pack is loaded, the save read) and holds every frame's time
// step, the wall clock and the monotonic clock, and the window's input as
// its callbacks delivered it (input_recording.h). While recording and while
// replaying, both clocks are read once at the start of a frame and the save
// system and the runtime read them from there, so the save stamps, the
// ability deadlines and the autosave's timing follow the recording; the
// recorded input enters where the callbacks deliver theirs, so the input
// frame, the interface's pointer resolution and the scene run as they did.
// The random streams start from fixed seeds or from the save and need
// nothing. Input before the game has started reaches nothing, and is dropped
// in both modes, so that the first frame begins alike.
//
// Files beside FILE: FILE.start.json, the save the session started from (a
// session that began with a new game has none; its language is in the
// header), and FILE.end.json, the save it ended with. The recording is
// written to FILE.partial as it goes and becomes FILE when the game ends in
// order: a session that crashed leaves FILE.partial, which replays up to
// where it stopped. A replay plays in a save folder of its own (FILE.replay,
// or --save-root DIR when given, which must hold no save) from the copy, ends
// after the last frame, and says whether it ended with the very bytes of
// FILE.end.json; the exit status is 1 when not. The same build on the same
// kind of machine replays exactly; another system's maths library differs in
// the last bits, which the crowd's paths make large (the replay says so).
//
// Error policy: a file that cannot be read or written, or is not a
// recording, refuses the start with a message (exit status 2 from the
// caller). Main thread only.
#pragma once

#include <stddef.h>

#include "app/command_line.h"

enum {
  REPLAY_DRAW = 0,          // the frame is drawn as usual
  REPLAY_LAYOUT_ONLY = 1,   // --no-draw: the interface is laid out, nothing drawn
  REPLAY_DRAW_NOTHING = 2,  // the recorded frame drew nothing (its graphics context was lost)
};

// Before the engine starts, after the save folder option is applied: opens
// the recording (a replay: reads and checks it, sets the window's size, the
// start and the save folder in `options`, copies the save it started from).
bool replay_prepare(AppOptions* options, char* error, size_t error_cap);
// After the save system's start: the clocks of the frame.
void replay_install_clocks(void);
// First in a frame: the frame's step and clocks.
void replay_frame_begin(void);
// After the window's events (and the input script), before the input frame;
// `started`: the game has started.
void replay_frame_input(bool started);
// How this frame is drawn (REPLAY_DRAW, REPLAY_LAYOUT_ONLY, REPLAY_DRAW_NOTHING).
int replay_frame_drawing(void);
// Last in a frame: `started` as the frame ends, `drawn` whether it drew.
void replay_frame_end(bool started, bool drawn);
// After the shut-down: the recording finished and the end save copied, or
// the replay's save compared. 1 when the replay ended with another save.
int replay_finish(void);
