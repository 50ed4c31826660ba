// The tram's track: an ellipse with semi-axes 6 m (x) and 4 m (z) centred at
// (0, -0.6). The rail point of a ground point is the ellipse point at the
// point's own angle; a point is on the rails within 1.375 m of it.
#pragma once

#include <math.h>


static inline float track_angle_of(float x, float z) { return atan2f(x / 6.0f, (z + 0.6f) / 4.0f); }

static inline void track_point(float theta, float* x, float* z) {
  *x = 6.0f * sinf(theta);
  *z = 4.0f * cosf(theta) - 0.6f;
}

// Unit tangent in the direction of travel (rising angle).
static inline void track_tangent(float theta, float* tx, float* tz) {
  float dx = 6.0f * cosf(theta), dz = -4.0f * sinf(theta);
  float len = sqrtf(dx * dx + dz * dz);
  if (len > 1e-6f) {
    dx /= len;
    dz /= len;
  }
  *tx = dx;
  *tz = dz;
}

// Metres of track per radian at that angle.
static inline float track_speed_at(float theta) {
  float c = cosf(theta), s = sinf(theta);
  return sqrtf(36.0f * c * c + 16.0f * s * s);
}

// The rail point of a ground point and the squared distance to it.
static inline float track_rail_point(float x, float z, float* rx, float* rz) {
  track_point(track_angle_of(x, z), rx, rz);
  float dx = x - *rx, dz = z - *rz;
  return dx * dx + dz * dz;
}

static inline bool track_on_rails(float x, float z) {
  float rx, rz;
  return track_rail_point(x, z, &rx, &rz) <= 1.375f * 1.375f;
}
