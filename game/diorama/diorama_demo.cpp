#include "game/diorama/diorama_demo.h"

#include <math.h>

#include "game/diorama/diorama.h"
#include "game/diorama/diorama_view.h"

namespace {

const float kPi = 3.14159265f;
const float kStandZ = 0.16f;
const float kPickupEnd = 0.62f;
const float kDragEnd = 1.95f;
const float kCarryEnd = 3.2f;
const float kFallLength = 0.5611182f;
const float kFallEnd = kCarryEnd + kFallLength;  // 3.7611182
const float kTiedEnd = 5.05f;
const float kTiedZ = 0.21308562f;
const float kHalfTrackWidth = 1.375f;
const float kCarryLift = 1.15f;
// The hand's side against the picture's height while pressing: a palm a
// little wider than the carried person (a larger hand hides the picture).
const float kHandOfHeight = 0.3f;

float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
float smooth(float u) {
  u = clamp01(u);
  return u * u * (3.0f - 2.0f * u);
}

// The cue slides in from 0.8 to the right of x0, rests there, drags to the track and then sways
// over it.
void cue_point(float d, float x0, float* x, float* z) {
  if (d < 0.45f) {
    float s = smooth(d / 0.45f);
    *x = x0 + 0.8f * (1.0f - s);
    *z = kStandZ;
  } else if (d < kPickupEnd) {
    *x = x0;
    *z = kStandZ;
  } else if (d < kDragEnd) {
    // 1.33 is kDragEnd - kPickupEnd, so s reaches 1 just as the drag ends.
    float s = smooth((d - kPickupEnd) / 1.33f);
    *x = x0 + s * (TUTORIAL_DEMO_TRACK_X - x0);
    *z = kStandZ + s * 0.14f;
  } else {
    float f = d - kDragEnd;
    *x = TUTORIAL_DEMO_TRACK_X + 0.07f * sinf(4.6f * f);
    *z = 0.3f + 0.09f * sinf(3.1f * f + 1.1f);
  }
}

}  // namespace

tutorial_demo_state tutorial_demo_state_at(float T, float b) {
  tutorial_demo_state s = {};
  float d = fmodf(T, TUTORIAL_DEMO_LOOP);
  if (!(d > 0)) d = 0;  // a negative remainder (or NaN) is the loop's start
  s.loop_time = d;
  float x0 = b > 1.575f ? b : 1.575f;

  cue_point(d, x0, &s.cue_x, &s.cue_z);
  if (d < 0.52f) s.cue = 0;
  else if (d < kPickupEnd) s.cue = (d - 0.52f) / 0.1f;
  else if (d < kCarryEnd) s.cue = 1;
  else if (d < 3.4f) s.cue = 1.0f - (d - kCarryEnd) / 0.2f;
  else s.cue = 0;
  s.cue = clamp01(s.cue);
  s.cue_visible = d < 3.62f;
  s.cue_stage = d < 0.92f ? 1 : d < kDragEnd ? 2 : d < kTiedEnd ? 3 : 0;

  s.yaw = 3.75f;
  s.marker_yaw = 1.5707963f;
  if (d < kPickupEnd) {
    s.stage = TUTORIAL_DEMO_STAGE_STANDING;
    s.stage_time = d;
    s.x = x0;
    s.z = kStandZ;
  } else if (d < kCarryEnd) {
    s.stage = TUTORIAL_DEMO_STAGE_CARRIED;
    s.stage_time = d - kPickupEnd;
    cue_point(d - 0.12f, x0, &s.x, &s.z);
    s.lift = kCarryLift;
    if (fabsf(s.cue_x - TUTORIAL_DEMO_TRACK_X) <= kHalfTrackWidth) {
      s.highlight = 2;
      s.marker_shown = true;
      s.marker_x = TUTORIAL_DEMO_TRACK_X;
      s.marker_z = s.cue_z;
    } else {
      s.highlight = 1;
    }
  } else if (d < kFallEnd) {
    s.stage = TUTORIAL_DEMO_STAGE_FALLING;
    float g = d - kCarryEnd;
    float l = g / kFallLength;
    s.stage_time = g;
    s.x = -0.4119073f + 0.06190729f * l;
    s.z = 0.21053794f + 0.0025476813f * l;
    float lift = -4.9f * g * g + 0.7f * g + 1.15f;
    s.lift = lift > 0 ? lift : 0;
    s.yaw = 3.75f - 2.1792037f * smooth(l);
    s.marker_shown = true;
    s.marker_x = TUTORIAL_DEMO_TRACK_X;
    s.marker_z = kTiedZ;
  } else if (d < kTiedEnd) {
    s.stage = TUTORIAL_DEMO_STAGE_TIED;
    s.stage_time = d - kFallEnd;
    s.x = TUTORIAL_DEMO_TRACK_X;
    s.z = kTiedZ;
    s.yaw = 1.5707963f;
  } else {
    s.stage = TUTORIAL_DEMO_STAGE_NONE;
    s.stage_time = d - kTiedEnd;
  }
  return s;
}

DioramaDemoView diorama_demo_view(float aspect) {
  DioramaDemoView v = {};
  float a = aspect > 0.1f ? aspect : 0.1f;
  // Keeps half the width at 1.95 for aspects from 0.1 to about 2.44. Beyond that the height stops
  // at 0.8 and the width grows: aspect 3 gives 2.4 and a span of 2.3.
  float s = 1.95f / a;
  if (s < 0.8f) s = 0.8f;
  v.half_height = s;
  v.half_width = aspect * s;
  float g = 2.0f * (v.half_width - 1.25f);
  v.span = g < 2 ? 2 : (g > 4.5f ? 4.5f : g);
  v.start_offset = v.span - 0.35f;
  float y = 0.5f * v.span - 0.35f;
  v.eye[0] = -6.713451f;
  v.eye[1] = y;
  v.eye[2] = 9.192533f;
  v.target[0] = 1.0f;
  v.target[1] = y;
  v.target[2] = 0.0f;
  return v;
}

