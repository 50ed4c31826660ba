// Death-stain decals on the CPU: cutting one stain's rectangle out of the
// track pieces' upper faces into a small decal mesh, and the frame's decal
// batch the stains are appended to (drawn by death_stains.cpp). No GL here.
//
// Capacities: a decal mesh holds 768 vertices and 1728 indices and keeps at
// most 96 candidate pieces; the batch 98304 vertices and 221184 indices. A
// full decal sets its overflow flag; a full batch refuses the stain.
#pragma once

#include <stdint.h>

enum {
  STAIN_BATCH_VERTICES = 98304,
  STAIN_BATCH_INDICES = 221184,
  STAIN_DECAL_VERTICES = 768,
  STAIN_DECAL_INDICES = 1728,
  STAIN_DECAL_CANDIDATES = 96,
};

// The upper face of a track piece: centre, two in-plane half axes, normal,
// and its ground footprint's four corners (x, z).
typedef struct DecalSurface {
  float centre[3];
  float half_u[3];
  float half_v[3];
  float normal[3];
  float footprint[4][2];
} DecalSurface;

// Vertices of 8 floats: position, normal, uv.
typedef struct DecalMesh {
  float vertices[STAIN_DECAL_VERTICES * 8];
  uint32_t indices[STAIN_DECAL_INDICES];
  uint32_t vertex_count;
  uint32_t index_count;
  bool overflow;
} DecalMesh;

// 36 bytes: position, uv, style (variant, core, alpha, sheen).
typedef struct StainVertex {
  float position[3];
  float uv[2];
  float style[4];
} StainVertex;

typedef struct StainBatch {
  StainVertex vertices[STAIN_BATCH_VERTICES];
  uint32_t indices[STAIN_BATCH_INDICES];
  uint32_t vertex_count;
  uint32_t index_count;
} StainBatch;

// Cuts the stain rectangle (centre, rotation = the ground quad's yaw, half
// sizes along its two axes) out of the surfaces, nearest piece first.
void decal_cut(const DecalSurface* surfaces, uint32_t count, float cx, float cz, float rotation, float half_u,
               float half_v, DecalMesh* out);

void stains_clear(StainBatch* batch);
// Appends a decal lifted off its surfaces by lift + 0.002 along the normals;
// false (nothing added) when the batch has too few vertices or indices left.
bool stains_add(StainBatch* batch, const DecalMesh* mesh, int32_t variant, bool core, float alpha, float lift);
