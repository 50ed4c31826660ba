// The choice diorama's request and its animation: the record the screens set
// every frame (the moral choice's fork scene, the tram ladder's preview, the
// tutorial's demonstration), the fork layout, and where the tram, the six
// tied people and the lever stand for a request in mode 0. Also the screen
// anchors the renderer projects (the lever hint, the demonstration cue) and
// the screens read back.
//
// Not here: meshes, cameras and the render pass (the diorama renderer turns
// these states into draw items), the tutorial demonstration (diorama_demo.h).
//
// Capacities: one request, 6 people, 3 segments.
// Error policy: pure functions on plain records; out-of-range modes and
// branches are treated as 0. Main thread only.
#pragma once

#include <stdint.h>

enum {
  DIORAMA_MODE_CHOICE = 0,
  DIORAMA_MODE_TRAM = 1,
  DIORAMA_MODE_DEMO = 2,
};

enum {
  DIORAMA_BRANCH_NONE = 0,
  DIORAMA_BRANCH_A = 1,  // the five people
  DIORAMA_BRANCH_B = 2,  // the one person
};

enum {
  DIORAMA_PEOPLE = 6,
  DIORAMA_PEOPLE_A = 5,
  DIORAMA_SEGMENTS = 3,  // main line, branch A, branch B
  DIORAMA_BONES_ROW_FIRST = 1026,
  DIORAMA_DEMO_PERSON_ROW = 1039,
  DIORAMA_DEMO_MARKER_ROW = 1040,
  DIORAMA_TRAM_GENERATIONS = 6,  // mk1 ... mk6
};

// Where mode 1 shows the tram: on the ground at the origin; its turn in a
// square picture (diorama_tram_yaw gives it for the picture's shape).
#define DIORAMA_TRAM_PREVIEW_X 0.0f
#define DIORAMA_TRAM_PREVIEW_Y 0.14f
#define DIORAMA_TRAM_PREVIEW_Z 0.0f
#define DIORAMA_TRAM_PREVIEW_YAW (-0.72f)

// Crowd phases the diorama poses people with.
enum {
  DIORAMA_POSE_WANDER = 0,
  DIORAMA_POSE_KNOCKED = 2,
  DIORAMA_POSE_CARRIED = 3,
  DIORAMA_POSE_TIED = 4,
  DIORAMA_POSE_THROWN = 10,
};

// Set every frame by the screens; all zero when no diorama is wanted.
typedef struct diorama_request {
  uint8_t enabled;
  uint8_t alternate_layout;  // mode 0: lever moved, wider view
  int32_t mode;
  int32_t highlighted_branch;
  int32_t taken_branch;
  float time;  // mode 0: progress 0-1; mode 2: demonstration clock, seconds
  // The tram's generation to show, 1-6 (mk1 ... mk6); 0 shows the tram the
  // city has now.
  int32_t tram_generation;
} diorama_request;

// >>the frame's request
const diorama_request* diorama_request_current(void);
void diorama_request_set(const diorama_request* request);
void diorama_request_clear(void);

// >>anchors (0-1 in both axes, y down, of the diorama's target)
// Written by the renderer after it projects; cleared with `valid` false.
void diorama_set_lever_anchor(bool valid, float x, float y);
void diorama_set_demo_anchor(bool valid, float x, float y);
bool diorama_lever_anchor(float* x, float* y);
bool diorama_demo_anchor(float* x, float* y);
// The anchor from clip coordinates; false when w is at most 0.0001.
bool diorama_anchor_from_clip(float cx, float cy, float cw, float* x, float* y);

// >>layout (mode 0)
typedef struct DioramaSegment {
  float x0, z0, x1, z1;
} DioramaSegment;

typedef struct DioramaPersonSlot {
  float x, y, z, yaw, scale, phase_offset;
  int32_t branch;
} DioramaPersonSlot;

extern const DioramaSegment kDioramaSegments[DIORAMA_SEGMENTS];
extern const DioramaPersonSlot kDioramaPeople[DIORAMA_PEOPLE];
// The lever's ground position for the layout flag.
void diorama_lever_position(bool alternate_layout, float* x, float* z);
// A segment's strip colour (rgb) with the highlighted branch.
void diorama_strip_color(int32_t segment, int32_t highlighted_branch, float rgb[3]);

// >>mode 0 animation
typedef struct DioramaPersonPose {
  int32_t phase;     // DIORAMA_POSE_TIED or DIORAMA_POSE_KNOCKED
  float phase_time;  // knocked: seconds into the fall
  float gait;        // tied: the slot's phase offset
} DioramaPersonPose;

typedef struct DioramaChoiceState {
  float progress;  // smoothstep of the clamped time
  float strip_rgb[DIORAMA_SEGMENTS][3];
  float tram_x, tram_z, tram_yaw;  // yaw: forward is (sin, cos)
  int32_t tram_segment;             // 0 main line or waiting, 1 A, 2 B
  DioramaPersonPose person[DIORAMA_PEOPLE];
  float lever_x, lever_z;
  float lever_quat[4];  // x, y, z, w; identity when upright
} DioramaChoiceState;

void diorama_choice_state(const diorama_request* request, DioramaChoiceState* out);
