// qvpack content generators: textures and meshes made by code rather than
// from files, named in manifests as "@name". Deterministic: the same
// parameters give the same bytes.
//
// Texture generators write RGBA8 pixels, rows from the top. Mesh generators
// write float streams "position" (xyz, metres, +Y up), "normal" (xyz), "uv0"
// (uv) and optionally "color0" (4 x u8, normalised), with counter-clockwise
// front faces seen from outside.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tools/qvpack/blob_writers.h"

// >>textures
struct qvpack_image {
  uint32_t width, height;
  uint8_t* rgba;  // width * height * 4
};
void qvpack_image_free(qvpack_image* img);
void qvpack_gen_checker(uint32_t width, uint32_t height, uint32_t cell, const uint8_t a[4], const uint8_t b[4],
                        qvpack_image* out);
// Linear blend from `from` to `to`, left to right or top to bottom.
void qvpack_gen_gradient(uint32_t width, uint32_t height, bool vertical, const uint8_t from[4], const uint8_t to[4],
                         qvpack_image* out);
void qvpack_gen_solid(uint32_t width, uint32_t height, const uint8_t color[4], qvpack_image* out);
// The HUD's icons: 64 x 64 cells in a 512 x 128 page, row by row in the
// order of kQvpackHudIconNames (assets/ui/hud_icons.atlas names the regions).
enum { QVPACK_HUD_ICON_COUNT = 10 };
extern const char* const kQvpackHudIconNames[QVPACK_HUD_ICON_COUNT];
void qvpack_gen_hud_icons(qvpack_image* out);
// The screens' icons: one 512 x 128 page of 64 x 64 cells in the order of
// kQvpackScreenIconNames (assets/ui/screen_icons.atlas names the regions).
enum { QVPACK_SCREEN_ICON_COUNT = 17 };
extern const char* const kQvpackScreenIconNames[QVPACK_SCREEN_ICON_COUNT];
void qvpack_gen_screen_icons(qvpack_image* out);
// Reduces RGBA8 pixels to a narrower format (RGB8, RG8, R8) in place.
size_t qvpack_image_convert(qvpack_image* img, uint8_t format);

// >>meshes
struct qvpack_gen_mesh {
  float* position;
  float* normal;
  float* uv;
  uint8_t* color;  // null unless asked for
  uint8_t* joints;   // skinned meshes only: 4 bone indices per vertex ("joints", u8)
  uint8_t* weights;  // and their 4 weights ("weights", u8 normalised, summing to 255)
  uint32_t vertex_count;
  uint32_t* indices;
  uint32_t index_count;
};
void qvpack_gen_mesh_free(qvpack_gen_mesh* m);
// Unit cube centred on the origin scaled by `size`: 24 vertices, 36 indices.
void qvpack_gen_cube(float size, const uint8_t* color, qvpack_gen_mesh* out);
// Ground quad on y = 0, `size_x` by `size_z` metres, uv 0..uv_scale.
void qvpack_gen_ground_quad(float size_x, float size_z, float uv_scale, qvpack_gen_mesh* out);
// Flat grid of cells x cells quads on y = 0 (above 255 cells it needs 32-bit
// indices).
void qvpack_gen_grid(uint32_t cells, float size, qvpack_gen_mesh* out);
// Describes the generated streams for the MESH writer.
void qvpack_gen_mesh_desc(const qvpack_gen_mesh* m, uint8_t index_type, qvpack_mesh_desc* out);
