// The HUD card: every HUD block with made-up values, then the settings
// sheet and the welcome-back card over it, drawn with the game's fonts and
// icon atlas in Russian and English at 1280 x 720, 480 x 854 and 800 x 450.
// The pictures are for looking at; the checks are that the icons and text
// reached the pixels and that no two texts of a block overlap.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/render/atlas.h"
#include "engine/ui/draw/ui_render.h"
#include "game/l10n/l10n.h"
#include "game/screens/away_card.h"
#include "game/screens/hud.h"
#include "game/screens/screen_icons.h"
#include "game/screens/screens.h"
#include "game/screens/settings_sheet.h"
#include "game/state/doc_settings.h"
#include "tests/text/text_gl_fixture.h"

namespace {

// Writes a binary PPM, which has no alpha: from each four-byte pixel only the first three bytes go
// out, so rgba must hold w * h * 4 bytes. The result of fclose is part of the answer because
// buffered data may fail to reach the disk only then.
bool write_ppm(const std::string& path, const std::vector<uint8_t>& rgba, int w, int h) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  fprintf(f, "P6\n%d %d\n255\n", w, h);
  for (int i = 0; i < w * h; ++i) fwrite(&rgba[(size_t)i * 4], 1, 3, f);
  return fclose(f) == 0;
}

class HudCard : public texttest::GlText {
 protected:
  void SetUp() override {
    GlText::SetUp();
    // The texture callbacks are registered before the atlas starts, so they are in place for the
    // textures it uses.
    qv_resource_set_type_callbacks(QV_RESOURCE_TEXTURE, qv_gfx_activate_texture, qv_gfx_deactivate_texture);
    qv_atlas_init();
    qv_frame_arena_create(524288);
    l10n_init(l10n_builtin_table());
    settings_defaults(settings_live());
    ASSERT_TRUE(screens_ui_init());
    // The fonts are passed by position, so the order body, mono, display matters.
    const uint32_t fonts[3] = {body, mono, display};
    screens_set_fonts(fonts);
    // Materials are refreshed after each of four frames, so textures that become ready during
    // these frames are picked up before the first picture.
    for (int i = 0; i < 4; ++i) {
      texttest::frame();
      qv_material_refresh_all();
    }
  }
  void TearDown() override {
    // Teardown runs opposite to SetUp; the GL fixture goes last because the UI and the atlas were
    // built on top of it.
    screens_ui_shutdown();
    qv_frame_arena_destroy();
    qv_atlas_shutdown();
    GlText::TearDown();
  }

  static HudView full_view(float w, float h) {
    HudView v{};
    v.money = 1234567;
    v.population = 48;
    v.population_cap = 60;
    v.hint_timer = 120;
    v.hint_number = 0;
    v.golden = {true, true, false, false, 0, 0, {2.5f, 20, 120}, 3};
    v.snacks = {true, false, false, true, 2.3f, 0.4f, {2.25f, 20, 120}, 3};
    v.ladder_available = true;
    v.lever_charge = 1.2f;
    v.lever_speed = 1.8f;
    v.lever_prompt = true;
    v.lever_x = 0.5f * w;
    v.lever_y = 0.82f * h;
    v.boss_present = true;
    v.boss_hp = 640;
    v.boss_hp_max = 1000;
    v.boss_x = 0.62f * w;
    v.boss_y = 0.42f * h;
    v.rank = 3;
    v.rank_progress = 12;
    v.rank_goal = 40;
    v.rank_x = -1;
    v.rank_y = -1;
    v.boss_transition = true;
    v.boss_transition_time = 1.0f;
    v.can_upgrades = v.full_play = true;
    return v;
  }

  // One picture: the HUD (and the sheet, or the welcome-back card), hovered
  // where `hover` says.
  std::vector<uint8_t> draw(uint32_t fw, uint32_t fh, bool sheet, float hover_x, float hover_y,
                            const AwayCardView* away = nullptr) {
    float lw, lh;
    float s = screens_ui_scale(fw, fh, &lw, &lh);
    qv_ui_context* ui = screens_ui();
    qv_pointer p{};
    p.active = true;
    p.pressure = 1;
    p.x = hover_x * s;
    p.y = hover_y * s;
    HudView v = full_view(lw, lh);
    for (int i = 0; i < 3; ++i) {
      qv_frame_arena_reset();
      texttest::frame();
      qv_ui_begin(ui, lw, lh, 1.0f / 60.0f, &p, 1);
      qv_ui_set_viewport(ui, 0, 0, (float)fw, (float)fh);
      HudFrame f = {1.0f + (float)i / 60.0f, 1.0f / 60.0f, !sheet, true};
      hud_build(ui, &v, &f);
      if (sheet) settings_sheet_build(ui, true);
      if (away) {
        AwayCardFrame af = {true, 1.0f / 60.0f};
        away_card_build(ui, away, &af);
      }
      qv_ui_end(ui);
    }
    const float paper[4] = {0.55f, 0.70f, 0.82f, 1};
    begin((uint16_t)fw, (uint16_t)fh, paper);
    qv_ui_render_desc rd = {};
    rd.width = (int32_t)fw;
    rd.height = (int32_t)fh;
    rd.framebuffer_height = (int32_t)fh;
    rd.globals = globals;
    qv_ui_render(ui, &rd);
    return finish();
  }

