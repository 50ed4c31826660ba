// The save notice: one small card at the foot of the window, above every
// screen, while saving fails ("hud.save_failing") or while another running
// copy of the game owns the save folder ("hud.save_other_copy"). It stays
// until the reason is gone (the next save that succeeds) and never takes
// the pointer.
#pragma once

#include "engine/ui/ui.h"

// `notice` is a GAME_SAVE_NOTICE_ value (game/save/save.h); none builds nothing.
void save_notice_build(qv_ui_context* ui, int notice);
