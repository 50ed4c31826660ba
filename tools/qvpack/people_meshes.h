// The people's skinned figures, made by code in the pack tool: the three
// body meshes (standard, round, kid), the six outfits worn over them (rich
// broker, rare celebrity, VIP tycoon, clown, mime, scientist), the three
// tier-effect meshes, the boss, and the mayor with his two hat parts and
// sash. Manifests name them "@people" with figure=NAME.
//
// Every figure is modelled in the model space of the walker rig (+Y up, +Z
// the way the figure faces, the −x side is side A), with its joints at the
// rig's rest points; each vertex carries "joints" (four bone indices in the
// rig's bone order: 0 body, 1 chest, 2/3 upper arms, 4/5 legs, 6/7 forearm
// and hand A, 8/9 forearm and hand B) and "weights" (four u8 weights summing
// to 255). The mayor's pieces use the mayor rig. Streams: position, normal,
// uv0 (a front projection), color0 (the figure's painted colours), joints,
// weights. Deterministic: the same name gives the same bytes.
#pragma once

#include <stdint.h>

#include "tools/qvpack/generators.h"

enum {
  QVPACK_BODY_TRIANGLE_BUDGET = 600,    // bodies, the boss and the mayor
  QVPACK_OUTFIT_TRIANGLE_BUDGET = 400,  // outfits, tier effects, hats and sash
};

// False for an unknown name.
bool qvpack_gen_people_mesh(const char* name, qvpack_gen_mesh* out);
// The i-th figure's name, null past the last (for tests).
const char* qvpack_people_mesh_name(uint32_t i);
// The triangle budget of a figure (by name; 0 for an unknown name).
uint32_t qvpack_people_mesh_budget(const char* name);