  // Layout rectangles of the text commands whose element lies inside `root`.
  static bool texts_overlap(qv_ui_context* ui, std::string* which) {
    qv_layout_commands c = qv_ui_commands(ui);
    std::vector<const qv_layout_command*> t;
    for (uint32_t i = 0; i < c.count; ++i)
      if (c.items[i].type == QV_LAYOUT_CMD_TEXT) t.push_back(&c.items[i]);
    for (size_t i = 0; i < t.size(); ++i)
      for (size_t j = i + 1; j < t.size(); ++j) {
        const qv_layout_rect &a = t[i]->rect, &b = t[j]->rect;
        if (t[i]->z_index != t[j]->z_index) continue;  // a card above another may cover it
        // Texts may share up to one unit on an axis. With a covering 0 to 10, a neighbour starting
        // at 9 passes (9 + 1 < 10 is false) and one starting at 8.5 overlaps (9.5 < 10), provided
        // the other axis overlaps too.
        bool overlap = a.x + 1 < b.x + b.width && b.x + 1 < a.x + a.width && a.y + 1 < b.y + b.height &&
                       b.y + 1 < a.y + a.height;
        if (overlap) {
          *which = std::string(t[i]->text.chars, (size_t)t[i]->text.length) + " / " +
                   std::string(t[j]->text.chars, (size_t)t[j]->text.length);
          return true;
        }
      }
    return false;
  }
};

TEST_F(HudCard, EveryBlockInBothLanguagesAtTheReferenceSizes) {
  struct Size {
    uint32_t w, h;
  } sizes[] = {{1280, 720}, {480, 854}, {800, 450}};
  const uint32_t langs[2] = {SETTINGS_LANGUAGE_RU, SETTINGS_LANGUAGE_EN};
  for (uint32_t lang : langs) {
    // The text table and the stored setting are changed together, so the language the sheet marks
    // as chosen matches the language it is drawn in.
    l10n_set_language((int32_t)lang);
    settings_live()->language = lang;
    for (const Size& sz : sizes) {
      std::string tag = std::string(lang == SETTINGS_LANGUAGE_EN ? "en" : "ru") + "_" + std::to_string(sz.w) + "x" +
                        std::to_string(sz.h);
      SCOPED_TRACE(tag);
      // Hover the golden ability so its tooltip shows.
      qv_layout_rect golden{};
      // The first draw, with the pointer outside, only finds out where the button is; the second
      // one hovers its centre.
      draw(sz.w, sz.h, false, -10, -10);
      ASSERT_TRUE(qv_ui_element_rect(screens_ui(), qv_ui_id("gameplay/ability/golden/button"), &golden));
      std::vector<uint8_t> px = draw(sz.w, sz.h, false, golden.x + golden.width / 2, golden.y + golden.height / 2);
      ASSERT_TRUE(write_ppm(std::string(QV_SCREENS_CAPTURE_DIR) + "/hud_card_" + tag + ".ppm", px, (int)sz.w,
                            (int)sz.h));
      qv_layout_rect r{};
      EXPECT_TRUE(qv_ui_element_rect(screens_ui(), qv_ui_id("gameplay/ability/golden/tooltip"), &r));
      std::string which;
      // These checks read the frame of the hovered HUD, so they have to come before the sheet is
      // drawn below.
      EXPECT_FALSE(texts_overlap(screens_ui(), &which)) << which;
      // The coin icon's gold reached the money sticker.
      ASSERT_TRUE(qv_ui_element_rect(screens_ui(), qv_ui_id("hud/money_stack/icon"), &r));
      float lw, lh, s = screens_ui_scale(sz.w, sz.h, &lw, &lh);
      // Samples the icon 0.3 of its width left of centre: an icon 20 wide at x 10 is read at 14.
      // Layout units are scaled to pixels, then row * width + column is multiplied by four bytes,
      // red first.
      size_t at = ((size_t)((r.y + r.height / 2) * s) * sz.w + (size_t)((r.x + r.width / 2 - r.width * 0.3f) * s)) * 4;
      EXPECT_GT(px[at], 180);      // gold: strong red,
      EXPECT_LT(px[at + 2], 120);  // little blue
      std::vector<uint8_t> sheet = draw(sz.w, sz.h, true, -10, -10);
      ASSERT_TRUE(write_ppm(std::string(QV_SCREENS_CAPTURE_DIR) + "/settings_card_" + tag + ".ppm", sheet,
                            (int)sz.w, (int)sz.h));
      // The sheet covers HUD texts on purpose; such pairs differ in z-index and are skipped, so
      // only texts on the same level count.
      EXPECT_FALSE(texts_overlap(screens_ui(), &which)) << which;
    }
  }
}

