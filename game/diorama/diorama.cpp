/*
 * Holds the one diorama request the screens write each frame and the two screen anchors the
 * renderer projects, and works out the mode 0 scene. The request and anchors are plain file-level
 * records that setters overwrite and getters read back. diorama_choice_state does not read that
 * stored request: it takes one as an argument, clears its output and derives everything from the
 * request's time, branches and layout flag, so equal requests give equal states. A single eased
 * progress drives both the tram and the falls, which keeps them in step.
 */
#include "game/diorama/diorama.h"

#include <math.h>

namespace {

diorama_request g_request;
struct Anchor {
  bool valid;
  float x, y;
};
Anchor g_lever;
Anchor g_demo;

const float kTramWaitX = 4.05f;
const float kMainStartX = 4.65f;
const float kMainRun = 3.93f;  // 4.65 -> 0.72
// Close to the main line's share of the whole path (3.93 of about 8.95 units), so the tram's speed
// barely changes at the fork.
const float kMainShare = 0.43f;
const float kKnockFrom = 0.78f;
// 0.78 + 0.22 = 1, so the fall ends exactly when progress does.
const float kKnockSpan = 0.22f;
const float kKnockTime = 0.78f;
const float kLeverW = 0.8391627f;
const float kLeverAxis = 0.5438348f;

float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// The result also indexes kDioramaSegments, so unknown values must become 0 before any lookup.
int32_t branch_or_none(int32_t b) { return b == DIORAMA_BRANCH_A || b == DIORAMA_BRANCH_B ? b : DIORAMA_BRANCH_NONE; }

}  // namespace

// Indexed by branch value. Both branches start at x 0.72, where the main run ends (4.65 - 3.93);
// move these together or the tram jumps at the fork.
const DioramaSegment kDioramaSegments[DIORAMA_SEGMENTS] = {
    {4.65f, 0.0f, 0.72f, 0.0f},
    {0.72f, 0.0f, -4.05f, -1.58f},
    {0.72f, 0.0f, -4.05f, 1.58f},
};

// The five A slots lie on branch A's line, from 66% of its length in steps of 7.2%, with the yaw
// matching its slope. Moving a segment means recomputing them.
const DioramaPersonSlot kDioramaPeople[DIORAMA_PEOPLE] = {
    {-2.4282f, 0.17f, -1.0428f, -0.3198626f, 0.74f, 0.0f, DIORAMA_BRANCH_A},
    {-2.77164f, 0.17f, -1.15656f, -0.3198626f, 0.74f, 0.65f, DIORAMA_BRANCH_A},
    {-3.11508f, 0.17f, -1.27032f, -0.3198626f, 0.66f, 1.3f, DIORAMA_BRANCH_A},
    {-3.45852f, 0.17f, -1.38408f, -0.3198626f, 0.74f, 1.95f, DIORAMA_BRANCH_A},
    {-3.80196f, 0.17f, -1.49784f, -0.3198626f, 0.74f, 2.6f, DIORAMA_BRANCH_A},
    {-3.42f, 0.17f, 1.37f, 0.3198625f, 0.74f, 3.25f, DIORAMA_BRANCH_B},
};

// Points at the live record, so its contents change with the next set or clear.
const diorama_request* diorama_request_current(void) { return &g_request; }
void diorama_request_set(const diorama_request* request) { g_request = *request; }
void diorama_request_clear(void) { g_request = diorama_request{}; }

void diorama_set_lever_anchor(bool valid, float x, float y) { g_lever = {valid, x, y}; }
void diorama_set_demo_anchor(bool valid, float x, float y) { g_demo = {valid, x, y}; }

// Leaves x and y untouched when it returns false.
bool diorama_lever_anchor(float* x, float* y) {
  if (!g_lever.valid) return false;
  *x = g_lever.x;
  *y = g_lever.y;
  return true;
}

bool diorama_demo_anchor(float* x, float* y) {
  if (!g_demo.valid) return false;
  *x = g_demo.x;
  *y = g_demo.y;
  return true;
}

bool diorama_anchor_from_clip(float cx, float cy, float cw, float* x, float* y) {
  // Written as a negated comparison so that a NaN w is refused too.
  if (!(cw > 0.0001f)) return false;
  *x = 0.5f + 0.5f * cx / cw;
  *y = 0.5f - 0.5f * cy / cw;
  return true;
}

