// People rendering, per frame: styles, hover and swing, the camera basis for
// the reticles, every live person's pose, row value, instance vec4s and
// transforms, the single crowd upload, then the boss, the mayor and the
// drag-preview markers.
#include <math.h>
#include <string.h>

#include "engine/core/core.h"
#include "engine/render/stores.h"
#include "game/render/people_internal.h"
#include "game/records/gameplay_records.h"
#include "game/systems/crowd_pose_overrides.h"
#include "game/systems/track.h"

namespace {

const float kPi = 3.14159265358979f;
// The shadow stamps' fixed turn (offset away from the light).
const float kStampRotation[4] = {0.0f, -0.98484731f, 0.0f, 0.17342363f};
const WalkerLook kBossLook = {{0.8f, 0.6f, 0.75f, 0.9f, 1.0f, 0.03f}};

struct Quat {
  float x, y, z, w;
};

// Builds the turn about +Y from half the angle, so yaw 0 faces +Z and a yaw of 90 degrees turns +Z
// onto +X.
Quat yaw_quat(float yaw) { return {0.0f, sinf(yaw * 0.5f), 0.0f, cosf(yaw * 0.5f)}; }
// The axis must have length 1, otherwise the result is not a unit quaternion. The sway below
// passes the normalised back axis of the camera.
Quat axis_quat(const float axis[3], float angle) {
  float s = sinf(angle * 0.5f);
  return {axis[0] * s, axis[1] * s, axis[2] * s, cosf(angle * 0.5f)};
}
// a then b: b * a.
Quat then(Quat a, Quat b) {
  return {b.w * a.x + b.x * a.w + b.y * a.z - b.z * a.y, b.w * a.y - b.x * a.z + b.y * a.w + b.z * a.x,
          b.w * a.z + b.x * a.y - b.y * a.x + b.z * a.w, b.w * a.w - b.x * a.x - b.y * a.y - b.z * a.z};
}

// The rotation whose columns are c0, c1, c2 (orthonormal, right-handed).
Quat basis_quat(const float c0[3], const float c1[3], const float c2[3]) {
  // mRC is row R, column C, so each input vector fills one column.
  float m00 = c0[0], m10 = c0[1], m20 = c0[2], m01 = c1[0], m11 = c1[1], m21 = c1[2], m02 = c2[0], m12 = c2[1],
        m22 = c2[2];
  // The trace is 4w² - 1, so a positive value means w is large enough to divide by. The other
  // branches start from the largest diagonal entry, which keeps s away from zero for half turns.
  // With an identity view, the facing columns are (-1,0,0), (0,1,0), (0,0,-1): t is -1, the m11
  // branch gives s = 4 and q = (0,1,0,0), a half turn about Y.
  float t = m00 + m11 + m22;
  Quat q;
  if (t > 0.0f) {
    float s = sqrtf(t + 1.0f) * 2.0f;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    float s = sqrtf(1.0f + m00 - m11 - m22) * 2.0f;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    float s = sqrtf(1.0f + m11 - m00 - m22) * 2.0f;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    float s = sqrtf(1.0f + m22 - m00 - m11) * 2.0f;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q;
}

void place(qv_entity e, float x, float y, float z, Quat q, float sx, float sy, float sz) {
  qv_transform_set_position(e, x, y, z);
  qv_transform_set_rotation(e, q.x, q.y, q.z, q.w);
  qv_transform_set_scale(e, sx, sy, sz);
}

float length3(const float v[3]) { return sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The camera's right, up and back axes from the view matrix, and the
// camera-facing rotation of the reticle quads (their face looks along -Z).
struct CameraBasis {
  // Stays false without a view or with a degenerate one; the other fields are not usable then.
  bool valid;
  float right[3], up[3], back[3];
  // The y part of the unit back axis is the sine of the elevation.
  float sin_e, cos_e;  // camera elevation
  Quat facing;
};

CameraBasis camera_basis(const float* view) {
  CameraBasis c = {};
  if (!view) return c;
  for (int k = 0; k < 3; ++k) {
    // The matrix is column-major, so stepping by 4 reads along a row. The rows of the view's
    // rotation are the camera axes in world space.
    c.right[k] = view[k * 4 + 0];
    c.up[k] = view[k * 4 + 1];
    c.back[k] = view[k * 4 + 2];
  }
  float lr = length3(c.right), lu = length3(c.up), lb = length3(c.back);
  // Written as negated >= tests so that NaN lengths are refused together with tiny ones, before
  // the divisions.
  if (!(lr >= 1e-6f) || !(lu >= 1e-6f) || !(lb >= 1e-6f)) return c;
  for (int k = 0; k < 3; ++k) c.right[k] /= lr, c.up[k] /= lu, c.back[k] /= lb;
  c.valid = true;
  c.sin_e = c.back[1];
  // Rounding can push the sine slightly past 1; the clamp keeps the root from turning into NaN.
  c.cos_e = sqrtf(fmaxf(0.0f, 1.0f - c.sin_e * c.sin_e));
  // Right and back are both negated, which keeps the basis right-handed: left × up = ahead.
  // basis_quat needs that.
  const float left[3] = {-c.right[0], -c.right[1], -c.right[2]};
  const float ahead[3] = {-c.back[0], -c.back[1], -c.back[2]};
  c.facing = basis_quat(left, c.up, ahead);
  return c;
}

void set_vec4(qv_entity e, float a, float b, float c, float d) { qv_drawable_set_color(e, a, b, c, d); }

// Sends one row of the CPU copy to the bone texture, so the row has to be written into
// g_people.rows first.
void upload_row(uint32_t row) {
  qv_gfx_update_texture(g_people.bones, 0, row, PEOPLE_BONE_ROW_TEXELS, 1, g_people.rows + row * PEOPLE_ROW_FLOATS);
}

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The drag chain index of each slot (-1: not a member).
void chain_members(const GameWorld* world, int8_t* member) {
  memset(member, -1, sizeof(int8_t) * GAME_PEOPLE_CAP);
  const CrowdDrag& d = world->drag;
  if (!d.active) return;
  int32_t n = d.count < 0 ? 0 : (d.count > GAME_DRAG_CHAIN_CAP ? GAME_DRAG_CHAIN_CAP : d.count);
  for (int32_t j = 0; j < n; ++j) {
    int16_t s = d.slot[j];
    // The stable id must still match, because a slot alone does not identify a person. An entry
    // whose slot now holds someone else is ignored instead of pulling that person to the pointer.
    if (s >= 0 && s < world->person_count && world->people.stable_id[s] == d.id[j]) member[s] = (int8_t)j;
  }
}

void update_style(const PeopleFrame* f) {
  const qv_material_handle skins[2] = {g_people.material[PEOPLE_MAT_SKIN_SOFT],
                                       g_people.material[PEOPLE_MAT_SKIN_PEOPLE_V3]};
  // The style uniforms are sent on the first call and then when either vector differs from the
  // cached copy. If the materials are ever remade, style_uploaded has to be cleared, or an
  // unchanged style would not reach them.
  if (f->style_a && f->style_b &&
      (!g_people.style_uploaded || memcmp(g_people.style[0], f->style_a, sizeof g_people.style[0]) != 0 ||
       memcmp(g_people.style[1], f->style_b, sizeof g_people.style[1]) != 0)) {
    for (qv_material_handle m : skins) {
      qv_material_set_uniform(m, "u_style_a", f->style_a);
      qv_material_set_uniform(m, "u_style_b", f->style_b);
    }
    memcpy(g_people.style[0], f->style_a, sizeof g_people.style[0]);
    memcpy(g_people.style[1], f->style_b, sizeof g_people.style[1]);
    g_people.style_uploaded = true;
  }
  const float tone[4] = {0.4f, 0.0f, 3.0f, 0.0f};
  for (qv_material_handle m : skins) qv_material_set_uniform(m, "u_people_tone", tone);
}

}  // namespace

// >>pure helpers
float people_row_value(uint32_t slot, bool from_override, uint32_t id_hash) {
  float v = (float)slot;
  if (from_override) v += (float)((id_hash & 0x7FFu) + 1u) / 4096.0f;
  return v;
}

// Tier wins over variant, and PEOPLE_MESH_COUNT means no outfit mesh. The offsets rely on the tier
// and variant enums running in the same order as their mesh enums, so reordering one means
// reordering the other.
uint8_t people_outfit_mesh(uint8_t tier, uint8_t variant) {
  if (tier >= TIER_RICH && tier <= TIER_VIP) return (uint8_t)(PEOPLE_MESH_OUTFIT_RICH + tier - TIER_RICH);
  if (variant >= VARIANT_CLOWN && variant <= VARIANT_SCIENTIST)
    return (uint8_t)(PEOPLE_MESH_OUTFIT_CLOWN + variant - VARIANT_CLOWN);
  return PEOPLE_MESH_COUNT;
}

// Falls linearly from 1 to 0 over 0.28 s and stays at 0 after that; 0.14 s gives 0.5.
float people_dying_factor(float phase_time) { return fmaxf(0.0f, 1.0f - phase_time / 0.28f); }

// Copies PEOPLE_ROW_FLOATS floats, so the source must hold that many. A row belonging to a live
// crowd slot is overwritten again by the next people_render_update.
void people_render_write_row(uint32_t row, const float* pose120) {
  people_require_init("people_render_write_row");
  if (row >= PEOPLE_BONE_ROWS) qv_fatal("people_render_write_row", "row out of range");
  memcpy(g_people.rows + row * PEOPLE_ROW_FLOATS, pose120, sizeof(float) * PEOPLE_ROW_FLOATS);
  upload_row(row);
}

// >>the frame
void people_render_update(const GameWorld* world, const PeopleFrame* f) {
  people_require_init("people_render_update");
  memset(g_people.reticle_shown, 0, sizeof g_people.reticle_shown);
  memset(g_people.stamp_shown, 0, sizeof g_people.stamp_shown);
  g_people.boss_shown = g_people.mayor_shown = false;
  g_people.marker_count = 0;
  g_people.stats.drawn_people = 0;
  if (!world || !f->draw_people || !people_render_ready()) return;
  update_style(f);

  // Hover over the rails and the swing of carried people.
  float dt = f->game_time - g_people.previous_time;
  if (dt < 0.0f || dt > 0.25f) dt = 0.0f;
  g_people.previous_time = f->game_time;
  bool pointer_on_rails =
      world->feature[WORLD_FEATURE_SCENE_INPUT] && track_on_rails(world->pointer_x, world->pointer_z);
  float target = pointer_on_rails ? 1.0f : 0.0f;
  g_people.hover += (target - g_people.hover) * (1.0f - expf(-dt / 0.1f));
  g_people.swing += (g_people.hover * 0.15f + 1.0f) * 6.4f * dt;
  if (g_people.swing > 2.0f * kPi) g_people.swing -= 2.0f * kPi;
  float pulse = sinf(f->game_time * 2.0f * kPi);
  float hover = g_people.hover;

  CameraBasis cam = camera_basis(f->view);
  g_people.camera_valid = cam.valid;
  bool compensate = cam.valid && cam.sin_e > 0.05f;

  int8_t member[GAME_PEOPLE_CAP];
  chain_members(world, member);
  int32_t chain_n = world->drag.active ? world->drag.count : 0;

  const CrowdPeople& p = world->people;
  uint32_t count = (uint32_t)(world->person_count < 0 ? 0
                              : world->person_count > GAME_PEOPLE_CAP ? GAME_PEOPLE_CAP
                                                                      : world->person_count);
  for (uint32_t i = 0; i < count; ++i) {
    if (p.phase[i] == PHASE_DEAD) continue;
    ++g_people.stats.drawn_people;
    float* row = g_people.rows + i * PEOPLE_ROW_FLOATS;
    // Pose: the override built for this very person, else the builder.
    const PoseOverride* o = f->overrides ? crowd_pose_override_get(f->overrides, i, p.stable_id[i]) : nullptr;
    if (o) {
      memcpy(row, o->pose, sizeof o->pose);
    } else {
      WalkerLook look;
      walker_look_from_hash(id_hash(p.stable_id[i]), p.tier[i], &look);
      WalkerPose pose;
      walker_pose_build(p.phase[i], p.gait[i], p.phase_time[i], p.walk_speed[i], 0, &look, &pose);
      memcpy(row, pose.m, sizeof pose.m);
    }
    float rv = people_row_value(i, o != nullptr, o ? o->id_hash : 0);
    g_people.row_value[i] = rv;

    // Transform.
    bool carried = p.phase[i] == PHASE_CARRIED && !p.carried_by_hand[i];
    float x = p.x[i], y = p.lift[i], z = p.z[i];
    float size = p.size[i], f_scale = 1.0f, u = 1.0f;
    Quat q = yaw_quat(p.yaw[i]);
    if (carried) {
      float g = p.phase_time[i] < 0.22f ? sinf(p.phase_time[i] * kPi / 0.22f) : 0.0f;
      u = hover * 0.075f * (pulse * 0.5f + 0.5f) + 1.22f + 0.26f * g;
    }
    if (member[i] >= 0) {
      int32_t j = member[i];
      float offset = chain_n > 1 ? ((float)j - (float)(chain_n - 1) * 0.5f) * clampf(size, 0.84f, 1.1f) : 0.0f;
      x = world->pointer_x + offset;
      z = world->pointer_z;
      if (compensate) z -= cam.cos_e * (hover * -0.34f + size * 0.5f * u + y - 0.75f) / cam.sin_e;
      if (cam.valid) q = then(q, axis_quat(cam.back, sinf(g_people.swing + (float)i) * (hover * 0.85f + 1.0f) * 0.17f));
    }
    if (p.phase[i] == PHASE_DYING) f_scale = people_dying_factor(p.phase_time[i]);
    float s = size * f_scale * u;
    qv_entity parts[3] = {g_people.body[i], g_people.outfit[i], g_people.outline[i]};
    for (qv_entity e : parts) place(e, x, y, z, q, s, s, s);

    // Instance vec4s.
    set_vec4(g_people.body[i], 1.0f, 1.0f, 1.0f, rv);
    if (p.tier[i] == TIER_NORMAL && p.variant[i] == VARIANT_SCIENTIST)
      set_vec4(g_people.outfit[i], 0.44f, 0.43f, 0.42f, rv);
    else
      set_vec4(g_people.outfit[i], 0.18f, 0.17f, 0.16f, rv);
    float carried_mode = p.phase[i] != PHASE_CARRIED ? 0.0f : track_on_rails(x, z) ? 2.0f : 1.0f;
    set_vec4(g_people.outline[i], (float)p.tier[i], carried_mode, 0.0f, rv);

    // Reticle over a marked person.
    if (p.marked[i] && p.phase[i] != PHASE_CARRIED && p.phase[i] != PHASE_DYING && cam.valid) {
      // Pushed away from the camera: the ring shows round the person and
      // behind it, never across its face.
      float up = y + 0.52f * size;
      place(g_people.reticle[i], x - 0.7f * cam.back[0], up - 0.7f * cam.back[1], z - 0.7f * cam.back[2], cam.facing,
            1.45f * size, 1.45f * size, 1.45f * size);
      set_vec4(g_people.reticle[i], 1.0f, 1.0f, 1.0f, rv);
      g_people.reticle_shown[i] = true;
    }

    // Shadow stamp.
    float g0 = (p.phase[i] >= PHASE_QUEUED && p.phase[i] <= PHASE_MILLING) ? y : 0.0f;
    float r = fmaxf(0.0f, size / ((y - g0) * 0.5f + 1.0f) * p.scale2[i]);
    Quat sq = {kStampRotation[0], kStampRotation[1], kStampRotation[2], kStampRotation[3]};
    place(g_people.stamp[i], x - 0.1936088f * r, g0 + 0.01f + (float)i * 0.00004f, z + 0.07036786f * r, sq, 0.82f * r,
          0.014f, 0.34f * r);
    g_people.stamp_shown[i] = true;
  }
  // Every crowd row in one update, dead slots' rows included unchanged.
  if (count > 0) {
    qv_gfx_update_texture(g_people.bones, 0, 0, PEOPLE_BONE_ROW_TEXELS, count, g_people.rows);
    ++g_people.stats.crowd_uploads;
  }
  g_people.stats.last_rows = count;

  // The boss.
  const WorldBoss& b = world->boss;
  if (b.alive && b.act >= 0) {
    WalkerPose pose;
    if (b.flying)
      walker_pose_build(PHASE_KNOCKED, b.anim_phase, b.flight_time, 1.0f, 0, &kBossLook, &pose);
    else
      walker_pose_build(PHASE_WANDER, b.anim_phase, 0.0f, sqrtf(b.vx * b.vx + b.vz * b.vz), 0, &kBossLook, &pose);
    memcpy(g_people.rows + PEOPLE_ROW_BOSS * PEOPLE_ROW_FLOATS, pose.m, sizeof pose.m);
    float bx = b.x, by = b.lift, bz = b.z;
    if (b.dragged) {
      by = 1.15f;
      if (compensate) bz -= cam.cos_e * (hover * -0.34f + b.size * 0.5f + by - 0.75f) / cam.sin_e;
    }
    Quat q = yaw_quat(b.heading);
    place(g_people.boss_body, bx, by, bz, q, b.size, b.size, b.size);
    place(g_people.boss_outline, bx, by, bz, q, b.size, b.size, b.size);
    set_vec4(g_people.boss_body, 1.0f, 1.0f, 1.0f, (float)PEOPLE_ROW_BOSS);
    if (b.dragged)
      set_vec4(g_people.boss_outline, 1.0f, track_on_rails(bx, bz) ? 2.0f : 1.0f, 0.0f, (float)PEOPLE_ROW_BOSS);
    else
      set_vec4(g_people.boss_outline, 1.0f, 0.0f, 2.0f, (float)PEOPLE_ROW_BOSS);
    upload_row(PEOPLE_ROW_BOSS);
    g_people.boss_shown = true;
  }

  // The mayor, on his own rig.
  if (f->mayor_shown && world->running) {
    WalkerPose pose;
    walker_pose_build_idle(f->mayor_time, &kWalkerRigMayor, &pose);
    memcpy(g_people.rows + PEOPLE_ROW_MAYOR * PEOPLE_ROW_FLOATS, pose.m, sizeof pose.m);
    Quat q = yaw_quat(f->mayor_yaw);
    for (qv_entity e : g_people.mayor) {
      place(e, f->mayor_x, f->mayor_y, f->mayor_z, q, 1.35f, 1.35f, 1.35f);
      set_vec4(e, 1.0f, 1.0f, 1.0f, (float)PEOPLE_ROW_MAYOR);
    }
    Quat sq = {kStampRotation[0], kStampRotation[1], kStampRotation[2], kStampRotation[3]};
    place(g_people.mayor_stamp, f->mayor_x - 0.18635815f, f->mayor_y + 0.01f, f->mayor_z + 0.06773258f, sq, 0.78929096f, 0.014f,
          0.32726699f);
    upload_row(PEOPLE_ROW_MAYOR);
    g_people.mayor_shown = true;
  }

  // Drag-preview markers: lying figures across the rails where the chain
  // would land.
  const CrowdDrag& d = world->drag;
  if (d.active && pointer_on_rails && d.preview_count > 0) {
    uint32_t n = (uint32_t)(d.preview_count > PEOPLE_MARKER_CAP ? PEOPLE_MARKER_CAP : d.preview_count);
    for (uint32_t k = 0; k < n; ++k) {
      float mx = d.preview_x[k], mz = d.preview_z[k];
      float yaw = atan2f(mx / 36.0f, (mz + 0.6f) / 16.0f);
      place(g_people.marker[k], mx, 0.14f, mz, yaw_quat(yaw), 0.82f, 0.82f, 0.82f);
      set_vec4(g_people.marker[k], 0.0f, 1.0f, 0.0f, (float)PEOPLE_ROW_MARKERS);
    }
    g_people.marker_count = n;
  }
}
