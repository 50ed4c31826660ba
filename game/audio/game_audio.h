// game_audio: the game's music and interface sound over the engine's audio
// module. Two clips: the looping music "audio/music/relax" (music pack) and
// the card sound "audio/sfx/ui_card_place" (game pack), both raw audio
// resources. Each frame it applies the `settings` volumes when they change,
// starts decoding a clip once its resource is there and the device runs,
// and starts the music (0.6, looping) once output is allowed. The platform
// bridge's pause and resume stop and restart all output.
//
// Not here: when the card sound is wanted (the screens that buy upgrades
// call game_audio_play_card_sound), the volume sliders (they write the
// settings document, which the next frame reads).
//
// Error policy: audio is optional. Without a device everything here is
// silent and logs nothing after the module's one line; a clip that cannot
// be decoded is logged once ("[audio] ...") and never retried. Main thread.
#pragma once

#include <stdint.h>

enum {
  GAME_AUDIO_CLIP_IDLE = 0,
  GAME_AUDIO_CLIP_DECODING = 1,
  GAME_AUDIO_CLIP_DECODED = 2,
  GAME_AUDIO_CLIP_FAILED = 3,
};

enum {
  GAME_AUDIO_SOUND = 0,  // "audio/sfx/ui_card_place"
  GAME_AUDIO_MUSIC = 1,  // "audio/music/relax"
  GAME_AUDIO_CLIP_COUNT = 2,
};

#define GAME_AUDIO_MUSIC_VOLUME 0.6f
#define GAME_AUDIO_CARD_VOLUME 0.12f

// Requests both resources, registers the pause and resume listeners with the
// platform bridge, opens the engine's audio module. When the game state is
// first built, before the music pack is requested.
void game_audio_init(void);
// Once per game frame.
void game_audio_frame(void);
// The frame driver, on every frame with user input while the platform bridge
// is active: lets output start.
void game_audio_note_user_gesture(void);
// The window's focus, passed on when it changes.
void game_audio_set_focus(bool focused);
// The card sound on the effects group at 0.12, once; false when muted, not
// decoded yet, or refused (no output, paused, no focus).
bool game_audio_play_card_sound(bool muted);
// Once the music pack is ready: warns ("[audio] ...") when it does not hold
// the music as raw audio, so that a silent game says why.
void game_audio_check_music_pack(uint32_t pack_id);
// Stops every voice (shut-down, before the platform bridge ends).
void game_audio_stop(void);
// Removes the listeners and closes the module.
void game_audio_shutdown(void);

// >>queries (tests, debugging)
uint32_t game_audio_clip_state(uint32_t clip);  // GAME_AUDIO_CLIP_*
bool game_audio_music_started(void);
// The music's voice once started (an engine voice handle), else 0.
uint32_t game_audio_music_voice(void);
