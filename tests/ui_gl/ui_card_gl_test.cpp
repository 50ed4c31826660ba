// The UI test card: panels with rounded corners and borders, buttons in
// their four states, a scroll list, a slider, a pop-up and rich text with
// effects, declared with the UI layer and drawn with shapes and text on
// llvmpipe. Written to build/captures/ui_card.ppm to be looked at.
#include <stdio.h>

#include "engine/render/shapes.h"
#include "engine/ui/draw/ui_render.h"
#include "tests/text/text_gl_fixture.h"

namespace {

using namespace texttest;

// Builds one screen of widgets over six simulated frames, draws the last of them and checks
// sampled pixels against the colours that were declared. The fixture adds shapes, a UI context and
// a tag set to the GL text fixture, and build() declares the whole tree anew in each frame. State
// that must last between frames, such as the slider's value and the pop-up's open flag, lives in
// fixture members. Element rectangles link the steps: they place the pointers on the buttons,
// anchor the pop-up and tell the checks where to sample.
const qv_layout_color kPaper = {0.94f, 0.91f, 0.84f, 1};
const qv_layout_color kInk = {0.13f, 0.11f, 0.10f, 1};
const qv_layout_color kCard = {0.99f, 0.97f, 0.92f, 1};
const qv_layout_color kRust = {0.70f, 0.30f, 0.18f, 1};

// Writes a binary PPM, which has no alpha, so the fourth byte of each pixel is dropped. rgba must
// hold w * h * 4 bytes.
bool write_card(const std::string& path, const std::vector<uint8_t>& rgba, int w, int h) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  fprintf(f, "P6\n%d %d\n255\n", w, h);
  std::vector<uint8_t> rgb((size_t)w * h * 3);
  for (size_t i = 0; i < (size_t)w * h; ++i)
    for (int k = 0; k < 3; ++k) rgb[i * 3 + k] = rgba[i * 4 + k];
  bool ok = fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
  // fclose comes first so that the file is closed even after a short write, and its result counts
  // because buffered data may fail only then.
  return fclose(f) == 0 && ok;
}

// A width or height of 0 makes the panel fit its contents on that axis.
qv_ui_style panel_style(float w, float h) {
  qv_ui_style s{};
  s.sizing = {w > 0 ? qv_layout_fixed(w) : qv_layout_fit(), h > 0 ? qv_layout_fixed(h) : qv_layout_fit()};
  s.background = kCard;
  s.radius = 14;
  s.padding = {18, 18, 16, 16};
  s.gap = 12;
  s.direction = QV_LAYOUT_TOP_TO_BOTTOM;
  s.border = {kInk, 3, 3, 3, 3, 0};
  return s;
}

// The background comes from the variants. DrawsTheTestCard repeats these four colours in its
// states table, so change both together.
qv_ui_style button_style() {
  qv_ui_style s{};
  s.sizing = {qv_layout_fixed(220), qv_layout_fixed(48)};
  s.padding = {16, 16, 0, 0};
  s.align_y = QV_LAYOUT_ALIGN_CENTER;
  s.border = {kInk, 2, 2, 2, 2, 0};
  s.use_variants = true;
  s.variants[QV_UI_VARIANT_NORMAL] = {{0.96f, 0.84f, 0.55f, 1}, 10, 0, 0, 1, {}};
  s.variants[QV_UI_VARIANT_HOVERED] = {{1.00f, 0.90f, 0.62f, 1}, 10, 0, -2, 1.03f, {}};
  s.variants[QV_UI_VARIANT_PRESSED] = {{0.82f, 0.62f, 0.36f, 1}, 10, 0, 2, 0.97f, {}};
  s.variants[QV_UI_VARIANT_DISABLED] = {{0.80f, 0.78f, 0.74f, 1}, 10, 0, 0, 1, {}};
  return s;
}

