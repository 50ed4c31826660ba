// The audio device over OpenAL Soft: one source per voice, one buffer per
// decoded clip; OpenAL mixes on its own thread. The device is paused and
// resumed as a whole (ALC_SOFT_pause_device), so sources keep their place
// while output is stopped.
#include "engine/audio/audio_backend.h"

// The extension entry points (device pause, direct channels) by name.
#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/audio/audio.h"
#include "engine/audio/audio_decode.h"

namespace {

// OpenAL Soft's stand-in device when nothing can play: treated as no device.
const char* const kNullDeviceName = "No Output";

struct OpenAl {
  ALCdevice* device;
  ALCcontext* context;
  bool direct_channels;
  ALuint sources[QV_AUDIO_MAX_VOICES];
  bool sources_made;
  ALuint buffers[QV_AUDIO_MAX_JOBS];
  // What a source's gain is made of: OpenAL has no groups, so a voice's gain
  // is its volume x its group's volume; master is the listener's gain.
  bool voice_active[QV_AUDIO_MAX_VOICES];
  uint8_t voice_group[QV_AUDIO_MAX_VOICES];
  float voice_volume[QV_AUDIO_MAX_VOICES];
  float volumes[3];  // master, music, sfx
};

OpenAl g_al;

void say(char* why, size_t cap, const char* text) {
  if (why && cap) snprintf(why, cap, "%s", text);
}

bool is_null_device(ALCdevice* device) {
  const char* name = alcIsExtensionPresent(device, "ALC_ENUMERATE_ALL_EXT")
                         ? alcGetString(device, ALC_ALL_DEVICES_SPECIFIER)
                         : alcGetString(device, ALC_DEVICE_SPECIFIER);
  return name && strcmp(name, kNullDeviceName) == 0;
}

void apply_gain(uint32_t voice) {
  alSourcef(g_al.sources[voice], AL_GAIN, g_al.voice_volume[voice] * g_al.volumes[1 + g_al.voice_group[voice]]);
}

}  // namespace

