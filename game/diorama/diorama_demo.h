// The tutorial's demonstration in the diorama (mode 2): a person picked up,
// carried over a straight track by the drag cue, dropped and tied, looping
// every 5.3 s. `tutorial_demo_state` is the script's state at a clock value;
// `diorama_demo_figure` turns it into what the renderer draws (pose phase,
// scale, outline, shadow stamp); `diorama_demo_view` is the mode-2 camera's
// framing for the used area's aspect.
//
// Not here: meshes and the pass (the diorama renderer), the tutorial card.
// Pure functions; a negative clock counts as the loop's start.
#pragma once

#include <stdint.h>

enum {
  TUTORIAL_DEMO_STAGE_NONE = 0,
  TUTORIAL_DEMO_STAGE_STANDING = 1,
  TUTORIAL_DEMO_STAGE_CARRIED = 2,
  TUTORIAL_DEMO_STAGE_FALLING = 3,
  TUTORIAL_DEMO_STAGE_TIED = 4,
};

#define TUTORIAL_DEMO_LOOP 5.3f
#define TUTORIAL_DEMO_TRACK_X (-0.35f)

typedef struct tutorial_demo_state {
  float loop_time;  // d = T mod 5.3
  // the drag cue
  float cue_x, cue_z;
  float cue;  // 0-1, sizes the cue sprite
  bool cue_visible;
  int32_t cue_stage;  // 1 press, 2 drag, 3 release, 0 none
  // the featured person
  int32_t stage;  // TUTORIAL_DEMO_STAGE_*
  float stage_time;
  float x, z, lift, yaw;
  int32_t highlight;  // 0-2: the outline's tier input
  // the tied marker (its yaw is pi/2)
  bool marker_shown;
  float marker_x, marker_z, marker_yaw;
} tutorial_demo_state;

// T: the demonstration clock (s); b: the start offset from the diorama's
// walking span (the person stands at max(b, 1.575)).
tutorial_demo_state tutorial_demo_state_at(float T, float b);

// The mode-2 camera for a used area's aspect.
typedef struct DioramaDemoView {
  float half_height, half_width;
  float span;  // g: clamp(2 (half_width - 1.25), 2, 4.5)
  float start_offset;  // g - 0.35, the demonstration's b
  float eye[3], target[3];
} DioramaDemoView;
DioramaDemoView diorama_demo_view(float aspect);

typedef struct DioramaDemoFigure {
  int32_t phase;  // crowd phase for the pose builder
  float phase_time, gait;
  float scale;
  float x, y, z, yaw;
  float outline[4];  // (width, tier, flag, row)
  float stamp_pos[3], stamp_scale[3], stamp_yaw;
} DioramaDemoFigure;

// view_angle: the demonstration's elevation e in radians (0 for the level
// view, which skips the carried lift correction).
DioramaDemoFigure diorama_demo_figure(const tutorial_demo_state* s, float T, float view_angle);
// The cue sprite's side as a fraction of the target's height.
float diorama_demo_sprite_size(float cue);

// The camera the demonstration is drawn with: the view above raised by
// DIORAMA_DEMO_ELEVATION about its target (a level view shows the track as
// a line and the tied person as a smudge on it), framed to hold the track
// under the action, the standing person and the lifted one.
typedef struct DioramaDemoCamera {
  float eye[3], target[3];
  float half_height, center_x, center_y;  // the window, in view space
} DioramaDemoCamera;
#define DIORAMA_DEMO_ELEVATION 0.5236f  // 30 degrees
DioramaDemoCamera diorama_demo_camera(const DioramaDemoView* view, float aspect);
