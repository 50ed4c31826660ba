// The people's figures: well formed, within their triangle budgets, every
// vertex bound rigidly to one of the ten bones (its first joint at full
// weight: the walker shaders follow the first joint alone), and
// each bone's vertices where that bone is on the rig (legs below the hip
// joints on their side, arm segments along their rest chains).
#include <gtest/gtest.h>
#include <math.h>

#include "tools/qvpack/people_meshes.h"

namespace {

struct P3 {
  float x, y, z;
};

// Rest chains of the two rigs (shoulder, elbow, wrist, hand tip) and their
// hip joints (half width, height).
const P3 kStandardArmA[4] = {{-0.129813f, 0.569252f, -0.014547f}, {-0.184768f, 0.500558f, -0.004849f},
                             {-0.204972f, 0.413277f, 0.0f}, {-0.199315f, 0.345392f, 0.0f}};
const P3 kStandardArmB[4] = {{0.1191f, 0.571676f, -0.016163f}, {0.177287f, 0.506215f, -0.006465f},
                             {0.199107f, 0.421359f, -0.001616f}, {0.199107f, 0.35509f, -0.001616f}};
const float kStandardHip[2] = {0.0856648f, 0.282355f};
const float kMayorHip[2] = {0.0979f, 0.3207f};

float segment_distance(P3 p, P3 a, P3 b) {
  float d[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, q[3] = {p.x - a.x, p.y - a.y, p.z - a.z};
  float len2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  float t = (q[0] * d[0] + q[1] * d[1] + q[2] * d[2]) / len2;
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  float e[3] = {q[0] - t * d[0], q[1] - t * d[1], q[2] - t * d[2]};
  return sqrtf(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
}

bool is_mayor_piece(const char* name) { return strncmp(name, "mayor", 5) == 0; }

TEST(PeopleContent, EveryFigureIsWellFormedWeightedAndWithinBudget) {
  uint32_t figures = 0;
  for (uint32_t f = 0;; ++f) {
    const char* name = qvpack_people_mesh_name(f);
    if (!name) break;
    ++figures;
    SCOPED_TRACE(name);
    qvpack_gen_mesh m = {};
    ASSERT_TRUE(qvpack_gen_people_mesh(name, &m));
    ASSERT_NE(m.color, nullptr);
    ASSERT_NE(m.joints, nullptr);
    ASSERT_NE(m.weights, nullptr);
    uint32_t triangles = m.index_count / 3;
    EXPECT_GT(triangles, 0u);
    EXPECT_LE(triangles, qvpack_people_mesh_budget(name));
    const float* hip = is_mayor_piece(name) ? kMayorHip : kStandardHip;
    uint32_t bad_normal = 0, bad_bone = 0, bad_weight = 0, misplaced = 0;
    float top = 0.0f;
    for (uint32_t v = 0; v < m.vertex_count; ++v) {
      const float* n = m.normal + v * 3;
      if (fabsf(sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) - 1.0f) > 1e-3f) ++bad_normal;
      const uint8_t* j = m.joints + v * 4;
      const uint8_t* w = m.weights + v * 4;
      if (j[0] > 9 || j[1] > 9 || j[2] > 9 || j[3] > 9) ++bad_bone;
      if (w[0] != 255 || w[1] + w[2] + w[3] != 0) ++bad_weight;
      P3 p = {m.position[v * 3], m.position[v * 3 + 1], m.position[v * 3 + 2]};
      top = fmaxf(top, p.y);
      int bone = j[0];
      if (bone == 4 || bone == 5) {
        // A leg: below its hip joint, on its own side.
        float side = bone == 4 ? -1.0f : 1.0f;
        if (p.y > hip[1] + 0.07f || p.x * side < -0.02f) ++misplaced;
      }
      if (!is_mayor_piece(name) && bone >= 2 && bone != 4 && bone != 5 && strcmp(name, "rich_broker") != 0) {
        // An arm segment: close to its rest segment (the broker's briefcase
        // hangs from hand A and is left out).
        bool side_b = bone == 3 || bone == 8 || bone == 9;
        int seg = (bone == 2 || bone == 3) ? 0 : (bone == 6 || bone == 8) ? 1 : 2;
        const P3* chain = side_b ? kStandardArmB : kStandardArmA;
        if (segment_distance(p, chain[seg], chain[seg + 1]) > 0.07f) ++misplaced;
      }
    }
    EXPECT_EQ(bad_normal, 0u);
    EXPECT_EQ(bad_bone, 0u);
    EXPECT_EQ(bad_weight, 0u);
    EXPECT_EQ(misplaced, 0u);
    EXPECT_LT(top, 1.4f);
    // Faces turn outwards: the face normal agrees with its corners' normals.
    uint32_t bad_winding = 0, bad_index = 0;
    for (uint32_t t = 0; t + 2 < m.index_count; t += 3) {
      const uint32_t* i = m.indices + t;
      if (i[0] >= m.vertex_count || i[1] >= m.vertex_count || i[2] >= m.vertex_count) {
        ++bad_index;
        continue;
      }
      const float *a = m.position + i[0] * 3, *b = m.position + i[1] * 3, *c = m.position + i[2] * 3;
      float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      float cr[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
      float n[3] = {0, 0, 0};
      for (int k = 0; k < 3; ++k)
        for (int a2 = 0; a2 < 3; ++a2) n[a2] += m.normal[i[k] * 3 + a2];
      if (cr[0] * n[0] + cr[1] * n[1] + cr[2] * n[2] < 0) ++bad_winding;
    }
    EXPECT_EQ(bad_index, 0u);
    EXPECT_EQ(bad_winding, 0u);
    printf("%-16s %4u triangles %5u vertices\n", name, triangles, m.vertex_count);
    qvpack_gen_mesh_free(&m);
  }
  EXPECT_EQ(figures, 17u);
  qvpack_gen_mesh m = {};
  EXPECT_FALSE(qvpack_gen_people_mesh("teapot", &m));
  EXPECT_EQ(qvpack_people_mesh_budget("teapot"), 0u);
}

// Bodies carry every bone, so every part of the rig moves something.
TEST(PeopleContent, BodiesUseAllTenBones) {
  for (const char* name : {"body_standard", "body_round", "body_kid", "boss", "mayor"}) {
    SCOPED_TRACE(name);
    qvpack_gen_mesh m = {};
    ASSERT_TRUE(qvpack_gen_people_mesh(name, &m));
    bool used[10] = {};
    for (uint32_t v = 0; v < m.vertex_count; ++v) used[m.joints[v * 4] % 10] = true;
    for (int b = 0; b < 10; ++b) EXPECT_TRUE(used[b]) << "bone " << b;
    qvpack_gen_mesh_free(&m);
  }
}

}  // namespace