void diorama_lever_position(bool alternate_layout, float* x, float* z) {
  *x = alternate_layout ? 4.75f : 6.1f;
  *z = alternate_layout ? -3.1f : -0.7f;
}

void diorama_strip_color(int32_t segment, int32_t highlighted_branch, float rgb[3]) {
  static const float kColor[DIORAMA_SEGMENTS][2][3] = {
      {{0.5f, 0.48f, 0.44f}, {0.5f, 0.48f, 0.44f}},
      {{0.68f, 0.2f, 0.17f}, {0.96f, 0.24f, 0.18f}},
      {{0.12f, 0.4f, 0.52f}, {0.14f, 0.62f, 0.8f}},
  };
  int32_t s = segment >= 0 && segment < DIORAMA_SEGMENTS ? segment : 0;
  // Without the s != 0 test, "no highlight" (0) would match the main line.
  int32_t lit = s != 0 && branch_or_none(highlighted_branch) == s ? 1 : 0;
  for (int i = 0; i < 3; ++i) rgb[i] = kColor[s][lit][i];
}

void diorama_choice_state(const diorama_request* request, DioramaChoiceState* out) {
  *out = DioramaChoiceState{};
  float t = clamp01(request->time);
  // Eases both ends: time 0.25 gives 0.156, time 0.5 gives 0.5.
  float p = t * t * (3.0f - 2.0f * t);
  out->progress = p;
  int32_t taken = branch_or_none(request->taken_branch);
  for (int32_t s = 0; s < DIORAMA_SEGMENTS; ++s) diorama_strip_color(s, request->highlighted_branch, out->strip_rgb[s]);

  const float half_pi = 1.5707963f;
  if (taken == DIORAMA_BRANCH_NONE) {
    out->tram_x = kTramWaitX;
    out->tram_yaw = -half_pi;
  } else if (p <= kMainShare) {
    out->tram_x = kMainStartX - kMainRun * p / kMainShare;
    out->tram_yaw = -half_pi;
  } else {
    const DioramaSegment& seg = kDioramaSegments[taken];
    // Rescales the rest of the progress to 0-1 along the branch: p = 0.715 gives q = 0.5.
    float q = (p - kMainShare) / (1.0f - kMainShare);
    out->tram_x = seg.x0 + (seg.x1 - seg.x0) * q;
    out->tram_z = seg.z0 + (seg.z1 - seg.z0) * q;
    out->tram_yaw = atan2f(seg.x1 - seg.x0, seg.z1 - seg.z0);
    out->tram_segment = taken;
  }

  for (int32_t i = 0; i < DIORAMA_PEOPLE; ++i) {
    DioramaPersonPose& pose = out->person[i];
    // At p = 0.78 the tram is at x of about -2.21, just short of the first A person at -2.43.
    // Everyone on the taken branch falls at the same moment.
    if (taken != DIORAMA_BRANCH_NONE && p >= kKnockFrom && kDioramaPeople[i].branch == taken) {
      pose.phase = DIORAMA_POSE_KNOCKED;
      pose.phase_time = clamp01((p - kKnockFrom) / kKnockSpan) * kKnockTime;
    } else {
      pose.phase = DIORAMA_POSE_TIED;
      pose.gait = kDioramaPeople[i].phase_offset;
    }
  }

  diorama_lever_position(request->alternate_layout != 0, &out->lever_x, &out->lever_z);
  out->lever_quat[3] = 1.0f;
  if (taken != DIORAMA_BRANCH_NONE) {
    const DioramaSegment& seg = kDioramaSegments[taken];
    float dx = seg.x1 - out->lever_x, dz = seg.z1 - out->lever_z;
    float len = sqrtf(dx * dx + dz * dz);
    // A lever standing on the branch end has no direction to lean in; it stays upright instead of
    // dividing by zero.
    if (len > 1e-6f) {
      dx /= len;
      dz /= len;
      // Rotating the upright handle about (dz, 0, -dx) leans its top towards
      // the branch end.
      out->lever_quat[0] = dz * kLeverAxis;
      out->lever_quat[1] = 0.0f;
      out->lever_quat[2] = -dx * kLeverAxis;
      out->lever_quat[3] = kLeverW;
    }
  }
}
