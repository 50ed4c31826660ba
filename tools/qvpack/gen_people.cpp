// The people's figures: soft low-poly bodies on the walker rig, outfits as
// shells over them, tier effects, the boss and the mayor's pieces. Every
// piece is a lathe (a profile revolved about an axis through a frame) bound
// rigidly to one bone; ellipsoids and limbs are lathes too. Winding follows
// the normals, so every face is counter-clockwise seen from outside.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "engine/core/core.h"
#include "tools/qvpack/people_meshes.h"

namespace {

const float kPi = 3.14159265358979f;

// vertex() and triangle() check the first two limits. kMaxProfile is not checked, so callers must
// keep to it: at most 24 points in lathe, 23 rings in ellipsoid_part, and 22 points in section
// when both ends are capped.
enum {
  kMaxVertices = 4096,
  kMaxIndices = 12288,
  kMaxProfile = 24,
};

// These numbers go unchanged into the joints stream, so they must match the skeleton's bone order.
// The A limbs are on the -x side and the B limbs on the +x side.
enum Bone {
  BODY = 0,
  CHEST = 1,
  UPPER_ARM_A = 2,
  UPPER_ARM_B = 3,
  LEG_A = 4,
  LEG_B = 5,
  FOREARM_A = 6,
  HAND_A = 7,
  FOREARM_B = 8,
  HAND_B = 9,
};

struct V3 {
  float x, y, z;
};
V3 v3(float x, float y, float z) { return {x, y, z}; }
V3 add(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 mul(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// A zero vector comes back unchanged instead of dividing by zero, so callers cannot count on
// length 1 for degenerate input.
V3 unit(V3 a) {
  float l = sqrtf(dot(a, a));
  return l > 0.0f ? mul(a, 1.0f / l) : a;
}
V3 lerp(V3 a, V3 b, float t) { return add(a, mul(sub(b, a), t)); }

struct Rgb {
  float r, g, b;
};

// A figure under construction. `cloth` marks painted cloth (vertex alpha
// 0.6) that the body shader may vary per person; the rest has alpha 1.
struct Figure {
  float pos[kMaxVertices][3];
  float nrm[kMaxVertices][3];
  uint8_t col[kMaxVertices][4];
  // One bone per vertex: there is no blending, so pieces on different bones must overlap or meet
  // at the joints.
  uint8_t bone[kMaxVertices];
  uint32_t vertex_count;
  uint32_t idx[kMaxIndices];
  uint32_t index_count;
  // paint, cloth and current_bone are a drawing state that vertex() stamps on each new vertex.
  // They last until changed, so set them before adding a piece; helpers such as front and head
  // leave their own values behind.
  Rgb paint;
  bool cloth;
  int current_bone;
};

// Leaving out the third argument also switches cloth off; it does not keep the previous setting.
void paint(Figure* f, Rgb c, bool cloth = false) {
  f->paint = c;
  f->cloth = cloth;
}

// The normal may have any length, as it is made unit here. Returns the new vertex's index for use
// in triangle().
uint32_t vertex(Figure* f, V3 p, V3 n) {
  if (f->vertex_count >= kMaxVertices) qv_fatal("qvpack_gen_people_mesh", "figure vertex capacity");
  uint32_t i = f->vertex_count++;
  f->pos[i][0] = p.x, f->pos[i][1] = p.y, f->pos[i][2] = p.z;
  V3 u = unit(n);
  f->nrm[i][0] = u.x, f->nrm[i][1] = u.y, f->nrm[i][2] = u.z;
  const float c[4] = {f->paint.r, f->paint.g, f->paint.b, f->cloth ? 0.6f : 1.0f};
  // Clamps to 0..1, then rounds to a byte. The cloth alpha 0.6 becomes 153 and the plain alpha 1
  // becomes 255.
  for (int k = 0; k < 4; ++k) f->col[i][k] = uint8_t(lroundf((c[k] < 0 ? 0 : c[k] > 1 ? 1 : c[k]) * 255.0f));
  f->bone[i] = uint8_t(f->current_bone);
  return i;
}

// A triangle, turned so that its face agrees with its vertices' normals;
// triangles without area are left out.
void triangle(Figure* f, uint32_t a, uint32_t b, uint32_t c) {
  V3 pa = {f->pos[a][0], f->pos[a][1], f->pos[a][2]};
  V3 pb = {f->pos[b][0], f->pos[b][1], f->pos[b][2]};
  V3 pc = {f->pos[c][0], f->pos[c][1], f->pos[c][2]};
  V3 face = cross(sub(pb, pa), sub(pc, pa));
  // The cross product's length is twice the area, so this drops slivers as well as the triangles
  // that collapse where a lathe's radius is 0.
  if (dot(face, face) < 1e-14f) return;
  V3 n = {f->nrm[a][0] + f->nrm[b][0] + f->nrm[c][0], f->nrm[a][1] + f->nrm[b][1] + f->nrm[c][1],
          f->nrm[a][2] + f->nrm[b][2] + f->nrm[c][2]};
  if (f->index_count + 3 > kMaxIndices) qv_fatal("qvpack_gen_people_mesh", "figure index capacity");
  // The summed vertex normals decide which side is outside, so callers need not care about the
  // order of a, b and c. The normals must therefore be right before the triangle is added.
  bool flip = dot(face, n) < 0.0f;
  f->idx[f->index_count++] = a;
  f->idx[f->index_count++] = flip ? c : b;
  f->idx[f->index_count++] = flip ? b : c;
}

// Where a lathe stands: origin, axis u, and the two radial axes scaled by
// sx and sz (elliptic sections).
struct Frame {
  // u carries the profile's height, e1 and e2 its radius. e1 and e2 need not be perpendicular to
  // u: the hair and the beret tilt only u, which shears the shape.
  V3 o, u, e1, e2;
  // Neither scale may be zero, because lathe divides by them for the normals.
  float sx, sz;
};

// The origin is at height 0, so profile heights are plain y values in the figure.
Frame upright(float x, float z, float sx = 1.0f, float sz = 1.0f) {
  return {v3(x, 0, z), v3(0, 1, 0), v3(1, 0, 0), v3(0, 0, 1), sx, sz};
}

// A frame whose axis runs from a towards b (profile heights from 0 at a).
Frame along(V3 a, V3 b, float sx = 1.0f, float sz = 1.0f) {
  V3 u = unit(sub(b, a));
  // The helper axis must not be nearly parallel to u, or the cross product would shrink to
  // nothing. Axes close to z, such as the coins' in rich_effect, take x instead.
  V3 side = fabsf(u.z) < 0.9f ? v3(0, 0, 1) : v3(1, 0, 0);
  // For a vertical axis, upward or downward, e1 lies along x and e2 along z, so sx sets the width
  // and sz the depth of a standing or hanging piece.
  V3 e1 = unit(cross(u, side));
  V3 e2 = unit(cross(e1, u));
  return {a, u, e1, e2, sx, sz};
}

// Revolves the profile (radius, height) points, bottom to top, in `sides`
// steps. Smooth lathes share normals between bands; others keep each band
// flat along the profile (crisp caps and rims).
void lathe(Figure* f, const Frame& fr, const float (*rh)[2], int n, int sides, bool smooth) {
  float seg_n[kMaxProfile][2];
  for (int k = 0; k + 1 < n; ++k) {
    float dr = rh[k + 1][0] - rh[k][0], dh = rh[k + 1][1] - rh[k][1];
    float l = sqrtf(dr * dr + dh * dh);
    // The segment's direction turned by a quarter to point outwards: a rising wall gives (1, 0), a
    // bottom cap running outwards (0, -1), a top cap running inwards (0, 1). A profile listed from
    // top to bottom would get inward normals and faces.
    seg_n[k][0] = l > 0 ? dh / l : 0;
    seg_n[k][1] = l > 0 ? -dr / l : 0;
  }
  for (int k = 0; k + 1 < n; ++k) {
    // Room for sides + 1 vertices, so sides may be at most 16. Each band makes both its rings
    // anew, even in smooth lathes, which costs (n - 1) * 2 * (sides + 1) vertices. A six-sided
    // limb takes 3 * 2 * 7 = 42.
    uint32_t ring[2][17];
    for (int e = 0; e < 2; ++e) {
      int pk = k + e;
      float nr = seg_n[k][0], nh = seg_n[k][1];
      // The normal at a profile point is the mean direction of the segments that meet there; the
      // first and last points have just one. If two segments cancel out, the band's own flat
      // normal stays.
      if (smooth) {
        float ar = 0, ah = 0;
        if (pk > 0) ar += seg_n[pk - 1][0], ah += seg_n[pk - 1][1];
        if (pk + 1 < n) ar += seg_n[pk][0], ah += seg_n[pk][1];
        float l = sqrtf(ar * ar + ah * ah);
        if (l > 1e-6f) nr = ar / l, nh = ah / l;
      }
      for (int s = 0; s <= sides; ++s) {
        // The ring closes with a second vertex at the starting angle. The modulo makes it exactly
        // the same position, where computing cos(2π) could leave a hairline gap.
        float t = 2.0f * kPi * float(s % sides) / float(sides);
        float c = cosf(t), sn = sinf(t);
        V3 radial = add(mul(fr.e1, c * fr.sx), mul(fr.e2, sn * fr.sz));
        V3 p = add(add(fr.o, mul(fr.u, rh[pk][1])), mul(radial, rh[pk][0]));
        // Positions multiply by sx and sz but normals divide by them, as a stretched surface
        // requires. With sz 0.5 the depth halves while the normal's share along e2 doubles.
        // vertex() restores unit length.
        V3 nrm = add(mul(add(mul(fr.e1, c / fr.sx), mul(fr.e2, sn / fr.sz)), nr), mul(fr.u, nh));
        ring[e][s] = vertex(f, p, nrm);
      }
    }
    // Two triangles per side. Where one ring has radius 0, one of the two has no area and
    // triangle() drops it, so a six-sided limb ends with 6 + 12 + 6 = 24 triangles.
    for (int s = 0; s < sides; ++s) {
      triangle(f, ring[0][s], ring[0][s + 1], ring[1][s + 1]);
      triangle(f, ring[0][s], ring[1][s + 1], ring[1][s]);
    }
  }
}

// An ellipsoid about c with radii (rx, ry, rz) along the frame axes
// (e1, u, e2), between polar angles a0 and a1 (0 = bottom, π = top).
void ellipsoid_part(Figure* f, Frame fr, float ry, int sides, int rings, float a0, float a1) {
  // The profile has unit radius, so the frame's sx and sz are the actual radii rx and rz. Heights
  // run from -ry at angle 0 through 0 at π/2 to +ry at π; a0 must be below a1 to keep the
  // bottom-to-top order.
  float prof[kMaxProfile][2];
  for (int k = 0; k <= rings; ++k) {
    float a = a0 + (a1 - a0) * float(k) / float(rings);
    prof[k][0] = sinf(a);
    prof[k][1] = -cosf(a) * ry;
  }
  lathe(f, fr, prof, rings + 1, sides, true);
}

void ellipsoid(Figure* f, V3 c, float rx, float ry, float rz, int sides, int rings) {
  Frame fr = {c, v3(0, 1, 0), v3(1, 0, 0), v3(0, 0, 1), rx, rz};
  ellipsoid_part(f, fr, ry, sides, rings, 0.0f, kPi);
}

// An ellipsoid stretched between a and b (a hand, a tie, a dot).
void blob(Figure* f, V3 a, V3 b, float r1, float r2, int sides, int rings) {
  // r1 and r2 are the radii across the axis. For an upright blob r1 is the half width and r2 the
  // half depth; for one lying along x, r1 is the half height.
  Frame fr = along(a, b, r1, r2);
  // The ellipsoid's profile runs from -half to +half, so the origin moves from a to the midpoint.
  float half = sqrtf(dot(sub(b, a), sub(b, a))) * 0.5f;
  fr.o = lerp(a, b, 0.5f);
  ellipsoid_part(f, fr, half, sides, rings, 0.0f, kPi);
}

// A capped tube from a to b with radii r0 and r1.
void limb(Figure* f, V3 a, V3 b, float r0, float r1, int sides, float sx = 1.0f, float sz = 1.0f) {
  float len = sqrtf(dot(sub(b, a), sub(b, a)));
  // The points on the axis at both ends make the caps. They are bands of their own in a lathe that
  // is not smooth, so the rims stay sharp.
  const float prof[4][2] = {{0, 0}, {r0, 0}, {r1, len}, {0, len}};
  lathe(f, along(a, b, sx, sz), prof, 4, sides, false);
}

// An upright body section: radii at heights, capped at both ends.
void section(Figure* f, const float (*rh)[2], int n, float sz, int sides, bool cap_bottom, bool cap_top) {
  // A cap is one more point on the axis at the end's height. The lathe is smooth, so cap and wall
  // share normals at the rim and the edge looks rounded.
  float prof[kMaxProfile][2];
  int m = 0;
  if (cap_bottom) prof[m][0] = 0, prof[m][1] = rh[0][1], ++m;
  for (int k = 0; k < n; ++k) prof[m][0] = rh[k][0], prof[m][1] = rh[k][1], ++m;
  if (cap_top) prof[m][0] = 0, prof[m][1] = rh[n - 1][1], ++m;
  lathe(f, upright(0, 0, 1.0f, sz), prof, m, sides, true);
}

// >>the rig and the body shapes
struct Rig {
  // Widths are half widths and heights are measured from the ground.
  float shoulder_hw, shoulder_h, hip_hw, hip_h, chest_pivot;
  // Four points down each arm: shoulder, elbow, wrist and the end of the hand. sleeves uses the
  // first three, hands the last two.
  V3 arm_a[4], arm_b[4];
};

// The two arms are not exact mirror images, so one cannot be made from the other by negating x.
const Rig kStandard = {0.124456f, 0.570464f, 0.0856648f, 0.282355f, 0.633904f,
                       {{-0.129813f, 0.569252f, -0.014547f}, {-0.184768f, 0.500558f, -0.004849f},
                        {-0.204972f, 0.413277f, 0.0f}, {-0.199315f, 0.345392f, 0.0f}},
                       {{0.1191f, 0.571676f, -0.016163f}, {0.177287f, 0.506215f, -0.006465f},
                        {0.199107f, 0.421359f, -0.001616f}, {0.199107f, 0.35509f, -0.001616f}}};

// The mayor's arms hang as one piece from his wider shoulders.
const Rig kMayor = {0.1803f, 0.6134f, 0.0979f, 0.3207f, 0.7372f,
                    {{-0.1853f, 0.6134f, -0.012f}, {-0.2163f, 0.5163f, -0.004f}, {-0.2283f, 0.4213f, 0.0f},
                     {-0.2233f, 0.3513f, 0.0f}},
                    {{0.1853f, 0.6134f, -0.012f}, {0.2163f, 0.5163f, -0.004f}, {0.2283f, 0.4213f, 0.0f},
                     {0.2233f, 0.3513f, 0.0f}}};

// The first four are torso radii from bottom to top. depth flattens the torso front to back: the
// standard chest of 0.114 is 0.114 * 0.78 = 0.089 deep from the centre.
struct Shape {
  float hip_r, belly_r, chest_r, shoulder_r, depth;
  float head_r, leg_r, arm_r;
};

const Shape kShapeStandard = {0.100f, 0.106f, 0.114f, 0.118f, 0.78f, 0.118f, 0.042f, 0.032f};
const Shape kShapeRound = {0.125f, 0.150f, 0.136f, 0.122f, 0.88f, 0.116f, 0.048f, 0.036f};
const Shape kShapeKid = {0.090f, 0.094f, 0.100f, 0.106f, 0.80f, 0.140f, 0.038f, 0.029f};
const Shape kShapeBoss = {0.135f, 0.160f, 0.150f, 0.140f, 0.90f, 0.112f, 0.052f, 0.040f};
const Shape kShapeMayor = {0.120f, 0.150f, 0.145f, 0.150f, 0.86f, 0.120f, 0.050f, 0.038f};

// Heights of the torso's landmarks from the rig.
struct Levels {
  float seat, waist, split, shoulder, neck, head;
};
// The standard body gets seat 0.257, waist 0.342, split 0.461, shoulder 0.570, neck 0.620 and head
// centre 0.758. Profiles are built from these in rising order, so changed offsets must not let one
// level pass the next.
Levels levels(const Rig& r, const Shape& s) {
  Levels l;
  l.seat = r.hip_h - 0.025f;
  l.waist = r.hip_h + 0.06f;
  // The split is where the torso passes from the BODY bone to the CHEST bone, 62% of the way from
  // hip to shoulder.
  l.split = r.hip_h + (r.shoulder_h - r.hip_h) * 0.62f;
  l.shoulder = r.shoulder_h;
  l.neck = r.shoulder_h + 0.05f;
  l.head = r.shoulder_h + 0.07f + s.head_r;
  return l;
}

// The palette: muted colours with value contrast against the pale paving;
// clothes stay apart from skin; the darkest paint is the ink's own grey
// (pure black belongs to the ink lines alone).
const Rgb kSkin = {0.92f, 0.78f, 0.66f};
const Rgb kShirt = {0.52f, 0.60f, 0.72f};
const Rgb kTrousers = {0.33f, 0.34f, 0.38f};
const Rgb kShoes = {0.24f, 0.21f, 0.19f};
const Rgb kHair = {0.30f, 0.22f, 0.16f};
const Rgb kInk = {0.16f, 0.15f, 0.14f};      // eyes, lenses: the ink colour
const Rgb kCharcoal = {0.3f, 0.28f, 0.3f};  // hats, stripes, berets
const Rgb kGold = {0.86f, 0.68f, 0.26f};
const Rgb kWhite = {0.95f, 0.94f, 0.91f};

// Torso, chest and neck as bones 0 and 1 see them; `grow` inflates a shell.
void torso(Figure* f, const Rig& r, const Shape& s, float grow, float bottom, bool lower, bool upper) {
  Levels l = levels(r, s);
  // Only the lower part reads `bottom`, so callers that want just the upper part pass 0. Its top
  // stays open, hidden inside the chest piece.
  if (lower) {
    f->current_bone = BODY;
    const float rh[4][2] = {{s.hip_r * 0.85f + grow, bottom},
                            {s.hip_r + grow, l.waist},
                            {s.belly_r + grow, (l.waist + l.split) * 0.5f},
                            {s.chest_r * 0.98f + grow, l.split}};
    section(f, rh, 4, s.depth, 8, true, false);
  }
  if (upper) {
    f->current_bone = CHEST;
    // Starts 0.01 below the split so that the two pieces overlap and no slit shows between the
    // bones. `grow` widens the radii but leaves the heights alone.
    const float rh[4][2] = {{s.chest_r * 0.98f + grow, l.split - 0.01f},
                            {s.chest_r + grow, (l.split + l.shoulder) * 0.5f},
                            {s.shoulder_r + grow, l.shoulder - 0.01f},
                            {0.055f + grow, l.neck}};
    section(f, rh, 4, s.depth, 8, false, true);
  }
}

// Legs with shoes (bones 4, 5); a shell when `grow` > 0 (no shoes then).
void legs(Figure* f, const Rig& r, const Shape& s, float grow, float bottom, bool shoes) {
  for (int side = 0; side < 2; ++side) {
    float x = side ? r.hip_hw : -r.hip_hw;
    f->current_bone = side ? LEG_B : LEG_A;
    // The leg begins 0.03 above the hip, well inside the torso whose seat is 0.025 below it, so
    // the joint stays covered.
    limb(f, v3(x, r.hip_h + 0.03f, 0), v3(x, bottom, 0), s.leg_r + grow, s.leg_r * 0.88f + grow, 6);
    if (shoes) {
      Rgb keep = f->paint;
      paint(f, kShoes);
      // The centre's height equals the vertical radius, so the sole rests on y = 0. The shift
      // along +z, the figure's front, makes the toe longer than the heel.
      ellipsoid(f, v3(x, 0.032f, 0.022f), 0.042f, 0.032f, 0.068f, 6, 3);
      paint(f, keep, true);
    }
  }
}

// Upper arms and forearms (bones 2/6, 3/8); `to` 1 the upper arm only,
// 2 down to the wrist.
void sleeves(Figure* f, const Rig& r, const Shape& s, float grow, int to) {
  for (int side = 0; side < 2; ++side) {
    const V3* p = side ? r.arm_b : r.arm_a;
    f->current_bone = side ? UPPER_ARM_B : UPPER_ARM_A;
    // The radius at the elbow is the same here and at the start of the forearm, so the two pieces
    // meet without a step. The extra 0.004 fills out the shoulder.
    limb(f, p[0], p[1], s.arm_r + grow + 0.004f, s.arm_r * 0.94f + grow, 6);
    if (to < 2) continue;
    f->current_bone = side ? FOREARM_B : FOREARM_A;
    limb(f, p[1], p[2], s.arm_r * 0.94f + grow, s.arm_r * 0.82f + grow, 6);
  }
}

void hands(Figure* f, const Rig& r, const Shape& s) {
  for (int side = 0; side < 2; ++side) {
    const V3* p = side ? r.arm_b : r.arm_a;
    f->current_bone = side ? HAND_B : HAND_A;
    // Runs from the wrist to the hand's end point, starting where the forearm sleeve stops.
    blob(f, p[2], p[3], s.arm_r * 0.95f, s.arm_r * 0.8f, 5, 3);
  }
}

// Head, face and hair on the chest bone.
void head(Figure* f, const Rig& r, const Shape& s, Rgb hair, bool face) {
  Levels l = levels(r, s);
  f->current_bone = CHEST;
  paint(f, kSkin);
  ellipsoid(f, v3(0, l.head, 0.004f), s.head_r, s.head_r * 1.04f, s.head_r * 0.96f, 9, 6);
  if (face) {
    paint(f, kInk);
    for (int side = 0; side < 2; ++side)
      ellipsoid(f, v3(side ? 0.042f : -0.042f, l.head + 0.012f, s.head_r * 0.9f), 0.014f, 0.02f, 0.01f, 4, 2);
    paint(f, {0.88f, 0.68f, 0.58f});
    ellipsoid(f, v3(0, l.head - 0.02f, s.head_r * 0.95f), 0.02f, 0.022f, 0.02f, 4, 3);
  }
  // A negative red means no hair; the boss and the mayor use this because they wear hats.
  if (hair.r >= 0.0f) {
    paint(f, hair);
    // The axis leans backwards and the angles start just above the ellipsoid's middle, so the cap
    // covers the crown and the back but leaves the face clear.
    Frame fr = {v3(0, l.head + 0.008f, -0.006f), unit(v3(0, 1, -0.45f)), v3(1, 0, 0), v3(0, 0, 1),
                s.head_r * 1.07f, s.head_r * 1.04f};
    ellipsoid_part(f, fr, s.head_r * 1.06f, 9, 3, kPi * 0.52f, kPi);
  }
}

// Trousers and shirt are painted as cloth, so they get alpha 153 and may vary per person; skin,
// shoes, face and hair keep 255. The lower torso goes with the trousers and the upper one with the
// shirt, so the waistline falls at the split.
void plain_body(Figure* f, const Rig& r, const Shape& s, Rgb shirt, Rgb trousers, Rgb hair) {
  paint(f, trousers, true);
  legs(f, r, s, 0.0f, 0.05f, true);
  paint(f, trousers, true);
  torso(f, r, s, 0.0f, levels(r, s).seat, true, false);
  paint(f, shirt, true);
  torso(f, r, s, 0.0f, 0.0f, false, true);
  sleeves(f, r, s, 0.0f, 2);
  paint(f, kSkin);
  hands(f, r, s);
  head(f, r, s, hair, true);
}

// A flat ornament on the chest front at height y (ties, buttons, pockets).
void front(Figure* f, const Shape& s, float y, float grow, float hw, float hh, Rgb c, int bone = CHEST) {
  f->current_bone = bone;
  paint(f, c);
  // chest_r * depth is the chest's half depth, so the centre lies 0.004 in front of the garment.
  // With the outfit shape and kShell that is 0.136 * 0.88 + 0.011 + 0.004 = 0.135. The ornament is
  // 0.012 deep each way, so its back sinks into the cloth and does not float.
  float z = s.chest_r * s.depth + grow + 0.004f;
  blob(f, v3(0, y - hh, z), v3(0, y + hh, z), hw, 0.012f, 5, 3);
}

// >>figures
// Outfits are worn over every body kind, so they fit the widest of each
// measure (the round body's torso, the kid's head).
const Shape kShapeOutfit = {0.125f, 0.150f, 0.136f, 0.122f, 0.88f, 0.128f, 0.048f, 0.036f};
// The outfits are measured from S and R, not from the body that wears them, so one outfit mesh
// serves every body. Changing kShapeOutfit reshapes them together.
const Shape& S = kShapeOutfit;
const Rig& R = kStandard;

void body_standard(Figure* f) { plain_body(f, R, kShapeStandard, kShirt, kTrousers, kHair); }
void body_round(Figure* f) { plain_body(f, R, kShapeRound, {0.52f, 0.64f, 0.50f}, {0.30f, 0.31f, 0.36f}, kHair); }
void body_kid(Figure* f) { plain_body(f, R, kShapeKid, {0.78f, 0.66f, 0.34f}, {0.36f, 0.42f, 0.56f}, {0.5f, 0.35f, 0.2f}); }

// The gap between a body and the outfit over it. The outfit's torso radii equal the round body's,
// so on that body this is the whole clearance; a smaller value risks the two surfaces flickering
// through each other.
const float kShell = 0.011f;

void rich_broker(Figure* f) {
  const Rgb suit = {0.34f, 0.38f, 0.52f};  // slate-blue
  paint(f, suit);
  torso(f, R, S, kShell, levels(R, S).seat - 0.02f, true, true);
  sleeves(f, R, S, kShell * 0.7f, 2);
  legs(f, R, S, kShell * 0.6f, 0.07f, false);
  Levels l = levels(R, S);
  front(f, S, l.shoulder - 0.035f, kShell, 0.035f, 0.03f, kWhite);
  front(f, S, l.split + 0.015f, kShell + 0.006f, 0.016f, 0.06f, {0.72f, 0.12f, 0.12f});
  // A briefcase in hand A.
  f->current_bone = HAND_A;
  paint(f, {0.36f, 0.22f, 0.12f});
  V3 h = R.arm_a[3];
  limb(f, v3(h.x - 0.01f, h.y - 0.005f, 0), v3(h.x - 0.01f, h.y - 0.11f, 0), 0.07f, 0.07f, 4, 0.35f, 1.0f);
}

void rare_celebrity(Figure* f) {
  const Rgb gown = {0.74f, 0.34f, 0.5f};  // raspberry
  Levels l = levels(R, S);
  paint(f, gown);
  f->current_bone = BODY;
  const float skirt[4][2] = {{0.17f, 0.07f}, {0.14f, 0.2f}, {S.hip_r + kShell, l.waist}, {S.chest_r + kShell, l.split}};
  section(f, skirt, 4, S.depth, 10, true, false);
  torso(f, R, S, kShell, 0.0f, false, true);
  // Golden necklace, big blond hair, dark sunglasses.
  f->current_bone = CHEST;
  paint(f, kGold);
  const float ring[4][2] = {{0.058f, l.neck - 0.03f}, {0.068f, l.neck - 0.022f}, {0.068f, l.neck - 0.012f}, {0.058f, l.neck - 0.006f}};
  lathe(f, upright(0, 0.004f, 1.0f, 1.0f), ring, 4, 10, false);
  paint(f, {0.86f, 0.7f, 0.4f});  // honey-blond, darker than the paving
  Frame fr = {v3(0, l.head + 0.0f, -0.012f), unit(v3(0, 1, -0.6f)), v3(1, 0, 0), v3(0, 0, 1), S.head_r * 1.22f,
              S.head_r * 1.15f};
  ellipsoid_part(f, fr, S.head_r * 1.2f, 10, 4, kPi * 0.38f, kPi);
  paint(f, kInk);
  for (int side = 0; side < 2; ++side)
    ellipsoid(f, v3(side ? 0.045f : -0.045f, l.head + 0.012f, S.head_r * 0.93f), 0.034f, 0.026f, 0.012f, 6, 3);
}

void vip_tycoon(Figure* f) {
  const Rgb coat = {0.27f, 0.42f, 0.35f};  // a bottle-green tailcoat
  Levels l = levels(R, S);
  paint(f, coat);
  f->current_bone = BODY;
  const float tails[4][2] = {{0.135f, 0.15f}, {S.hip_r + kShell + 0.01f, l.waist}, {S.belly_r + kShell, (l.waist + l.split) * 0.5f}, {S.chest_r + kShell, l.split}};
  section(f, tails, 4, S.depth, 10, true, false);
  torso(f, R, S, kShell, 0.0f, false, true);
  sleeves(f, R, S, kShell * 0.7f, 2);
  for (int k = 0; k < 3; ++k) front(f, S, l.split - 0.05f + 0.045f * float(k), kShell + 0.01f, 0.012f, 0.01f, kGold, k ? CHEST : BODY);
  // The top hat with its golden band.
  f->current_bone = CHEST;
  float top = l.head + S.head_r * 0.82f;
  paint(f, kCharcoal);
  const float brim[4][2] = {{0, top}, {0.16f, top}, {0.16f, top + 0.016f}, {0, top + 0.016f}};
  lathe(f, upright(0, -0.004f, 1.0f, 0.9f), brim, 4, 12, false);
  const float crown[4][2] = {{0.092f, top + 0.01f}, {0.096f, top + 0.15f}, {0.096f, top + 0.17f}, {0, top + 0.17f}};
  lathe(f, upright(0, -0.004f, 1.0f, 0.9f), crown, 4, 10, false);
  paint(f, kGold);
  const float band[2][2] = {{0.098f, top + 0.018f}, {0.099f, top + 0.05f}};
  lathe(f, upright(0, -0.004f, 1.0f, 0.9f), band, 2, 10, false);
}

void clown(Figure* f) {
  const Rgb suit = {0.96f, 0.80f, 0.20f};
  Levels l = levels(R, S);
  paint(f, suit);
  torso(f, R, S, kShell, levels(R, S).seat - 0.02f, true, true);
  sleeves(f, R, S, kShell * 0.7f, 2);
  legs(f, R, S, kShell * 0.8f, 0.08f, false);
  // Polka dots front and back, red and blue.
  const float dots[5][3] = {{-0.05f, 0.36f, 1}, {0.05f, 0.42f, 1}, {-0.03f, 0.5f, 1}, {0.05f, 0.54f, 1},
                            {0.0f, 0.46f, -1}};
  for (int k = 0; k < 5; ++k) {
    paint(f, k % 2 ? Rgb{0.85f, 0.14f, 0.12f} : Rgb{0.16f, 0.36f, 0.78f});
    // A dot takes the bone of the torso part it lies on, or it would slide over the cloth when the
    // chest moves. With the split at 0.461, the dots at 0.36, 0.42 and 0.46 go to BODY and those
    // at 0.5 and 0.54 to CHEST.
    f->current_bone = dots[k][1] < l.split ? BODY : CHEST;
    // The third value of a dot is its side, 1 for the front and -1 for the back. The depth is that
    // of the shell on the centre line: 0.150 * 0.88 + 0.013 = 0.145 on the lower part.
    float z = dots[k][2] * ((dots[k][1] < l.split ? S.belly_r : S.chest_r) * S.depth + kShell + 0.002f);
    ellipsoid(f, v3(dots[k][0], dots[k][1], z), 0.024f, 0.024f, 0.01f, 5, 2);
  }
  // Ruffle, red nose, orange hair puffs.
  f->current_bone = CHEST;
  paint(f, kWhite);
  const float ruff[4][2] = {{0.05f, l.neck - 0.03f}, {0.12f, l.neck - 0.022f}, {0.12f, l.neck - 0.008f}, {0.05f, l.neck}};
  lathe(f, upright(0, 0, 1.0f, 0.85f), ruff, 4, 8, false);
  paint(f, {0.92f, 0.10f, 0.10f});
  ellipsoid(f, v3(0, l.head - 0.018f, S.head_r * 0.98f), 0.032f, 0.032f, 0.03f, 6, 3);
  paint(f, {0.96f, 0.46f, 0.12f});
  for (int side = 0; side < 2; ++side)
    ellipsoid(f, v3(side ? 0.11f : -0.11f, l.head + 0.03f, -0.01f), 0.06f, 0.055f, 0.065f, 5, 2);
}

void mime(Figure* f) {
  Levels l = levels(R, S);
  // Black and white stripes round the torso and the upper arms.
  const float lo = levels(R, S).seat - 0.01f;
  const int bands = 6;
  for (int k = 0; k < bands; ++k) {
    float y0 = lo + (l.shoulder - lo) * float(k) / float(bands), y1 = lo + (l.shoulder - lo) * float(k + 1) / float(bands);
    float mid = (y0 + y1) * 0.5f;
    float rr = mid < (l.waist + l.split) * 0.5f ? S.hip_r + (S.belly_r - S.hip_r) * (mid - lo) / ((l.waist + l.split) * 0.5f - lo)
                                                : S.belly_r + (S.shoulder_r - S.belly_r) * (mid - (l.waist + l.split) * 0.5f) /
                                                                  (l.shoulder - (l.waist + l.split) * 0.5f);
    paint(f, k % 2 ? kCharcoal : kWhite);
    f->current_bone = mid < l.split ? BODY : CHEST;
    const float rh[2][2] = {{rr + kShell, y0}, {rr + kShell, y1}};
    lathe(f, upright(0, 0, 1.0f, S.depth), rh, 2, 10, false);
  }
  f->current_bone = CHEST;
  paint(f, kWhite);
  const float top[3][2] = {{S.shoulder_r + kShell, l.shoulder}, {0.06f + kShell, l.neck}, {0, l.neck}};
  lathe(f, upright(0, 0, 1.0f, S.depth), top, 3, 10, false);
  paint(f, kCharcoal);
  sleeves(f, R, S, kShell * 0.7f, 1);
  legs(f, R, S, kShell * 0.6f, 0.07f, false);
  // White face, black beret, red neckerchief.
  f->current_bone = CHEST;
  paint(f, {0.98f, 0.98f, 0.97f});
  Frame face = {v3(0, l.head, 0.012f), v3(0, 0, 1), v3(1, 0, 0), v3(0, 1, 0), S.head_r * 0.92f, S.head_r * 0.98f};
  ellipsoid_part(f, face, S.head_r * 0.96f, 10, 3, kPi * 0.55f, kPi);
  paint(f, kCharcoal);
  Frame beret = {v3(0.02f, l.head + S.head_r * 0.8f, -0.01f), unit(v3(-0.25f, 1, 0)), v3(1, 0, 0), v3(0, 0, 1),
                 S.head_r * 1.02f, S.head_r * 1.0f};
  ellipsoid_part(f, beret, 0.04f, 10, 3, 0.0f, kPi);
  paint(f, {0.80f, 0.12f, 0.14f});
  const float scarf[3][2] = {{0.06f, l.neck - 0.04f}, {0.075f, l.neck - 0.025f}, {0.06f, l.neck - 0.005f}};
  lathe(f, upright(0, 0.004f, 1.0f, 1.0f), scarf, 3, 10, false);
}

void scientist(Figure* f) {
  Levels l = levels(R, S);
  paint(f, kWhite);
  f->current_bone = BODY;
  // The hem at 0.16 leaves the lower legs uncovered, and no leg shell is added.
  const float coat[4][2] = {{0.128f, 0.16f}, {S.hip_r + kShell + 0.012f, l.waist}, {S.belly_r + kShell, (l.waist + l.split) * 0.5f}, {S.chest_r + kShell, l.split}};
  section(f, coat, 4, S.depth, 10, true, false);
  torso(f, R, S, kShell, 0.0f, false, true);
  sleeves(f, R, S, kShell * 0.7f, 2);
  front(f, S, l.split + 0.045f, kShell + 0.004f, 0.014f, 0.03f, {0.20f, 0.34f, 0.70f});
  // Round glasses and wild grey hair.
  f->current_bone = CHEST;
  paint(f, {0.55f, 0.72f, 0.80f});
  for (int side = 0; side < 2; ++side)
    ellipsoid(f, v3(side ? 0.044f : -0.044f, l.head + 0.012f, S.head_r * 0.93f), 0.03f, 0.03f, 0.01f, 6, 2);
  paint(f, {0.74f, 0.74f, 0.72f});
  for (int k = 0; k < 3; ++k)
    ellipsoid(f, v3(k == 0 ? -0.1f : k == 1 ? 0.1f : 0.0f, l.head + (k == 2 ? 0.06f : 0.035f), k == 2 ? -0.06f : -0.02f),
              0.065f, 0.06f, 0.065f, 5, 3);
}

// >>tier effects: coins round the waist, sparkles round the head, a halo.
void rich_effect(Figure* f) {
  f->current_bone = BODY;
  paint(f, kGold);
  for (int k = 0; k < 3; ++k) {
    // The coins stand 120 degrees apart on a circle of radius 0.2, and each is 0.04 higher than
    // the one before: 0.36, 0.40, 0.44.
    float a = 2.0f * kPi * float(k) / 3.0f + 0.4f;
    V3 c = v3(0.2f * cosf(a), 0.36f + 0.04f * float(k), 0.2f * sinf(a));
    // A coin is a very short limb along z, 0.012 thick, with its flat sides facing front and back.
    limb(f, sub(c, v3(0, 0, 0.006f)), add(c, v3(0, 0, 0.006f)), 0.035f, 0.035f, 8);
  }
}

void rare_effect(Figure* f) {
  f->current_bone = CHEST;
  paint(f, {0.98f, 0.92f, 0.60f});
  Levels l = levels(R, S);
  // Four sides and two rings make each sparkle an eight-sided gem. Every other one stands 0.06
  // higher.
  for (int k = 0; k < 4; ++k) {
    float a = 2.0f * kPi * float(k) / 4.0f + 0.3f;
    ellipsoid(f, v3(0.2f * cosf(a), l.head + 0.06f * float(k % 2), 0.2f * sinf(a)), 0.022f, 0.04f, 0.022f, 4, 2);
  }
}

void vip_effect(Figure* f) {
  f->current_bone = CHEST;
  paint(f, kGold);
  Levels l = levels(R, S);
  // High enough to clear the tycoon's top hat, which ends at head + 0.82 * head_r + 0.17; the halo
  // starts 0.43 * 0.128 = 0.055 above that.
  float y = l.head + S.head_r * 1.25f + 0.17f;
  const float halo[4][2] = {{0.11f, y}, {0.13f, y + 0.008f}, {0.13f, y + 0.02f}, {0.11f, y + 0.028f}};
  lathe(f, upright(0, 0, 1.0f, 1.0f), halo, 4, 14, false);
}

// >>the boss: big, in a rust-brown greatcoat with a bowler hat.
void boss(Figure* f) {
  const Shape& s = kShapeBoss;
  Levels l = levels(R, s);
  paint(f, {0.32f, 0.28f, 0.26f});
  legs(f, R, s, 0.0f, 0.05f, true);
  paint(f, {0.56f, 0.32f, 0.22f});
  f->current_bone = BODY;
  const float coat[4][2] = {{0.16f, 0.14f}, {s.hip_r + 0.01f, l.waist}, {s.belly_r, (l.waist + l.split) * 0.5f}, {s.chest_r, l.split}};
  section(f, coat, 4, s.depth, 10, true, false);
  torso(f, R, s, 0.0f, 0.0f, false, true);
  sleeves(f, R, s, 0.0f, 2);
  paint(f, {0.36f, 0.34f, 0.34f});
  hands(f, R, s);
  head(f, R, s, Rgb{-1, 0, 0}, true);
  f->current_bone = CHEST;
  paint(f, {0.3f, 0.24f, 0.2f});
  float top = l.head + s.head_r * 0.62f;
  const float hat[6][2] = {{0, top}, {0.17f, top}, {0.17f, top + 0.014f}, {0.115f, top + 0.024f}, {0.11f, top + 0.1f}, {0, top + 0.125f}};
  lathe(f, upright(0, 0, 1.0f, 0.92f), hat, 6, 8, false);
  // A red scarf and a heavy moustache.
  paint(f, {0.72f, 0.14f, 0.12f});
  const float scarf[3][2] = {{0.07f, l.neck - 0.045f}, {0.085f, l.neck - 0.025f}, {0.065f, l.neck - 0.002f}};
  lathe(f, upright(0, 0.004f, 1.0f, 1.0f), scarf, 3, 8, false);
  paint(f, {0.25f, 0.18f, 0.14f});
  blob(f, v3(-0.05f, l.head - 0.045f, s.head_r * 0.93f), v3(0.05f, l.head - 0.045f, s.head_r * 0.93f), 0.014f, 0.012f, 5, 3);
}

// >>the mayor (mayor rig): navy coat with gold buttons, white beard.
void mayor(Figure* f) {
  const Shape& s = kShapeMayor;
  Levels l = levels(kMayor, s);
  paint(f, {0.28f, 0.29f, 0.34f});
  legs(f, kMayor, s, 0.0f, 0.05f, true);
  paint(f, {0.26f, 0.32f, 0.5f});
  f->current_bone = BODY;
  const float coat[4][2] = {{0.15f, 0.16f}, {s.hip_r + 0.008f, l.waist}, {s.belly_r, (l.waist + l.split) * 0.5f}, {s.chest_r, l.split}};
  section(f, coat, 4, s.depth, 10, true, false);
  torso(f, kMayor, s, 0.0f, 0.0f, false, true);
  sleeves(f, kMayor, s, 0.0f, 2);
  for (int k = 0; k < 3; ++k) front(f, s, l.split - 0.06f + 0.05f * float(k), 0.0f, 0.012f, 0.01f, kGold, k ? CHEST : BODY);
  paint(f, kWhite);
  hands(f, kMayor, s);
  head(f, kMayor, s, Rgb{-1, 0, 0}, true);  // the hat covers his hair
  f->current_bone = CHEST;
  paint(f, {0.92f, 0.92f, 0.90f});
  blob(f, v3(0, l.head - 0.1f, s.head_r * 0.7f), v3(0, l.head - 0.03f, s.head_r * 0.8f), 0.07f, 0.045f, 6, 3);
}

// Both hat pieces take their heights from here, so they fit together although they are separate
// meshes. It comes to 0.8034 + 0.096 = 0.899.
float mayor_hat_top() { return levels(kMayor, kShapeMayor).head + kShapeMayor.head_r * 0.8f; }

void mayor_hat_white(Figure* f) {
  f->current_bone = CHEST;
  paint(f, kWhite);
  float top = mayor_hat_top();
  // The lower end is open and lies inside the gray brim, which spans top - 0.004 to top + 0.012.
  const float crown[4][2] = {{0.1f, top}, {0.104f, top + 0.16f}, {0.104f, top + 0.175f}, {0, top + 0.175f}};
  lathe(f, upright(0, 0, 1.0f, 0.92f), crown, 4, 12, false);
}

void mayor_hat_gray(Figure* f) {
  f->current_bone = CHEST;
  paint(f, {0.48f, 0.48f, 0.47f});
  float top = mayor_hat_top();
  const float brim[4][2] = {{0, top - 0.004f}, {0.17f, top - 0.004f}, {0.17f, top + 0.012f}, {0, top + 0.012f}};
  lathe(f, upright(0, 0, 1.0f, 0.92f), brim, 4, 12, false);
  // Wider than the white crown at the same height, so the band shows outside it.
  const float band[2][2] = {{0.106f, top + 0.014f}, {0.108f, top + 0.05f}};
  lathe(f, upright(0, 0, 1.0f, 0.92f), band, 2, 12, false);
}

void mayor_sash_dark(Figure* f) {
  const Shape& s = kShapeMayor;
  Levels l = levels(kMayor, s);
  f->current_bone = CHEST;
  paint(f, {0.52f, 0.11f, 0.13f});
  // A band over the right shoulder down to the left hip, round the chest.
  Frame fr = {v3(0, (l.split + l.shoulder) * 0.5f - 0.01f, 0), unit(v3(0.55f, 1, 0)), {}, {}, 1.0f, s.depth};
  // The axis leans towards +x, so the ring across it rises on the -x side and drops on the +x
  // side. Negating e1 only moves the ring's starting point to the high side.
  fr.e1 = unit(cross(fr.u, v3(0, 0, 1)));
  fr.e1 = mul(fr.e1, -1.0f);
  fr.e2 = unit(cross(fr.e1, fr.u));
  // The ring stands 0.016 outside the chest. At 0.161 along the slope it reaches about 0.078 above
  // the centre height on one side and as far below it on the other.
  float rr = s.chest_r + 0.016f;
  const float band[4][2] = {{rr - 0.004f, -0.028f}, {rr + 0.004f, -0.02f}, {rr + 0.004f, 0.02f}, {rr - 0.004f, 0.028f}};
  lathe(f, fr, band, 4, 14, false);
}

typedef void (*figure_fn)(Figure* f);
struct FigureDef {
  const char* name;
  figure_fn build;
  // Only reported through qvpack_people_mesh_budget; building a figure does not compare its
  // triangle count with it.
  uint32_t budget;
};

// A row's position is the index that qvpack_people_mesh_name takes, so reordering rows changes
// which name an index gives. Names must be unique, since find returns the first match.
const FigureDef kFigures[] = {
    {"body_standard", body_standard, QVPACK_BODY_TRIANGLE_BUDGET},
    {"body_round", body_round, QVPACK_BODY_TRIANGLE_BUDGET},
    {"body_kid", body_kid, QVPACK_BODY_TRIANGLE_BUDGET},
    {"rich_broker", rich_broker, QVPACK_OUTFIT_TRIANGLE_BUDGET},
    {"rare_celebrity", rare_celebrity, QVPACK_OUTFIT_TRIANGLE_BUDGET},
    {"vip_tycoon", vip_tycoon, QVPACK_OUTFIT_TRIANGLE_BUDGET},
    {"clown", clown, QVPACK_OUTFIT_TRIANGLE_BUDGET},
    {"mime", mime, QVPACK_OUTFIT_TRIANGLE_BUDGET},
    {"scientist", scientist, QVPACK_OUTFIT_TRIANGLE_BUDGET},
    {"rich_effect", rich_effect, QVPACK_OUTFIT_TRIANGLE_BUDGET},
    {"rare_effect", rare_effect, QVPACK_OUTFIT_TRIANGLE_BUDGET},
    {"vip_effect", vip_effect, QVPACK_OUTFIT_TRIANGLE_BUDGET},
    {"boss", boss, QVPACK_BODY_TRIANGLE_BUDGET},
    {"mayor", mayor, QVPACK_BODY_TRIANGLE_BUDGET},
    {"mayor_hat_white", mayor_hat_white, QVPACK_OUTFIT_TRIANGLE_BUDGET},
    {"mayor_hat_gray", mayor_hat_gray, QVPACK_OUTFIT_TRIANGLE_BUDGET},
    {"mayor_sash_dark", mayor_sash_dark, QVPACK_OUTFIT_TRIANGLE_BUDGET},
};
const uint32_t kFigureCount = sizeof kFigures / sizeof kFigures[0];

const FigureDef* find(const char* name) {
  for (const FigureDef& d : kFigures)
    if (strcmp(d.name, name) == 0) return &d;
  return nullptr;
}

// Memory comes back zeroed, and the code relies on it. At least one byte is requested, so a null
// result means failure and not an empty request.
void* alloc(size_t n) {
  void* p = calloc(1, n ? n : 1);
  if (!p) qv_fatal("qvpack_gen_people_mesh", "out of memory");
  return p;
}

}  // namespace

// Returns false for a null or unknown name and leaves *out untouched. On success *out is
// overwritten without freeing what it held, and the caller releases the new arrays with
// qvpack_gen_mesh_free.
bool qvpack_gen_people_mesh(const char* name, qvpack_gen_mesh* out) {
  const FigureDef* def = name ? find(name) : nullptr;
  if (!def) return false;
  // About 164 KiB, so it lives on the heap. The zeroed memory is also what starts both counters at
  // 0 for the build function.
  Figure* f = (Figure*)alloc(sizeof(Figure));
  def->build(f);
  uint32_t n = f->vertex_count;
  memset(out, 0, sizeof *out);
  out->position = (float*)alloc(sizeof(float) * 3 * n);
  out->normal = (float*)alloc(sizeof(float) * 3 * n);
  out->uv = (float*)alloc(sizeof(float) * 2 * n);
  out->color = (uint8_t*)alloc(4u * n);
  out->joints = (uint8_t*)alloc(4u * n);
  out->weights = (uint8_t*)alloc(4u * n);
  out->indices = (uint32_t*)alloc(sizeof(uint32_t) * (f->index_count ? f->index_count : 1));
  for (uint32_t i = 0; i < n; ++i) {
    memcpy(out->position + 3 * i, f->pos[i], sizeof f->pos[i]);
    memcpy(out->normal + 3 * i, f->nrm[i], sizeof f->nrm[i]);
    // The uv is a flat projection from the front: (0.1, 0.75) maps to (0.6, 0.25). Pieces higher
    // than 1, such as the halo, get a negative v.
    out->uv[2 * i] = f->pos[i][0] + 0.5f;
    out->uv[2 * i + 1] = 1.0f - f->pos[i][1];
    memcpy(out->color + 4 * i, f->col[i], 4);
    // Only the first of the four slots is filled; the other joints and weights stay 0 from alloc,
    // so the weights add up to 255, the full value of a byte.
    out->joints[4 * i] = f->bone[i];
    out->weights[4 * i] = 255;
  }
  memcpy(out->indices, f->idx, sizeof(uint32_t) * f->index_count);
  out->vertex_count = n;
  out->index_count = f->index_count;
  free(f);
  return true;
}

// Null past the last row lets a caller list the figures by counting up from 0.
const char* qvpack_people_mesh_name(uint32_t i) { return i < kFigureCount ? kFigures[i].name : nullptr; }

// 0 stands for a null or unknown name.
uint32_t qvpack_people_mesh_budget(const char* name) {
  const FigureDef* def = name ? find(name) : nullptr;
  return def ? def->budget : 0;
}
