// The screens' icons from the game pack's "ui/screen_icons" atlas: the
// upgrade tree's node icons (by the card's effect), the choice cards'
// badge, the locked mark and the tutorial's hand. Until the atlas is
// active an icon draws nothing and the caller's own shape stands in.
#pragma once

#include <stdint.h>

#include "engine/ui/ui.h"

void screen_icons_set_atlas(uint32_t atlas);
// Draws the named region as a size x size image; false when the atlas or
// the region is not there (nothing drawn).
bool screen_icon(qv_ui_context* ui, uint32_t id, const char* name, float size);
// The icon of an upgrade card, by its effect kind.
const char* upgrade_card_icon(int32_t card);