// >>open and close
// The default output device, paused before its context exists so that it
// mixes nothing until the running rule starts it.
bool qv_audio_backend_open(char* why, size_t why_cap) {
  memset(&g_al, 0, sizeof g_al);
  const char* name = nullptr;
  if (alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT"))
    name = alcGetString(nullptr, ALC_DEFAULT_ALL_DEVICES_SPECIFIER);
  if (name && strcmp(name, kNullDeviceName) == 0) {
    say(why, why_cap, "no audio output device (only the null device)");
    return false;
  }
  g_al.device = alcOpenDevice(name && name[0] ? name : nullptr);
  if (!g_al.device) {
    say(why, why_cap, "no audio output device could be opened");
    return false;
  }
  const char* refused = nullptr;
  if (is_null_device(g_al.device)) {
    refused = "no audio output device (only the null device)";
  } else if (!alcIsExtensionPresent(g_al.device, "ALC_SOFT_pause_device")) {
    refused = "audio device cannot be paused (ALC_SOFT_pause_device)";
  } else {
    alcDevicePauseSOFT(g_al.device);
    const ALCint attrs[] = {ALC_FREQUENCY, QV_AUDIO_RATE, 0};
    g_al.context = alcCreateContext(g_al.device, attrs);
    if (!g_al.context || !alcMakeContextCurrent(g_al.context)) {
      refused = "audio context could not be created";
    } else {
      alGetError();
      alDistanceModel(AL_NONE);  // clips are not positioned
      alGenSources(QV_AUDIO_MAX_VOICES, g_al.sources);
      if (alGetError() != AL_NO_ERROR) refused = "audio voices could not be created";
    }
  }
  if (refused) {
    say(why, why_cap, refused);
    qv_audio_backend_close();
    return false;
  }
  g_al.sources_made = true;
  g_al.direct_channels = alIsExtensionPresent("AL_SOFT_direct_channels");
  for (ALuint source : g_al.sources) {
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    if (g_al.direct_channels) alSourcei(source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
  }
  return true;
}

void qv_audio_backend_close(void) {
  if (g_al.sources_made) alDeleteSources(QV_AUDIO_MAX_VOICES, g_al.sources);
  for (ALuint& buffer : g_al.buffers) {
    if (buffer) alDeleteBuffers(1, &buffer);
    buffer = 0;
  }
  if (g_al.context) {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(g_al.context);
  }
  if (g_al.device) alcCloseDevice(g_al.device);
  memset(&g_al, 0, sizeof g_al);
}

const char* qv_audio_backend_device_name(void) {
  return g_al.device ? alcGetString(g_al.device, ALC_ALL_DEVICES_SPECIFIER) : "";
}

// >>running
bool qv_audio_backend_start(void) {
  alcGetError(g_al.device);
  alcDeviceResumeSOFT(g_al.device);
  return alcGetError(g_al.device) == ALC_NO_ERROR && qv_audio_backend_connected();
}

void qv_audio_backend_stop(void) { alcDevicePauseSOFT(g_al.device); }

bool qv_audio_backend_connected(void) {
  if (!alcIsExtensionPresent(g_al.device, "ALC_EXT_disconnect")) return true;
  ALCint connected = 1;
  alcGetIntegerv(g_al.device, ALC_CONNECTED, 1, &connected);
  return connected != 0;
}

// >>clips
// The frames go into an OpenAL buffer (a copy the mixer owns).
bool qv_audio_backend_clip_set(uint32_t clip, float* frames, uint32_t frame_count) {
  ALuint* buffer = &g_al.buffers[clip];
  alGetError();
  alGenBuffers(1, buffer);
  if (alGetError() == AL_NO_ERROR)
    alBufferData(*buffer, AL_FORMAT_STEREO_FLOAT32, frames, (ALsizei)((uint64_t)frame_count * QV_AUDIO_FRAME_BYTES),
                 QV_AUDIO_RATE);
  free(frames);
  if (alGetError() == AL_NO_ERROR) return true;
  if (*buffer) alDeleteBuffers(1, buffer);
  *buffer = 0;
  return false;
}

// >>voices
bool qv_audio_backend_voice_start(uint32_t voice, uint32_t clip, uint32_t group, float volume, bool loop) {
  ALuint source = g_al.sources[voice];
  g_al.voice_active[voice] = true;
  g_al.voice_group[voice] = (uint8_t)group;
  g_al.voice_volume[voice] = volume;
  alGetError();
  alSourcei(source, AL_BUFFER, (ALint)g_al.buffers[clip]);
  alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  apply_gain(voice);
  alSourcePlay(source);
  return alGetError() == AL_NO_ERROR;
}

void qv_audio_backend_voice_stop(uint32_t voice) {
  alSourceStop(g_al.sources[voice]);
  alSourcei(g_al.sources[voice], AL_BUFFER, 0);
  g_al.voice_active[voice] = false;
}

bool qv_audio_backend_voice_playing(uint32_t voice) {
  ALint state = AL_STOPPED;
  alGetSourcei(g_al.sources[voice], AL_SOURCE_STATE, &state);
  return state == AL_PLAYING;
}

uint32_t qv_audio_backend_voice_position(uint32_t voice) {
  ALint offset = 0;
  alGetSourcei(g_al.sources[voice], AL_SAMPLE_OFFSET, &offset);
  return offset > 0 ? (uint32_t)offset : 0;
}

// >>volumes
void qv_audio_backend_set_volumes(float master, float music, float sfx) {
  g_al.volumes[0] = master;
  g_al.volumes[1] = music;
  g_al.volumes[2] = sfx;
  alListenerf(AL_GAIN, master);
  for (uint32_t i = 0; i < QV_AUDIO_MAX_VOICES; ++i)
    if (g_al.voice_active[i]) apply_gain(i);
}
