// The scene quality's automatic choice: frames slower than 1/15 s at full
// size bring the half size after the first three seconds; half-size frames
// under 30 ms bring the full size back; pauses and the fixed modes change
// nothing.
#include <gtest/gtest.h>

#include "game/render/render_quality.h"

namespace {

// `frames` frames of `ms` each from `*now`; whether the last one left the
// next frame at half size.
bool run(RenderQuality* q, double* now, int frames, double ms) {
  for (int i = 0; i < frames; ++i) {
    *now += ms / 1000.0;
    render_quality_note_frame(q, *now);
  }
  return render_quality_half(q);
}

TEST(RenderQuality, AutoFollowsTheFrameRate) {
  struct Step {
    int frames;
    double ms;
    bool half;
  };
  struct Case {
    const char* name;
    Step steps[4];
  } cases[] = {
      {"fast frames stay full", {{200, 20, false}, {0, 0, false}}},
      {"slow frames wait out the first three seconds", {{40, 70, false}, {10, 70, true}, {0, 0, false}}},
      {"half comes back to full when half-size frames are fast", {{60, 90, true}, {80, 40, true}, {150, 25, false}}},
      {"between the two limits nothing changes", {{60, 90, true}, {200, 45, true}, {0, 0, false}}},
      {"a pause is no frame time", {{60, 40, false}, {3, 900, false}, {60, 40, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderQuality q;
    render_quality_set_mode(&q, GAME_RENDER_QUALITY_AUTO);
    double now = 100.0;
    for (const Step& s : c.steps) {
      if (s.frames == 0) break;
      EXPECT_EQ(run(&q, &now, s.frames, s.ms), s.half) << s.frames << " frames of " << s.ms << " ms";
    }
  }
}

TEST(RenderQuality, FixedModesIgnoreTheFrameRate) {
  for (uint8_t mode : {(uint8_t)GAME_RENDER_QUALITY_FULL, (uint8_t)GAME_RENDER_QUALITY_HALF}) {
    RenderQuality q;
    render_quality_set_mode(&q, mode);
    double now = 1.0;
    EXPECT_EQ(run(&q, &now, 100, 200), mode == GAME_RENDER_QUALITY_HALF);
    EXPECT_EQ(run(&q, &now, 300, 10), mode == GAME_RENDER_QUALITY_HALF);
  }
  RenderQuality q;
  EXPECT_DEATH(render_quality_set_mode(&q, 3), "unknown quality mode");
}

}  // namespace
