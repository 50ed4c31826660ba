// The scene quality's automatic choice from the real frame times.
#include "game/render/render_quality.h"

#include "engine/core/core.h"

namespace {

const double kSlowMs = 1000.0 / 15.0;  // slower than this at full size: go half
const double kFastMs = 30.0;           // faster than this at half size: go full
const double kSettleSeconds = 3.0;     // after a start or a switch (shader builds, caches)
const double kStallSeconds = 0.5;      // a longer gap is a pause, not a frame time
const double kSmoothing = 0.1;

}  // namespace

void render_quality_set_mode(RenderQuality* q, uint8_t mode) {
  if (mode > GAME_RENDER_QUALITY_AUTO) qv_fatal("render_quality_set_mode", "unknown quality mode");
  *q = RenderQuality{};
  q->mode = mode;
}

bool render_quality_half(const RenderQuality* q) {
  return q->mode == GAME_RENDER_QUALITY_HALF || (q->mode == GAME_RENDER_QUALITY_AUTO && q->half);
}

void render_quality_note_frame(RenderQuality* q, double now) {
  if (q->mode != GAME_RENDER_QUALITY_AUTO) return;
  double last = q->last_frame;
  q->last_frame = now;
  if (last <= 0.0) {
    q->settled_at = now + kSettleSeconds;
    return;
  }
  double gap = now - last;
  if (!(gap > 0.0) || gap > kStallSeconds) return;
  double ms = gap * 1000.0;
  q->frame_ms = q->frame_ms > 0.0 ? q->frame_ms + (ms - q->frame_ms) * kSmoothing : ms;
  if (now < q->settled_at) return;
  bool switch_now = q->half ? q->frame_ms < kFastMs : q->frame_ms > kSlowMs;
  if (!switch_now) return;
  q->half = !q->half;
  q->frame_ms = 0.0;
  q->settled_at = now + kSettleSeconds;
}
