// Frame capture: one rendered frame of the window's default framebuffer as a
// binary PPM ("P6\n<w> <h>\n255\n", then RGB rows from the top). The whole
// frame is written by the entry point after the frame is drawn; the scene
// capture is armed before the frame and written by the renderer from inside
// the window pass, before the UI.
//
// The size is the one given to qv_gfx_set_framebuffer_size. Every failure
// (no path, zero or oversized framebuffer, no memory, read-back failure, a
// file that cannot be opened or written) is logged under "gfx" with the path
// and returned as false, so the program can exit with an error status. A
// partially written file is left in place.
#pragma once

#include <stdint.h>

enum { CAPTURE_PATH_CAP = 260 };

bool capture_write_ppm(const char* path);

// Stores `path` (cut to 259 characters) as the pending scene capture; null
// or empty clears it.
void capture_arm_scene(const char* path);
bool capture_scene_pending(void);
// Writes the pending scene capture, if any, and clears it. False when one was
// pending and could not be written (also remembered for capture_scene_failed).
bool capture_run_pending(void);
bool capture_scene_failed(void);