class UiCard : public GlText {
 protected:
  void SetUp() override {
    GlText::SetUp();
    ASSERT_TRUE(qv_shapes_init());
    qv_ui_init();
    qv_ui_config cfg = qv_ui_game_config();
    memory.assign(QV_UI_GAME_MEMORY, 0);
    ui = qv_ui_create(memory.data(), memory.size(), &cfg);
    // Text styles name a font by its position here: 0 in label() is body and 2 is display. The
    // rich text takes the font handle itself.
    uint32_t fonts[3] = {body, mono, display};
    qv_ui_font_api api = qv_ui_font_api_default();
    qv_ui_set_fonts(ui, fonts, 3, &api);
    qv_ui_set_materials(ui, 0, material);
    // tags has no initializer, so it is cleared before the effects used by the fx tags are added.
    qv_rich_tagset_clear(&tags);
    qv_rich_tagset_add_stock_effects(&tags);
  }
  void TearDown() override {
    qv_ui_destroy(ui);
    qv_ui_shutdown();
    qv_shapes_shutdown();
    GlText::TearDown();
  }

  void label(const char* text, float size, qv_layout_color color, uint16_t font = 0) {
    qv_ui_text_style t{};
    t.font_id = font;
    t.size = size;
    t.color = color;
    qv_ui_text(ui, text, &t);
  }