TEST_F(HudCard, TheWelcomeBackCardInBothLanguagesAtTheReferenceSizes) {
  struct Size {
    uint32_t w, h;
  } sizes[] = {{1280, 720}, {480, 854}, {800, 450}};
  // Three hours at 3.6 coins a second in Russian, the cap in English.
  const AwayCardView offers[2] = {{12960, 3 * 3600}, {1234567, 8 * 3600}};
  const uint32_t langs[2] = {SETTINGS_LANGUAGE_RU, SETTINGS_LANGUAGE_EN};
  for (int l = 0; l < 2; ++l) {
    l10n_set_language((int32_t)langs[l]);
    settings_live()->language = langs[l];
    for (const Size& sz : sizes) {
      std::string tag = std::string(l == 1 ? "en" : "ru") + "_" + std::to_string(sz.w) + "x" + std::to_string(sz.h);
      SCOPED_TRACE(tag);
      std::vector<uint8_t> px = draw(sz.w, sz.h, false, -10, -10, &offers[l]);
      ASSERT_TRUE(write_ppm(std::string(QV_SCREENS_CAPTURE_DIR) + "/away_card_" + tag + ".ppm", px, (int)sz.w,
                            (int)sz.h));
      qv_layout_rect r{};
      ASSERT_TRUE(qv_ui_element_rect(screens_ui(), qv_ui_id("away_card/take/button"), &r));
      ASSERT_TRUE(qv_ui_element_rect(screens_ui(), qv_ui_id("away_card/coins/icon"), &r));
      // The coin's gold reached the card.
      float lw, lh, s = screens_ui_scale(sz.w, sz.h, &lw, &lh);
      size_t at = ((size_t)((r.y + r.height / 2) * s) * sz.w + (size_t)((r.x + r.width / 2 - r.width * 0.3f) * s)) * 4;
      EXPECT_GT(px[at], 180);
      EXPECT_LT(px[at + 2], 120);
      std::string which;
      EXPECT_FALSE(texts_overlap(screens_ui(), &which)) << which;
    }
  }
}

// An icon turned with its element is drawn turned: at an eighth of a turn
// (the tutorial's hand pointing left or right) it covers about as much as
// unturned, where drawing it by two turned corners left it no width.
TEST_F(HudCard, AnIconTurnedWithItsElementIsDrawn) {
  qv_ui_context* ui = screens_ui();
  qv_pointer p{};
  auto coverage = [&](float turn) {
    for (int i = 0; i < 3; ++i) {
      qv_frame_arena_reset();
      texttest::frame();
      qv_ui_begin(ui, 400, 400, 1.0f / 60.0f, &p, 1);
      qv_ui_set_viewport(ui, 0, 0, 400, 400);
      qv_ui_style place{};
      place.sizing = {qv_layout_fixed(144), qv_layout_fixed(144)};
      place.floating.attach_to = QV_LAYOUT_FLOAT_ROOT;
      place.floating.offset = {128, 128};
      uint32_t id = qv_ui_id("test/hand");
      qv_ui_open(ui, nullptr, id, &place, nullptr, false, nullptr);
      qv_ui_tween t = qv_ui_tween_identity();
      t.v[QV_UI_TW_ROTATION] = turn;
      qv_ui_animate_set(ui, id, &t);
      EXPECT_TRUE(screen_icon(ui, 0, "pointer", 144));
      qv_ui_close(ui);
      qv_ui_end(ui);
    }
    const float paper[4] = {0, 0, 0, 1};
    begin(400, 400, paper);
    qv_ui_render_desc rd = {};
    rd.width = rd.height = rd.framebuffer_height = 400;
    rd.globals = globals;
    qv_ui_render(ui, &rd);
    std::vector<uint8_t> px = finish();
    size_t lit = 0;
    for (size_t i = 0; i < px.size(); i += 4) lit += px[i] + px[i + 1] + px[i + 2] > 60;
    return lit;
  };
  size_t straight = coverage(0);
  ASSERT_GT(straight, 2000u);
  for (float turn : {-0.78539816f, 0.78539816f, 1.5707963f}) {
    size_t turned = coverage(turn);
    EXPECT_GT(turned, straight * 8 / 10) << turn;
    EXPECT_LT(turned, straight * 12 / 10) << turn;
  }
}

}  // namespace
