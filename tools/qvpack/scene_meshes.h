// The scene's meshes and images, made by code in the pack tool: the city
// block's pieces (gen_scene_city.cpp), the tram, props, hands and small
// quads (gen_scene_props.cpp), and the textures the scene materials sample
// (gen_scene_images.cpp). Manifests name them "@scene" with piece=NAME or
// image=NAME. Deterministic: the same name gives the same bytes.
#pragma once

#include <stdint.h>

#include "tools/qvpack/generators.h"

// False for an unknown name.
bool qvpack_gen_city_piece(const char* name, qvpack_gen_mesh* out);
bool qvpack_gen_prop_mesh(const char* name, qvpack_gen_mesh* out);
// A city piece or prop by name.
bool qvpack_gen_scene_mesh(const char* name, qvpack_gen_mesh* out);
// The i-th city piece's name, null past the last (for tests).
const char* qvpack_city_piece_name(uint32_t i);
const char* qvpack_prop_mesh_name(uint32_t i);

// Images (RGBA8, rows from the top). False for an unknown name.
bool qvpack_gen_scene_image(const char* name, qvpack_image* out);
const char* qvpack_scene_image_name(uint32_t i);

// The tram palette's cells (u = (cell + 0.5) / 9).
enum {
  QVPACK_TRAM_RED = 0,
  QVPACK_TRAM_CREAM = 1,
  QVPACK_TRAM_DARK = 2,
  QVPACK_TRAM_GLASS = 3,
  QVPACK_TRAM_METAL = 4,
  QVPACK_TRAM_LAMP = 5,
  QVPACK_TRAM_WOOD = 6,
  QVPACK_TRAM_BLACK = 7,
  QVPACK_TRAM_BRASS = 8,
  QVPACK_TRAM_PALETTE_CELLS = 9,
};

// The tram's generations: "tram_classic_v2_body" is mk1, then
// "tram_classic_v2_body_mk2" ... "_mk6" (one undercarriage for all).
enum { QVPACK_TRAM_GENERATIONS = 6 };
