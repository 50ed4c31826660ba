/*
 * Draws named icons from one shared atlas and picks the icon name for an upgrade card. The two
 * halves meet in the caller, which can pass the name from upgrade_card_icon() to screen_icon().
 * The atlas handle must be set first; until then screen_icon() returns false and the caller draws
 * its own shape.
 */
#include "game/screens/screen_icons.h"

#include "engine/core/hash.h"
#include "engine/render/atlas.h"
#include "game/screens/ui_kit.h"
#include "game/systems/upgrade_catalogue.h"

namespace {

uint32_t g_atlas;

}  // namespace

void screen_icons_set_atlas(uint32_t atlas) { g_atlas = atlas; }

bool screen_icon(qv_ui_context* ui, uint32_t id, const char* name, float size) {
  // Resolved again on each call, so icons appear as soon as the atlas can be had, without any
  // notice to the callers.
  const qv_atlas* atlas = g_atlas ? qv_atlas_get(g_atlas) : nullptr;
  uint32_t region = atlas ? qv_atlas_find_region(atlas, qv_hash64_str(name)) : QV_ATLAS_NO_REGION;
  if (region == QV_ATLAS_NO_REGION) return false;
  qv_ui_style s = kit::box(size, size, kit::kNone);
  qv_ui_image_desc img{};
  img.sprite = g_atlas;
  img.region = region;
  qv_ui_image(ui, id, &s, &img);
  return true;
}

const char* upgrade_card_icon(int32_t card) {
  // The range is checked before the table is read, and a card without effects has no first pair to
  // look at.
  if (card < 0 || card >= UPGRADE_CARD_COUNT || kUpgradeCards[card].pair_count < 1) return "star";
  // The first effect alone decides: a card that starts with EFF_COIN_MULT gets the coin, whatever
  // effects follow it.
  switch (kUpgradeCards[card].pair[0].kind) {
    case EFF_DRAG_CAPACITY:
    case EFF_HAND_COUNT: return "hand";
    case EFF_DRAG_REACH: return "reach";
    case EFF_LEVER_ENERGY: return "bolt";
    case EFF_TRAM_SPEED:
    case EFF_TRAM_UNLOCK: return "tram";
    case EFF_NPC_COUNT:
    case EFF_RESPAWN: return "people";
    case EFF_COIN_MULT:
    case EFF_COIN_NORMAL:
    case EFF_COIN_RICH:
    case EFF_COIN_VIP: return "coin";
    case EFF_RICH_WEIGHT:
    case EFF_RARE_WEIGHT:
    case EFF_VIP_WEIGHT: return "star";
    case EFF_RAIL_DANGER:
    case EFF_STICKY_RAILS:
    case EFF_TRAM_BASE_DAMAGE: return "rails";
    case EFF_HAND_SPEED: return "stopwatch";
    case EFF_BLADE_SIZE:
    case EFF_BLADE_COOLDOWN:
    case EFF_BLADE_DURATION:
    case EFF_BLADES_UNLOCK: return "blade";
    case EFF_OVERCHARGE_DURATION:
    case EFF_OVERCHARGE_DAMAGE:
    case EFF_OVERCHARGE_UNLOCK: return "flame";
    case EFF_GOLDEN_UNLOCK: return "golden";
    default: return "star";
  }
}
