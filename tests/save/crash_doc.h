// The document of the crash test, shared by the child that writes it and the
// test that loads what the child left behind. Its fragment carries a counter
// and a payload derived from it, so that a torn or mixed file cannot decode.
#pragma once

#include "game/save/save_handler.h"

namespace crash_doc {

enum { kPayloadCount = 4000 };  // about 20 KB of JSON, so kills land inside writes

extern const game_save_handler g_handler;
long long counter();
void set_counter(long long value);

}  // namespace crash_doc