  void build() {
    qv_ui_style root{};
    root.sizing = {qv_layout_grow(), qv_layout_grow()};
    root.padding = {32, 32, 28, 28};
    root.gap = 28;
    qv_ui_open(ui, nullptr, qv_ui_id("card"), &root, nullptr, false, nullptr);

    // Buttons in their four states.
    qv_ui_open(ui, qv_ui_default_user_data(QV_UI_KIND_PANEL), qv_ui_id("buttons"), &(panel = panel_style(0, 0)),
               nullptr, false, nullptr);
    label("Buttons", 30, kInk, 2);
    const char* names[4] = {"Normal", "Hovered", "Pressed", "Disabled"};
    for (uint32_t i = 0; i < 4; ++i) {
      qv_ui_style b = button_style();
      // Only the disabled state is declared. Hovered and pressed come from the two pointers that
      // the test places on buttons 1 and 2.
      b.disabled = i == 3;
      qv_ui_open(ui, qv_ui_default_user_data(QV_UI_KIND_BUTTON), qv_ui_id_indexed("card/button", i), &b, nullptr, true,
                 nullptr);
      label(names[i], 22, kInk, 2);
      qv_ui_close(ui);
    }
    // The pop-up's anchor.
    qv_ui_style b = button_style();
    qv_ui_open(ui, qv_ui_default_user_data(QV_UI_KIND_BUTTON), qv_ui_id("card/menu"), &b, nullptr, true, nullptr);
    label("Menu\xE2\x80\xA6", 22, kInk, 2);
    qv_ui_close(ui);
    qv_ui_close(ui);

    // A scroll list and a slider.
    qv_ui_open(ui, qv_ui_default_user_data(QV_UI_KIND_PANEL), qv_ui_id("lists"), &(panel = panel_style(330, 0)),
               nullptr, false, nullptr);
    label("Scroll list", 30, kInk, 2);
    qv_ui_style view{};
    view.sizing = {qv_layout_grow(), qv_layout_fixed(300)};
    view.direction = QV_LAYOUT_TOP_TO_BOTTOM;
    view.gap = 6;
    view.background = {0.90f, 0.86f, 0.77f, 1};
    view.radius = 8;
    view.padding = {8, 26, 8, 8};
    qv_ui_scroll_begin(ui, nullptr, qv_ui_id("card/list"), &view, nullptr, nullptr);
    // Twelve rows of 40 with eleven gaps of 6 and 16 of padding make 562, against a view of 300,
    // so there are 262 to scroll and the test's offset of 70 is within range.
    for (uint32_t i = 0; i < 12; ++i) {
      qv_ui_style row{};
      row.sizing = {qv_layout_grow(), qv_layout_fixed(40)};
      row.background = i % 2 ? qv_layout_color{0.98f, 0.95f, 0.88f, 1} : qv_layout_color{0.95f, 0.89f, 0.78f, 1};
      row.radius = 6;
      row.padding = {12, 12, 0, 0};
      row.align_y = QV_LAYOUT_ALIGN_CENTER;
      qv_ui_open(ui, nullptr, qv_ui_id_indexed("card/row", i), &row, nullptr, true, nullptr);
      char text[32];
      snprintf(text, sizeof text, "Row %u \xE2\x80\x94 tram %u", i + 1, 7 + i);
      label(text, 20, kInk);
      qv_ui_close(ui);
    }
    qv_ui_scroll_end(ui);
    label("Volume", 22, kInk);
    qv_ui_style track{};
    track.sizing = {qv_layout_grow(), qv_layout_fixed(22)};
    track.background = {0.80f, 0.74f, 0.62f, 1};
    track.radius = 11;
    track.border = {kInk, 2, 2, 2, 2, 0};
    qv_ui_style thumb{};
    thumb.background = kRust;
    thumb.radius = 11;
    thumb.border = {kInk, 2, 2, 2, 2, 0};
    qv_ui_slider(ui, qv_ui_id("card/volume"), &track, &thumb, &volume, 0, 1, 0.05f);
    qv_ui_close(ui);

    // Rich text, on a card turned a little (the transform reaches its text).
    qv_ui_tween turn = qv_ui_tween_identity();
    // Set under the id that the panel is opened with below, so the two ids must stay the same.
    turn.v[QV_UI_TW_ROTATION] = -0.025f;
    qv_ui_animate_set(ui, qv_ui_id("rich_panel"), &turn);
    qv_ui_open(ui, qv_ui_default_user_data(QV_UI_KIND_PANEL), qv_ui_id("rich_panel"), &(panel = panel_style(470, 0)),
               nullptr, false, nullptr);
    label("Rich text", 30, kInk, 2);
    qv_rich_base_style base{};
    base.font = body;
    base.size = 24;
    base.color = 0xFF1A1C21u;
    base.line_gap = 6;
    const char* rich =
        "<b>Bold</b>, <i>italic</i>, <color=#B03020>red</color>, <u>underlined</u> and <s>struck</s> words; "
        "<scale=1.4>big</scale>, <fx=wave>a wave</fx>, <fx=rainbow>rainbow letters</fx>, "
        "<outline w=0.1 c=#201810><color=#F0C040>outlined gold</color></outline>, "
        "<shadow dx=0.08 dy=0.08 c=#A08060>shadowed</shadow> and <link=more><u><color=#2050A0>a link</color></u></link>. "
        "Long words break: Трамвайдепоскладремонтмастерская.";
    // The length is in bytes, not letters, as the text holds multi-byte UTF-8. The width of 430
    // fits the 434 left in the 470 panel after 18 of padding on both sides.
    qv_ui_rich_text(ui, qv_ui_id("card/rich"), nullptr, &base, &tags, rich, (uint32_t)strlen(rich), 430, 1.0f);
    qv_ui_close(ui);
    qv_ui_close(ui);

    // The pop-up below the menu button (it has room there).
    qv_layout_rect anchor{};
    // This frame is not laid out until qv_ui_end, so the anchor is the button's place in an
    // earlier frame. That is one reason why the test runs several frames.
    qv_ui_element_rect(ui, qv_ui_id("card/menu"), &anchor);
    qv_ui_popup_anim anim = {0, 1, 1, 0, 0, true, false, {0, 0, 0, 0}};
    qv_ui_style pop = panel_style(300, 0);
    pop.background = {1.0f, 0.98f, 0.94f, 1};
    qv_ui_popup_place place = {QV_UI_PLACE_BELOW, anchor, 6, &pop};
    // The contents and qv_ui_popup_end belong only to a begin that returned true.
    if (qv_ui_popup_begin(ui, qv_ui_id("card/popup"), &anim, &place, &popup_open)) {
      label("Pop-up", 26, kInk, 2);
      label("Opens below its anchor,", 18, kInk);
      label("above when it must.", 18, kInk);
      qv_ui_popup_end(ui);
    }
  }

  std::vector<uint8_t> memory;
  qv_ui_context* ui = nullptr;
  qv_rich_tagset tags;
  qv_ui_style panel{};
  float volume = 0.65f;
  bool popup_open = true;
};

