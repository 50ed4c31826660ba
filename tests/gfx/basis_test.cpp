// Basis Universal quick header validation and the transcode-target choice.
#include <gtest/gtest.h>

#include <functional>

#include "engine/gfx/basis.h"
#include "gfx_test_util.h"

namespace {

using gfxtest::BasisFile;
using gfxtest::Bytes;

// Builds tiny files in memory with BasisFile, whose unedited form is valid, and passes their bytes
// to the quick validator. The refusal table breaks a fresh file per case, and two alpha layouts
// show what the same rules accept. The last test runs capability sets through the target choice,
// then checks the GL format and unit size that belong to each target value.
TEST(Basis, MinimalFilePasses) {
  Bytes b = BasisFile().build();
  qv_basis_header h;
  ASSERT_TRUE(qv_basis_validate_header_quick(b.data(), (uint32_t)b.size(), &h));
  EXPECT_EQ(h.total_slices, 1u);
  EXPECT_EQ(h.total_images, 1u);
  EXPECT_EQ(h.slice_desc_offset, 77u);
}

TEST(Basis, QuickValidationRefusals) {
  struct Case {
    const char* name;
    std::function<void(BasisFile&)> edit;
  };
  const Case cases[] = {
      {"signature", [](BasisFile& f) { f.signature = 0x4274; }},
      {"version 0x12", [](BasisFile& f) { f.version = 0x12; }},
      {"header size 76", [](BasisFile& f) { f.header_size = 76; }},
      {"data beyond the payload", [](BasisFile& f) { f.data_size_override = 65; }},
      {"no slices", [](BasisFile& f) { f.total_slices = 0; }},
      {"no images", [](BasisFile& f) { f.total_images = 0; }},
      {"slice table outside", [](BasisFile& f) { f.slice_desc_offset = 77 + 50; }},
      {"slice table inside the header", [](BasisFile& f) { f.slice_desc_offset = 10; }},
      {"tables outside", [](BasisFile& f) {
         f.tables_offset = 100;
         f.tables_size = 100;
       }},
      {"unknown texture type", [](BasisFile& f) { f.tex_type = 5; }},
      {"cubemap of 5 images", [](BasisFile& f) {
         // Five images cannot make whole cubes of six faces.
         f.tex_type = 2;
         f.total_images = 5;
         f.total_slices = 2;
       }},
      {"ETC1S without its flag", [](BasisFile& f) { f.flags = 0; }},
      {"UASTC with the ETC1S flag", [](BasisFile& f) { f.tex_format = 1; }},
      {"unknown texture format", [](BasisFile& f) { f.tex_format = 7; }},
      {"odd slices with alpha", [](BasisFile& f) {
         // Flag 1 marks ETC1S and flag 4 marks alpha. ETC1S keeps alpha in a slice of its own
         // after the colour slice, so the slice count must be even and 3 is refused.
         f.flags = 1 | 4;
         f.total_slices = 3;
         f.data_bytes = 80;
       }},
      {"alpha on a colour slice", [](BasisFile& f) {
         f.flags = 1 | 4;
         f.total_slices = 2;
         // The first slice of a pair must be colour, flagged 0; here both are flagged as alpha.
         f.slice_flags = {1, 1};
       }},
      {"alpha slice without the header flag", [](BasisFile& f) {
         // UASTC holds alpha in the same slice, so one flagged slice is fine, but the header must
         // then carry flag 4.
         f.tex_format = 1;
         f.flags = 0;
         f.slice_flags = {1};
       }},
  };
  for (const Case& c : cases) {
    BasisFile f;
    c.edit(f);
    Bytes b = f.build();
    EXPECT_FALSE(qv_basis_validate_header_quick(b.data(), (uint32_t)b.size(), nullptr)) << c.name;
  }
  Bytes b = BasisFile().build();
  // 77 bytes hold the header and nothing else, so the slice table at offset 77 has no room.
  EXPECT_FALSE(qv_basis_validate_header_quick(b.data(), 77, nullptr)) << "header alone";
  EXPECT_FALSE(qv_basis_validate_header_quick(nullptr, 500, nullptr));
}

TEST(Basis, ConsistentAlphaLayoutsPass) {
  BasisFile etc1s_alpha;
  etc1s_alpha.flags = 1 | 4;
  etc1s_alpha.total_slices = 2;
  etc1s_alpha.slice_flags = {0, 1};
  BasisFile uastc_alpha;
  uastc_alpha.tex_format = 1;
  uastc_alpha.flags = 4;
  uastc_alpha.slice_flags = {1};
  for (const BasisFile& f : {etc1s_alpha, uastc_alpha}) {
    Bytes b = f.build();
    EXPECT_TRUE(qv_basis_validate_header_quick(b.data(), (uint32_t)b.size(), nullptr));
  }
}

TEST(Basis, TargetChoiceFollowsTheCapabilities) {
  struct Case {
    uint8_t astc, bptc, etc2;
    bool alpha;
    uint32_t target;
  };
  // BPTC wins over ASTC, even without alpha, and ASTC wins over ETC2. In the ETC2 rows alpha
  // decides between ETC2 RGBA and the smaller ETC1 RGB.
  const Case cases[] = {
      {1, 1, 1, true, QV_BASIS_TARGET_BC7},        {1, 1, 0, false, QV_BASIS_TARGET_BC7},
      {1, 0, 1, true, QV_BASIS_TARGET_ASTC_4X4},   {0, 0, 1, true, QV_BASIS_TARGET_ETC2_RGBA},
      {0, 0, 1, false, QV_BASIS_TARGET_ETC1_RGB},  {0, 0, 0, true, QV_BASIS_TARGET_RGBA32},
  };
  for (const Case& c : cases) {
    qv_gfx_caps caps = {c.astc, c.bptc, c.etc2, 1, 4096};
    EXPECT_EQ(qv_basis_choose_target(&caps, c.alpha), c.target)
        << (int)c.astc << (int)c.bptc << (int)c.etc2 << c.alpha;
  }
  // Both arrays are indexed by target value, so they must follow the order of the QV_BASIS_TARGET
  // constants. A unit is a 4x4 block of 16 or 8 bytes for the compressed targets and one 4-byte
  // pixel for the uncompressed one, whose GL format is 0.
  const uint32_t formats[] = {0x8E8C, 0x93B0, 0x9278, 0x9274, 0};
  const uint32_t units[] = {16, 16, 16, 8, 4};
  for (uint32_t t = 0; t < 5; ++t) {
    EXPECT_EQ(qv_basis_target_gl_format(t), formats[t]);
    EXPECT_EQ(qv_basis_target_unit_bytes(t), units[t]);
  }
}

}  // namespace
