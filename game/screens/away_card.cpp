// The welcome-back card and the coins that fly from it.
#include "game/screens/away_card.h"

#include <math.h>

#include "game/l10n/l10n.h"
#include "game/l10n/l10n_format.h"
#include "game/l10n/l10n_keys.h"
#include "game/screens/coin_flight.h"
#include "game/screens/hud.h"
#include "game/screens/ui_kit.h"
#include "game/systems/away.h"

using namespace kit;

namespace {

// Above the HUD (60 at most), the flying coins (100) and the tutorial
// (149), below the sheets (200): only shown while no sheet is open.
const int16_t kScrimZ = 170;
const int16_t kCardZ = 175;
const uint32_t kFlyingCoins = 14;
const float kCoinGap = 0.045f;  // seconds between two coins leaving the button
const float kFlight = 0.58f;    // seconds of one coin's flight (coin_flight's)
const float kBurstOut = 0.32f;  // where coin_flight's flight begins
const uint64_t kFlightId = 0x7A3E5D1Bu;  // the flight's random values

constexpr qv_layout_color kCoinsFill = {1.0f, 0.93f, 0.74f, 1};
constexpr qv_layout_color kSoftInk = {0.36f, 0.33f, 0.30f, 1};

struct AwayCard {
  bool shown;         // built in the last interface frame
  bool back_pending;  // the back key answered it; the next build takes the coins
  bool flying;
  float age;
  float x, y, w, h;  // the button the coins leave, layout units
};
AwayCard g_card;

}  // namespace

const char* away_time_text(int32_t seconds) {
  int32_t minutes = seconds / 60 < 1 ? 1 : seconds / 60;
  if (minutes < 60) {
    l10n_arg m = l10n_arg_int(minutes);
    return l10n_format(L10N_KEY_AWAY_MINUTES, 0, &m, 1);
  }
  l10n_arg h = l10n_arg_int(minutes / 60), m = l10n_arg_int(minutes % 60);
  const char* hours = l10n_format(L10N_KEY_AWAY_HOURS, 0, &h, 1);
  if (minutes % 60 == 0) return hours;
  l10n_arg parts[2] = {l10n_arg_text(hours), l10n_arg_text(l10n_format(L10N_KEY_AWAY_MINUTES, 0, &m, 1))};
  return l10n_format(L10N_KEY_AWAY_SPAN, -1, parts, 2);
}

