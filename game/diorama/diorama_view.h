// The diorama's framing: the orthographic window that holds a mode's content
// (the fork with its lever and the tram's run, or the tram alone) for the
// picture's aspect, with clearance at the edges, so that whatever the card's
// shape the content fills the picture and nothing it needs is cut (the
// lever's target ring, the preview's caption along the foot).
//
// Not here: the projection matrices (the diorama renderer builds them from
// the frame), the demonstration's view (diorama_demo.h).
//
// Pure functions on plain records; a point list that is empty or an aspect
// that is not positive gives the unit window around the target.
#pragma once

#include <stdint.h>

enum { DIORAMA_FIT_POINT_CAP = 32 };

// A point the picture must show, in world space, with its own clearance
// (a share of the picture's height kept free around it).
typedef struct DioramaFitPoint {
  float x, y, z;
  float pad;
} DioramaFitPoint;

// Clearance kept free inside each edge, as shares of the picture's height.
typedef struct DioramaFitMargins {
  float side, top, bottom;
} DioramaFitMargins;

// The window in view space: its half-height (the half-width is aspect
// times it) and its centre, right and up of the line of sight.
typedef struct DioramaFrame {
  float half_height;
  float center_x, center_y;
} DioramaFrame;

// The view-space position (right, up) of a world point seen from `eye`
// towards `target` with the world's up (0, 1, 0).
void diorama_view_point(const float eye[3], const float target[3], const float p[3], float* x, float* y);

// The smallest window of the given aspect holding every point with its
// clearance and the margins.
DioramaFrame diorama_fit(const float eye[3], const float target[3], const DioramaFitPoint* points, int32_t count,
                         float aspect, DioramaFitMargins margins);

// Mode 0's eye for the picture's aspect (the target is the origin): the
// three-quarter view from the fork's left front up to an aspect of 2, turning
// to a higher side view over the main line by an aspect of 3.2, where a
// long, low card would otherwise show the diagonal fork small in its middle.
void diorama_choice_eye(float aspect, float eye[3]);

// What each mode must show. Mode 0: the main line's start, the branch ends,
// the waiting tram with its pole, the tram at the end of its run and the
// lever, whose hint anchor keeps room for the card's target ring. Mode 1:
// the tram's body and pole at the preview's spot and turn.
int32_t diorama_choice_points(bool alternate_layout, DioramaFitPoint* out, int32_t cap);
int32_t diorama_tram_points(float aspect, DioramaFitPoint* out, int32_t cap);

// Mode 1's turn of the tram for the picture's aspect: the tram seen nearly
// end on (yaw -0.72) in a square picture, turning to show its side with a
// little of one end in a long, low one (from an aspect of 1.3 to 2).
float diorama_tram_yaw(float aspect);

// The clearance of the lever's hint anchor: the card's ring (28 interface
// units across) in the smallest picture the card lays out (about 150 units
// high), and a little more.
#define DIORAMA_LEVER_RING_PAD 0.11f
