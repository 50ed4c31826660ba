// The scene's generated content: every mesh is well formed (indices in
// range, unit normals, front faces agreeing with their normals, colours for
// the shaders), the whole block stays within a triangle budget a software
// renderer can draw, and the drawn images show what they are for.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>

#include <string>

#include "tools/qvpack/mesh_builder.h"
#include "tools/qvpack/scene_meshes.h"

namespace {

struct MeshCheck {
  uint32_t triangles = 0;
  uint32_t bad_index = 0, bad_normal = 0, bad_winding = 0;
  float min[3] = {1e9f, 1e9f, 1e9f}, max[3] = {-1e9f, -1e9f, -1e9f};
};

MeshCheck check(const qvpack_gen_mesh& m) {
  MeshCheck c;
  c.triangles = m.index_count / 3;
  for (uint32_t v = 0; v < m.vertex_count; ++v) {
    const float* n = m.normal + v * 3;
    if (fabsf(sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) - 1.0f) > 1e-3f) ++c.bad_normal;
    for (int a = 0; a < 3; ++a) {
      c.min[a] = fminf(c.min[a], m.position[v * 3 + a]);
      c.max[a] = fmaxf(c.max[a], m.position[v * 3 + a]);
    }
  }
  for (uint32_t t = 0; t + 2 < m.index_count; t += 3) {
    const uint32_t* i = m.indices + t;
    if (i[0] >= m.vertex_count || i[1] >= m.vertex_count || i[2] >= m.vertex_count) {
      ++c.bad_index;
      continue;
    }
    const float *a = m.position + i[0] * 3, *b = m.position + i[1] * 3, *d = m.position + i[2] * 3;
    float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
    float cr[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const float* n = m.normal + i[0] * 3;
    if (cr[0] * n[0] + cr[1] * n[1] + cr[2] * n[2] < 0) ++c.bad_winding;
  }
  return c;
}

TEST(SceneContent, EveryMeshIsWellFormedAndTheSceneStaysLight) {
  uint32_t city = 0, props = 0;
  for (int table = 0; table < 2; ++table) {
    for (uint32_t i = 0;; ++i) {
      const char* name = table == 0 ? qvpack_city_piece_name(i) : qvpack_prop_mesh_name(i);
      if (!name) break;
      SCOPED_TRACE(name);
      qvpack_gen_mesh m = {};
      ASSERT_TRUE(qvpack_gen_scene_mesh(name, &m));
      ASSERT_GT(m.index_count, 0u);
      ASSERT_NE(m.color, nullptr) << "the scene shaders read color0";
      MeshCheck c = check(m);
      EXPECT_EQ(c.bad_index, 0u);
      EXPECT_EQ(c.bad_normal, 0u);
      EXPECT_EQ(c.bad_winding, 0u) << "front faces must agree with their normals (back faces are culled)";
      EXPECT_LT(m.vertex_count, 65536u) << "16-bit indices";
      (table == 0 ? city : props) += c.triangles;
      printf("  %-32s %6u triangles\n", name, c.triangles);
      qvpack_gen_mesh_free(&m);
    }
  }
  printf("  city %u, props %u triangles\n", city, props);
  // The block is drawn once per frame; the props a few dozen times.
  EXPECT_LT(city, 40000u);
  EXPECT_LT(props, 12000u);
  qvpack_gen_mesh m = {};
  EXPECT_FALSE(qvpack_gen_scene_mesh("teapot", &m));
}

TEST(SceneContent, MeshesSitWhereTheGamePlacesThem) {
  struct Case {
    const char* name;
    float min_y, max_y;   // bounds the game's placement relies on
    float max_extent;     // largest half size in x or z
  };
  const Case cases[] = {
      {"cube", -0.5f, 0.5f, 0.5f},
      {"stop_sign_quad", -0.5f, 0.5f, 0.5f},
      {"tram_classic_v2_body", 0.2f, 2.3f, 1.36f},  // the pole reaches the wire
      {"tram_classic_v2_body_mk2", 0.2f, 2.3f, 1.36f},
      {"tram_classic_v2_body_mk3", 0.2f, 2.3f, 1.36f},
      {"tram_classic_v2_body_mk4", 0.2f, 2.3f, 1.36f},  // the pantograph's bow on the wire
      {"tram_classic_v2_body_mk5", 0.2f, 2.3f, 1.36f},
      {"tram_classic_v2_body_mk6", 0.2f, 2.3f, 1.36f},
      {"tram_classic_v2_undercarriage", 0.0f, 0.3f, 1.2f},
      {"lever_stand_white", 0.0f, 0.8f, 0.3f},
      {"catenary_pole_mast_gray", 0.0f, 2.5f, 0.12f},
      {"catenary_pole_arm_dark", 1.8f, 2.3f, 0.98f},
      {"city_m03_p03_color_v2_plaza_paving_demo", 0.0f, 0.05f, 13.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::string name = k.name;
    if (name.rfind("city_m03_p03_color_v2_", 0) == 0) name = name.substr(22, name.size() - 22 - 5);
    qvpack_gen_mesh m = {};
    ASSERT_TRUE(qvpack_gen_scene_mesh(name.c_str(), &m));
    MeshCheck c = check(m);
    EXPECT_GE(c.min[1], k.min_y - 0.03f);
    EXPECT_LE(c.max[1], k.max_y + 0.03f);
    EXPECT_LE(fmaxf(fmaxf(-c.min[0], c.max[0]), fmaxf(-c.min[2], c.max[2])), k.max_extent + 0.01f);
    qvpack_gen_mesh_free(&m);
  }
}

TEST(SceneContent, ImagesShowWhatTheyAreFor) {
  auto alpha = [](const qvpack_image& im, uint32_t x, uint32_t y) { return im.rgba[(y * im.width + x) * 4 + 3]; };
  qvpack_image im = {};
  // Round signs and coins: transparent corners, opaque centre.
  for (const char* name : {"stop_sign_h", "stop_clock", "tram_token"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(qvpack_gen_scene_image(name, &im));
    EXPECT_EQ(alpha(im, 0, 0), 0);
    EXPECT_EQ(alpha(im, im.width - 1, im.height - 1), 0);
    EXPECT_EQ(alpha(im, im.width / 2, im.height / 2), 255);
    qvpack_image_free(&im);
  }
  // The ink atlas: four splats, each inside its own cell with a clear border.
  ASSERT_TRUE(qvpack_gen_scene_image("comic_ink_atlas", &im));
  ASSERT_EQ(im.width, 256u);
  for (uint32_t cell = 0; cell < 4; ++cell) {
    uint32_t ox = (cell % 2) * 128, oy = (cell / 2) * 128, covered = 0, border = 0;
    for (uint32_t y = 0; y < 128; ++y)
      for (uint32_t x = 0; x < 128; ++x) {
        uint8_t a = alpha(im, ox + x, oy + y);
        if (a > 128) ++covered;
        if ((x == 0 || y == 0 || x == 127 || y == 127) && a > 0) ++border;
      }
    EXPECT_GT(covered, 128u * 128u / 8) << "cell " << cell;
    EXPECT_EQ(border, 0u) << "cell " << cell;
  }
  qvpack_image_free(&im);
  // The palette holds the tram's red in its first cell.
  ASSERT_TRUE(qvpack_gen_scene_image("tram_v2_palette", &im));
  EXPECT_EQ(im.width, uint32_t(QVPACK_TRAM_PALETTE_CELLS));
  EXPECT_EQ(im.rgba[0], 204);
  EXPECT_EQ(im.rgba[1], 41);
  qvpack_image_free(&im);
  EXPECT_FALSE(qvpack_gen_scene_image("nope", &im));
}

TEST(SceneContent, BevelledBoxIsClosed) {
  // Every edge of a closed, consistently wound surface is used once in each
  // direction.
  qvpack_mesh_builder b;
  qvpack_mb_init(&b);
  qvpack_mb_box(&b, 0, 0, 0, 0.5f, 0.3f, 0.2f, 0.05f);
  qvpack_gen_mesh m;
  qvpack_mb_finish(&b, &m);
  EXPECT_EQ(m.index_count / 3, 44u);  // 6 faces, 12 chamfers, 8 corners
  auto key = [&](uint32_t i) {
    const float* p = m.position + i * 3;
    return std::to_string(lroundf(p[0] * 1000)) + "," + std::to_string(lroundf(p[1] * 1000)) + "," +
           std::to_string(lroundf(p[2] * 1000));
  };
  int unmatched = 0;
  for (uint32_t t = 0; t < m.index_count; t += 3)
    for (int e = 0; e < 3; ++e) {
      std::string a = key(m.indices[t + e]), c = key(m.indices[t + (e + 1) % 3]);
      int forward = 0, backward = 0;
      for (uint32_t u = 0; u < m.index_count; u += 3)
        for (int f = 0; f < 3; ++f) {
          std::string x = key(m.indices[u + f]), y = key(m.indices[u + (f + 1) % 3]);
          forward += (x == a && y == c);
          backward += (x == c && y == a);
        }
      unmatched += !(forward == 1 && backward == 1);
    }
  // Fan triangulation of the quads leaves a diagonal inside each face, which
  // is shared by its own two triangles: still one each way.
  EXPECT_EQ(unmatched, 0);
  qvpack_gen_mesh_free(&m);
}

}  // namespace
