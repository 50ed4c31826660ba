// The scene's quality: the scene and ink images at the window's size (full),
// at half its size (half: about half the fragment work, a coarser picture
// with thicker rims), or chosen by the frame rate (auto: half while frames
// take longer than 1/15 s, full again once half-size frames take under
// 30 ms, so that a full frame would stay above 15 frames a second). Auto
// watches the real time between drawn scene frames, not the game's clock.
// Pure (no GL): the renderer feeds it and asks it.
#pragma once

#include <stdint.h>

enum {
  GAME_RENDER_QUALITY_FULL = 0,
  GAME_RENDER_QUALITY_HALF = 1,
  GAME_RENDER_QUALITY_AUTO = 2,
};

typedef struct RenderQuality {
  uint8_t mode;        // GAME_RENDER_QUALITY_*
  bool half;           // auto: the frames are drawn at half size now
  double last_frame;   // real seconds of the last scene frame (0: none yet)
  double settled_at;   // auto decides nothing before this time
  double frame_ms;     // smoothed time between scene frames (0: no sample yet)
} RenderQuality;

// Sets the mode; auto starts at full size and watches afresh.
void render_quality_set_mode(RenderQuality* q, uint8_t mode);
// Whether the next scene frame is drawn at half size.
bool render_quality_half(const RenderQuality* q);
// A scene frame drawn at real time `now` (seconds).
void render_quality_note_frame(RenderQuality* q, double now);