bool away_card_build(qv_ui_context* ui, const AwayCardView* view, const AwayCardFrame* f) {
  g_card.shown = view->coins > 0;
  if (!g_card.shown) {
    g_card.back_pending = false;
    return false;
  }
  qv_layout_dims size = qv_ui_layout_size(ui);
  float W = size.width > 0 ? size.width : 1280, H = size.height > 0 ? size.height : 720;
  bool answered = full_scrim(ui, "away_card/scrim", W, H, kScrimZ) && f->interactive;

  float sw = fminf(W - 24, 440);
  qv_ui_style sheet = centred_sheet(sw, kCardZ);
  sheet.align_x = QV_LAYOUT_ALIGN_CENTER;
  sheet.gap = H < 500 ? 6 : 10;
  open_card(ui, &sheet, "away_card/sheet", sw, W);
  float inner = sw - sheet.padding.left - sheet.padding.right;

  qv_ui_style line = column(inner, 2);
  line.align_x = QV_LAYOUT_ALIGN_CENTER;
  const char* title = l10n_text(L10N_KEY_AWAY_TITLE);
  qv_ui_open(ui, nullptr, qv_ui_id("away_card/title"), &line, nullptr, false, nullptr);
  label(ui, title, text(fit_size(ui, title, FONT_BOLD, H < 500 ? 24 : 28, inner), kRed));
  qv_ui_close(ui);

  l10n_arg span = l10n_arg_text(away_time_text(view->seconds));
  qv_ui_open(ui, nullptr, qv_ui_id("away_card/time"), &line, nullptr, false, nullptr);
  label(ui, l10n_format(L10N_KEY_AWAY_TIME, -1, &span, 1), wrapped(H < 500 ? 16 : 18, kInk, FONT_BOLD));
  label(ui, l10n_text(L10N_KEY_AWAY_EARNED), wrapped(H < 500 ? 14 : 15, kSoftInk));
  qv_ui_close(ui);

  // The coins on a small gold sticker, in the font that does not jitter.
  qv_ui_style coins = row(0, 10);
  coins.sizing.width = qv_layout_fit();
  coins.align_y = QV_LAYOUT_ALIGN_CENTER;
  coins.background = kCoinsFill;
  coins.radius = 12;
  coins.border = {kInk, 2, 2, 2, 2, 0};
  coins.padding = {16, 18, 6, 6};
  qv_ui_open(ui, nullptr, qv_ui_id("away_card/coins"), &coins, nullptr, false, nullptr);
  float coin_size = H < 500 ? 30 : 36;
  hud_icon(ui, qv_ui_id("away_card/coins/icon"), HUD_ICON_COIN, coin_size);
  const char* amount = fmt(ui, "+%s", format_display_number(view->coins));
  label(ui, amount, text(fit_size(ui, amount, FONT_MONO, coin_size, inner - coin_size - 60), kInk, FONT_MONO));
  qv_ui_close(ui);

  if ((int64_t)view->seconds * 1000 >= AWAY_EARNINGS_CAP_MS) {
    qv_ui_open(ui, nullptr, qv_ui_id("away_card/limit"), &line, nullptr, false, nullptr);
    label(ui, l10n_text(L10N_KEY_AWAY_LIMIT), wrapped(13, kSoftInk));
    qv_ui_close(ui);
  }

  const char* take = l10n_text(L10N_KEY_AWAY_TAKE);
  float bw = fminf(inner, 220);
  StickerButtonLook look = {bw, H < 500 ? 40.0f : 46.0f, fit_size(ui, take, FONT_BOLD, 22, bw - 24), kGold};
  if (sticker_button(ui, nullptr, "away_card/take/button", take, look, true) && f->interactive) answered = true;
  close_card(ui);

  if (g_card.back_pending) answered = true;
  g_card.back_pending = false;
  return answered;
}

bool away_card_shown(void) { return g_card.shown; }

bool away_card_back(void) {
  if (!g_card.shown) return false;
  g_card.back_pending = true;
  return true;
}

// >>the flight
void away_card_flight_start(qv_ui_context* ui) {
  qv_layout_rect r;
  qv_layout_dims size = qv_ui_layout_size(ui);
  if (!last_rect(ui, "away_card/take/button", &r)) r = {size.width / 2, size.height / 2, 0, 0};
  g_card.flying = true;
  g_card.age = 0;
  g_card.x = r.x;
  g_card.y = r.y;
  g_card.w = r.width;
  g_card.h = r.height;
}

void away_card_flight_build(qv_ui_context* ui, float tx, float ty, float sticker, float dt, int16_t z) {
  if (!g_card.flying) return;
  g_card.age += dt > 0 ? dt : 0;
  if (g_card.age >= kFlight + kCoinGap * (float)kFlyingCoins) {
    g_card.flying = false;
    return;
  }
  for (uint32_t k = 0; k < kFlyingCoins; ++k) {
    float t = g_card.age - kCoinGap * (float)k;
    if (t < 0) continue;
    // Each coin leaves from its own spot on the button.
    float r, u[5];
    coin_randoms(kFlightId, k, &r, u);
    float sx = g_card.x + g_card.w * (0.2f + 0.6f * u[0]), sy = g_card.y + g_card.h * (0.25f + 0.5f * u[1]);
    CoinFlight c = coin_flight(kFlightId, k, kFlyingCoins, kBurstOut + t, sx, sy, tx, ty, sticker);
    if (!c.shown) continue;
    hud_flying_coin(ui, qv_ui_id_indexed("away_card/coin", k), &c, z);
  }
}

bool away_card_flight_running(void) { return g_card.flying; }

void away_card_reset(void) { g_card = {}; }