TEST_F(UiCard, DrawsTheTestCard) {
  // Pointer 0 hovers the second button, pointer 1 holds the third down.
  qv_pointer p[2] = {};
  for (int i = 0; i < 2; ++i) {
    p[i].active = true;
    p[i].id = i;
    p[i].pressure = 1;
  }
  p[1].kind = 1;
  for (int frame_index = 0; frame_index < 6; ++frame_index) {
    qv_font_update();
    qv_layout_rect hov{}, press{};
    qv_ui_element_rect(ui, qv_ui_id_indexed("card/button", 1), &hov);
    qv_ui_element_rect(ui, qv_ui_id_indexed("card/button", 2), &press);
    p[0].x = hov.x + 20;
    p[0].y = hov.y + 20;
    p[1].x = press.x + 20;
    p[1].y = press.y + 20;
    bool down = frame_index >= 3;
    p[1].buttons[0] = {down, frame_index == 3, false, p[1].x, p[1].y, 0, 0};
    if (frame_index == 2) qv_ui_scroll_to(ui, qv_ui_id("card/list"), 0, 70);
    qv_ui_begin(ui, 1280, 720, 1.0f / 60.0f, p, 2);
    build();
    qv_ui_end(ui);
  }
  const float paper[4] = {kPaper.r, kPaper.g, kPaper.b, 1};
  begin(1280, 720, paper);
  qv_ui_render_desc rd = {};
  rd.width = 1280;
  rd.height = 720;
  rd.framebuffer_height = 720;
  rd.globals = globals;
  qv_ui_render(ui, &rd);
  std::vector<uint8_t> px = finish();
  std::string path = std::string(QV_UI_TEST_CAPTURE_DIR) + "/ui_card.ppm";
  ASSERT_TRUE(write_card(path, px, 1280, 720)) << path;

  auto pixel = [&](float x, float y) {
    size_t i = ((size_t)y * 1280 + (size_t)x) * 4;
    return std::vector<int>{px[i], px[i + 1], px[i + 2]};
  };
  auto near = [](std::vector<int> a, qv_layout_color c) {
    return abs(a[0] - (int)(c.r * 255 + 0.5f)) <= 6 && abs(a[1] - (int)(c.g * 255 + 0.5f)) <= 6 &&
           abs(a[2] - (int)(c.b * 255 + 0.5f)) <= 6;
  };
  qv_layout_rect r{};
  // Each button shows its state's colour (sampled inside, left of its label).
  const qv_layout_color states[4] = {{0.96f, 0.84f, 0.55f, 1}, {1.00f, 0.90f, 0.62f, 1}, {0.82f, 0.62f, 0.36f, 1},
                                     {0.80f, 0.78f, 0.74f, 1}};
  for (uint32_t i = 0; i < 4; ++i) {
    ASSERT_TRUE(qv_ui_element_rect(ui, qv_ui_id_indexed("card/button", i), &r));
    EXPECT_TRUE(near(pixel(r.x + r.width - 12, r.y + r.height * 0.5f), states[i])) << "button " << i;
  }
  // The panel's rounded corner leaves the paper outside it; its border is ink.
  ASSERT_TRUE(qv_ui_element_rect(ui, qv_ui_id("buttons"), &r));
  EXPECT_TRUE(near(pixel(r.x + 1, r.y + 1), kPaper));
  std::vector<int> edge = pixel(r.x + r.width * 0.5f, r.y + 1);
  EXPECT_LT(edge[0], 80);
  // The list clips its rows: below the view there is the panel, not a row.
  ASSERT_TRUE(qv_ui_element_rect(ui, qv_ui_id("card/list"), &r));
  EXPECT_TRUE(near(pixel(r.x + 20, r.y + r.height + 3), kCard));
  // The pop-up covers what lies under it with its own panel colour.
  ASSERT_TRUE(qv_ui_element_rect(ui, qv_ui_id("card/popup"), &r));
  EXPECT_TRUE(near(pixel(r.x + r.width - 20, r.y + r.height - 12), {1.0f, 0.98f, 0.94f, 1}));
  // Rich text put ink on its panel.
  ASSERT_TRUE(qv_ui_element_rect(ui, qv_ui_id("card/rich"), &r));
  size_t dark = 0;
  for (float y = r.y; y < r.y + r.height; y += 1)
    for (float x = r.x; x < r.x + r.width; x += 1) dark += pixel(x, y)[0] < 90;
  EXPECT_GT(dark, 2000u);
}

}  // namespace