DioramaDemoFigure diorama_demo_figure(const tutorial_demo_state* s, float T, float view_angle) {
  DioramaDemoFigure f = {};
  switch (s->stage) {
    case TUTORIAL_DEMO_STAGE_TIED: f.phase = DIORAMA_POSE_TIED; break;
    case TUTORIAL_DEMO_STAGE_FALLING: f.phase = DIORAMA_POSE_THROWN; break;
    case TUTORIAL_DEMO_STAGE_CARRIED: f.phase = DIORAMA_POSE_CARRIED; break;
    // Standing and the empty tail both land here. The sway uses the unfolded clock T, so it does
    // not restart with the loop.
    default:
      f.phase = DIORAMA_POSE_WANDER;
      f.gait = 0.22f * sinf(1.4f * T);
      break;
  }
  f.phase_time = s->stage_time;
  int32_t tier = s->highlight;
  f.x = s->x;
  f.y = s->lift;
  f.z = s->z;
  f.yaw = s->yaw;
  f.scale = 1.0f;
  if (f.phase == DIORAMA_POSE_CARRIED) {
    f.scale = 1.22f;
    // A pop at pickup: the scale peaks at 1.48 after 0.11 s and is back to 1.22 at 0.22 s.
    if (s->stage_time < 0.22f) f.scale += 0.26f * sinf(kPi * s->stage_time / 0.22f);
    if (tier > 1) f.scale += 0.075f * (0.5f + 0.5f * sinf(2.0f * kPi * T));
    // The shift divides by the sine, so near-level views skip it. It uses the final scale and must
    // stay after the two additions above.
    float se = sinf(view_angle);
    if (se > 0.05f)
      f.z += -cosf(view_angle) / se * (0.5f * f.scale + s->lift - 0.75f - 0.34f * (tier > 1 ? 1.0f : 0.0f));
  }
  f.outline[0] = tier < 1 ? 2.6f : 1.0f;
  f.outline[1] = (float)tier;
  f.outline[2] = tier < 1 ? 1.0f : 0.0f;
  f.outline[3] = (float)DIORAMA_DEMO_PERSON_ROW;
  // The shadow shrinks with height: factor 1 on the ground, about 0.63 at a lift of 1.15.
  float r = 1.0f / (0.5f * s->lift + 1.0f);
  if (!(r > 0)) r = 0;
  f.stamp_pos[0] = f.x - 0.1936088f * r;
  f.stamp_pos[1] = 0.01f;
  f.stamp_pos[2] = f.z + 0.07036786f * r;
  f.stamp_scale[0] = 0.82f * r;
  f.stamp_scale[1] = 0.014f;
  f.stamp_scale[2] = 0.34f * r;
  f.stamp_yaw = (f.phase == DIORAMA_POSE_TIED || f.phase == DIORAMA_POSE_THROWN)
                    ? atan2f(-cosf(s->yaw), sinf(s->yaw))
                    : -2.792983f;
  return f;
}

float diorama_demo_sprite_size(float cue) { return (1.18f - 0.18f * clamp01(cue)) * kHandOfHeight; }

DioramaDemoCamera diorama_demo_camera(const DioramaDemoView* view, float aspect) {
  DioramaDemoCamera c = {};
  float d[3] = {view->eye[0] - view->target[0], 0.0f, view->eye[2] - view->target[2]};
  float len = sqrtf(d[0] * d[0] + d[2] * d[2]);
  if (!(len > 1e-6f)) d[0] = 0, d[2] = 1, len = 1;
  const float ce = cosf(DIORAMA_DEMO_ELEVATION), se = sinf(DIORAMA_DEMO_ELEVATION);
  for (int i = 0; i < 3; ++i) c.target[i] = view->target[i];
  c.eye[0] = c.target[0] + 12.0f * ce * d[0] / len;
  c.eye[1] = c.target[1] + 12.0f * se;
  c.eye[2] = c.target[2] + 12.0f * ce * d[2] / len;
  // The track under the action, the person standing, lifted at both ends of
  // the carry (as tall as the carried scale makes it) and lying tied.
  const float x0 = view->start_offset > 1.575f ? view->start_offset : 1.575f, tx = TUTORIAL_DEMO_TRACK_X;
  const float head = 0.9f, lifted = kCarryLift + 0.75f;  // a carried person hangs from the hand
  // The people's points keep room for the figure's width round them.
  const float w = 0.07f;
  const DioramaFitPoint pts[] = {
      {tx - 0.48f, 0.0f, -0.3f, 0.0f}, {tx + 0.48f, 0.0f, -0.3f, 0.0f}, {tx - 0.48f, 0.0f, 0.8f, 0.0f},
      {tx + 0.48f, 0.0f, 0.8f, 0.0f},  {x0, 0.0f, kStandZ, w},          {x0, head, kStandZ, w},
      {x0, lifted, kStandZ, w},        {tx, lifted, 0.3f, w},            {tx, kCarryLift, 0.3f, w},
  };
  DioramaFrame f = diorama_fit(c.eye, c.target, pts, int32_t(sizeof pts / sizeof pts[0]), aspect, {0.05f, 0.05f, 0.05f});
  c.half_height = f.half_height, c.center_x = f.center_x, c.center_y = f.center_y;
  return c;
}
