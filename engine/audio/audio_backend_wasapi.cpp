// The audio device on Windows: our mixer (engine/audio/mixer) feeding a
// WASAPI shared-mode stream on the default output device, event-driven, with
// a buffer of about 30 ms, from an audio thread of its own. Every COM call
// is made on that thread (COM initialised there, multithreaded); the main
// thread writes its wishes into the mixer's exchange and a few atomic flags
// and never waits for the audio thread, except for its answer at open and
// its end at close (both bounded).
//
// Device formats: the shared-mode mix format is taken as it is when it runs
// at 48000 Hz with float, 16-bit or 32-bit samples and any channel count
// (the mixer's stereo goes to the first two channels, or their mean to a
// single one); at another rate the stream asks Windows to convert our
// 48000 Hz float stereo (AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM). A device that
// takes neither counts as no device.
//
// Stopping (the running rule) pauses the mixer, which fades out over 5 ms
// and holds every voice; once the buffer holds nothing but that silence the
// stream stops, so a stop never clicks. Starting restarts the stream and the
// mixer fades back in where the voices were held. A lost device
// (AUDCLNT_E_DEVICE_INVALIDATED, or any failed call of the stream) ends the
// audio thread; the module learns of it on its next poll and closes.
#include "engine/audio/audio_backend.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h: the COM interfaces of the device and the stream.
#include <audioclient.h>
#include <mmdeviceapi.h>
#include <mmreg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "engine/audio/audio.h"
#include "engine/audio/mixer/mixer.h"
#include "engine/audio/mixer/mixer_exchange.h"
#include "engine/core/core.h"
#include "engine/platform/platform_win32.h"

namespace {

const REFERENCE_TIME kBufferDuration = 300000;  // 30 ms, in 100 ns units
const DWORD kOpenWaitMs = 5000;                 // for the audio thread's answer at open
const DWORD kCloseWaitMs = 2000;                // for its end at close
const DWORD kIdleWaitMs = 100;                  // a stopped stream signals nothing: look again this often
const uint32_t kScratchFrames = 4800;           // mixed at a time when the device's layout differs

// WAVEFORMATEXTENSIBLE sub-formats and the device's name key (ksmedia.h and
// functiondiscoverykeys_devpkey.h declare them for libraries we need not
// link; the values are fixed).
const GUID kSubtypeFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
const GUID kSubtypePcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
const PROPERTYKEY kDeviceFriendlyName = {{0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}},
                                         14};

struct Clip {
  float* frames;  // malloc'd by the decoder, never changed, freed at close
  uint32_t count;
};

struct Wasapi {
  // >>main thread
  bool wedged;  // an audio thread that never answered or never ended: its state is left alone
  HANDLE thread;
  HANDLE wake;   // auto-reset: a new wish for the audio thread
  HANDLE ready;  // manual-reset: the audio thread's answer at open
  Clip clips[QV_AUDIO_MAX_JOBS];
  // While stopped the main thread reports the positions it saw at the stop:
  // the mixer still moves on through its fade, and resumes from there.
  bool frozen;
  uint32_t frozen_position[QV_AUDIO_MAX_VOICES];

  // >>both threads
  std::atomic<bool> want_running;
  std::atomic<bool> quit;
  std::atomic<bool> lost;
  qv_mixer_exchange exchange;
  // Written by the audio thread before it sets `ready`.
  bool opened;
  char why[160];
  char name[128];

  // >>audio thread
  IMMDevice* device;
  IAudioClient* client;
  IAudioRenderClient* render;
  HANDLE buffer_event;  // the stream's: room in the buffer
  uint32_t buffer_frames;
  uint32_t channels, sample, frame_bytes;  // the device's layout (QV_MIXER_SAMPLE_*)
  bool direct;                             // the device takes the mixer's float stereo as it is
  float scratch[kScratchFrames * 2];
};

Wasapi g_wasapi;

void say(char* why, size_t cap, const char* text) {
  if (why && cap) snprintf(why, cap, "%s", text);
}

// >>audio thread: opening the stream
void read_device_name(IMMDevice* device) {
  IPropertyStore* store = nullptr;
  if (SUCCEEDED(device->OpenPropertyStore(STGM_READ, &store))) {
    PROPVARIANT value;
    PropVariantInit(&value);
    // A name too long for the buffer is left empty.
    if (SUCCEEDED(store->GetValue(kDeviceFriendlyName, &value)) && value.vt == VT_LPWSTR)
      qv_win32_to_utf8(value.pwszVal, g_wasapi.name, sizeof g_wasapi.name);
    PropVariantClear(&value);
    store->Release();
  }
  if (!g_wasapi.name[0]) snprintf(g_wasapi.name, sizeof g_wasapi.name, "default output device");
}

// The mixer's sample type for a device format; false for one it cannot write.
bool sample_type(const WAVEFORMATEX* f, uint32_t* sample) {
  WORD tag = f->wFormatTag;
  if (tag == WAVE_FORMAT_EXTENSIBLE && f->cbSize >= sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX)) {
    const GUID& sub = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(f)->SubFormat;
    tag = IsEqualGUID(sub, kSubtypeFloat) ? WAVE_FORMAT_IEEE_FLOAT : IsEqualGUID(sub, kSubtypePcm) ? WAVE_FORMAT_PCM : 0;
  }
  if (f->nChannels == 0 || f->nBlockAlign != f->nChannels * f->wBitsPerSample / 8) return false;
  if (tag == WAVE_FORMAT_IEEE_FLOAT && f->wBitsPerSample == 32)
    *sample = QV_MIXER_SAMPLE_F32;
  else if (tag == WAVE_FORMAT_PCM && f->wBitsPerSample == 16)
    *sample = QV_MIXER_SAMPLE_S16;
  else if (tag == WAVE_FORMAT_PCM && f->wBitsPerSample == 32)
    *sample = QV_MIXER_SAMPLE_S32;
  else
    return false;
  return true;
}

WAVEFORMATEXTENSIBLE mixer_format() {
  WAVEFORMATEXTENSIBLE f = {};
  f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  f.Format.nChannels = 2;
  f.Format.nSamplesPerSec = QV_MIXER_RATE;
  f.Format.wBitsPerSample = 32;
  f.Format.nBlockAlign = 8;
  f.Format.nAvgBytesPerSec = QV_MIXER_RATE * 8;
  f.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
  f.Samples.wValidBitsPerSample = 32;
  f.dwChannelMask = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
  f.SubFormat = kSubtypeFloat;
  return f;
}

// Initialises the stream in the device's own format when it runs at our
// rate, else in ours with Windows converting.
bool initialize_stream(IAudioClient* client) {
  const DWORD flags = AUDCLNT_STREAMFLAGS_EVENTCALLBACK;
  WAVEFORMATEX* mix = nullptr;
  if (FAILED(client->GetMixFormat(&mix)) || !mix) {
    say(g_wasapi.why, sizeof g_wasapi.why, "audio device format could not be read");
    return false;
  }
  uint32_t sample = 0;
  bool ok = false;
  if (mix->nSamplesPerSec == QV_MIXER_RATE && sample_type(mix, &sample)) {
    ok = SUCCEEDED(client->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, kBufferDuration, 0, mix, nullptr));
    g_wasapi.channels = mix->nChannels;
    g_wasapi.sample = sample;
    g_wasapi.frame_bytes = mix->nBlockAlign;
  } else {
    WAVEFORMATEXTENSIBLE ours = mixer_format();
    DWORD convert = AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY;
    ok = SUCCEEDED(client->Initialize(AUDCLNT_SHAREMODE_SHARED, flags | convert, kBufferDuration, 0, &ours.Format,
                                      nullptr));
    g_wasapi.channels = 2;
    g_wasapi.sample = QV_MIXER_SAMPLE_F32;
    g_wasapi.frame_bytes = 8;
  }
  if (!ok)
    snprintf(g_wasapi.why, sizeof g_wasapi.why, "audio device format not supported (%lu Hz, %u channels, %u bits)",
             (unsigned long)mix->nSamplesPerSec, (unsigned)mix->nChannels, (unsigned)mix->wBitsPerSample);
  CoTaskMemFree(mix);
  g_wasapi.direct = g_wasapi.channels == 2 && g_wasapi.sample == QV_MIXER_SAMPLE_F32;
  return ok;
}

bool open_stream() {
  const char* no_device = "no audio output device could be opened";
  IMMDeviceEnumerator* devices = nullptr;
  if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                              reinterpret_cast<void**>(&devices)))) {
    say(g_wasapi.why, sizeof g_wasapi.why, no_device);
    return false;
  }
  HRESULT hr = devices->GetDefaultAudioEndpoint(eRender, eConsole, &g_wasapi.device);
  devices->Release();
  if (FAILED(hr) || FAILED(g_wasapi.device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                                     reinterpret_cast<void**>(&g_wasapi.client)))) {
    say(g_wasapi.why, sizeof g_wasapi.why, no_device);
    return false;
  }
  read_device_name(g_wasapi.device);
  if (!initialize_stream(g_wasapi.client)) return false;
  UINT32 frames = 0;
  g_wasapi.buffer_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!g_wasapi.buffer_event || FAILED(g_wasapi.client->GetBufferSize(&frames)) ||
      FAILED(g_wasapi.client->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(&g_wasapi.render))) ||
      FAILED(g_wasapi.client->SetEventHandle(g_wasapi.buffer_event))) {
    say(g_wasapi.why, sizeof g_wasapi.why, "audio output stream could not be created");
    return false;
  }
  g_wasapi.buffer_frames = frames;
  return true;
}

void release_stream() {
  if (g_wasapi.render) g_wasapi.render->Release();
  if (g_wasapi.client) g_wasapi.client->Release();
  if (g_wasapi.device) g_wasapi.device->Release();
  if (g_wasapi.buffer_event) CloseHandle(g_wasapi.buffer_event);
  g_wasapi.render = nullptr;
  g_wasapi.client = nullptr;
  g_wasapi.device = nullptr;
  g_wasapi.buffer_event = nullptr;
}

// >>audio thread: feeding the stream
// Fills the room in the buffer from the mixer. `silent` counts the frames
// written in a row while the mixer was silent (paused and faded out).
HRESULT feed(uint32_t* silent) {
  UINT32 padding = 0;
  HRESULT hr = g_wasapi.client->GetCurrentPadding(&padding);
  if (FAILED(hr) || padding >= g_wasapi.buffer_frames) return hr;
  uint32_t room = g_wasapi.buffer_frames - padding;
  BYTE* data = nullptr;
  hr = g_wasapi.render->GetBuffer(room, &data);
  if (FAILED(hr)) return hr;
  bool was_silent = qv_mixer_exchange_silent(&g_wasapi.exchange);
  for (uint32_t done = 0; done < room;) {
    uint32_t n = room - done < kScratchFrames ? room - done : kScratchFrames;
    BYTE* at = data + (size_t)done * g_wasapi.frame_bytes;
    if (g_wasapi.direct) {
      qv_mixer_exchange_render(&g_wasapi.exchange, reinterpret_cast<float*>(at), n);
    } else {
      qv_mixer_exchange_render(&g_wasapi.exchange, g_wasapi.scratch, n);
      qv_mixer_convert(g_wasapi.scratch, n, at, g_wasapi.channels, g_wasapi.sample);
    }
    done += n;
  }
  *silent = was_silent && qv_mixer_exchange_silent(&g_wasapi.exchange) ? *silent + room : 0;
  return g_wasapi.render->ReleaseBuffer(room, 0);
}

// Wakes on the stream's event (room in the buffer) or on a new wish, and
// starts, feeds and stops the stream as the main thread wants.
void run_stream() {
  bool started = false;
  uint32_t silent = 0;
  HANDLE events[2] = {g_wasapi.wake, g_wasapi.buffer_event};
  while (!g_wasapi.quit.load()) {
    WaitForMultipleObjects(2, events, FALSE, kIdleWaitMs);
    if (g_wasapi.quit.load()) break;
    bool want = g_wasapi.want_running.load();
    HRESULT hr = S_OK;
    if (want && !started) {
      hr = feed(&silent);  // the buffer holds sound before the stream runs
      if (SUCCEEDED(hr)) hr = g_wasapi.client->Start();
      started = SUCCEEDED(hr);
    } else if (started) {
      hr = feed(&silent);
      // Stopped once everything still queued is the fade's silence.
      if (SUCCEEDED(hr) && !want && silent >= g_wasapi.buffer_frames) {
        hr = g_wasapi.client->Stop();
        started = false;
      }
    }
    if (FAILED(hr)) {
      g_wasapi.lost.store(true);  // invalidated (unplugged) or broken: nothing more to play on
      break;
    }
  }
  if (started) g_wasapi.client->Stop();
}

DWORD WINAPI audio_thread(void*) {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
  HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(com)) say(g_wasapi.why, sizeof g_wasapi.why, "no audio output device could be opened");
  g_wasapi.opened = SUCCEEDED(com) && open_stream();
  bool opened = g_wasapi.opened;
  SetEvent(g_wasapi.ready);
  if (opened) run_stream();
  release_stream();
  if (SUCCEEDED(com)) CoUninitialize();
  return 0;
}

// >>main thread
void close_handles() {
  for (HANDLE* h : {&g_wasapi.thread, &g_wasapi.wake, &g_wasapi.ready}) {
    if (*h) CloseHandle(*h);
    *h = nullptr;
  }
}

// The audio thread has ended: what it read can go.
void free_clips() {
  for (Clip& c : g_wasapi.clips) {
    free(c.frames);
    c = {};
  }
}

}  // namespace

// >>open and close
bool qv_audio_backend_open(char* why, size_t why_cap) {
  if (g_wasapi.wedged) {
    say(why, why_cap, "audio device did not answer");
    return false;
  }
  memset(g_wasapi.clips, 0, sizeof g_wasapi.clips);
  g_wasapi.frozen = false;
  g_wasapi.want_running.store(false);
  g_wasapi.quit.store(false);
  g_wasapi.lost.store(false);
  g_wasapi.opened = false;
  g_wasapi.why[0] = 0;
  g_wasapi.name[0] = 0;
  qv_mixer_exchange_init(&g_wasapi.exchange);
  g_wasapi.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  g_wasapi.ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (g_wasapi.wake && g_wasapi.ready) g_wasapi.thread = CreateThread(nullptr, 0, audio_thread, nullptr, 0, nullptr);
  if (!g_wasapi.thread) {
    close_handles();
    say(why, why_cap, "audio thread could not be started");
    return false;
  }
  if (WaitForSingleObject(g_wasapi.ready, kOpenWaitMs) != WAIT_OBJECT_0) {
    g_wasapi.quit.store(true);
    SetEvent(g_wasapi.wake);
    g_wasapi.wedged = true;
    say(why, why_cap, "audio device did not answer");
    return false;
  }
  if (!g_wasapi.opened) {
    say(why, why_cap, g_wasapi.why);
    if (WaitForSingleObject(g_wasapi.thread, kCloseWaitMs) != WAIT_OBJECT_0) {
      g_wasapi.wedged = true;
      return false;
    }
    close_handles();
    return false;
  }
  return true;
}

void qv_audio_backend_close(void) {
  if (!g_wasapi.thread || g_wasapi.wedged) return;
  g_wasapi.quit.store(true);
  SetEvent(g_wasapi.wake);
  // An audio thread stuck in the driver keeps what it reads: leak it rather
  // than free it under the thread.
  if (WaitForSingleObject(g_wasapi.thread, kCloseWaitMs) != WAIT_OBJECT_0) {
    g_wasapi.wedged = true;
    return;
  }
  close_handles();
  free_clips();
}

const char* qv_audio_backend_device_name(void) { return g_wasapi.name; }

// >>running
bool qv_audio_backend_start(void) {
  if (g_wasapi.lost.load()) return false;
  g_wasapi.frozen = false;
  qv_mixer_exchange_set_paused(&g_wasapi.exchange, false);
  g_wasapi.want_running.store(true);
  SetEvent(g_wasapi.wake);
  return true;
}

void qv_audio_backend_stop(void) {
  for (uint32_t i = 0; i < QV_AUDIO_MAX_VOICES; ++i)
    qv_mixer_exchange_voice(&g_wasapi.exchange, i, &g_wasapi.frozen_position[i]);
  g_wasapi.frozen = true;
  qv_mixer_exchange_set_paused(&g_wasapi.exchange, true);
  g_wasapi.want_running.store(false);
  SetEvent(g_wasapi.wake);
}

bool qv_audio_backend_connected(void) { return !g_wasapi.lost.load(); }

// >>clips
bool qv_audio_backend_clip_set(uint32_t clip, float* frames, uint32_t frame_count) {
  if (g_wasapi.clips[clip].frames) qv_fatal("qv_audio_backend_clip_set", "the clip slot holds a clip already");
  g_wasapi.clips[clip] = {frames, frame_count};
  return true;
}

// >>voices
bool qv_audio_backend_voice_start(uint32_t voice, uint32_t clip, uint32_t group, float volume, bool loop) {
  const Clip& c = g_wasapi.clips[clip];
  qv_mixer_exchange_start(&g_wasapi.exchange, voice, c.frames, c.count, group, volume, loop);
  return true;
}

void qv_audio_backend_voice_stop(uint32_t voice) { qv_mixer_exchange_stop(&g_wasapi.exchange, voice); }

bool qv_audio_backend_voice_playing(uint32_t voice) {
  return qv_mixer_exchange_voice(&g_wasapi.exchange, voice, nullptr);
}

uint32_t qv_audio_backend_voice_position(uint32_t voice) {
  uint32_t position = 0;
  bool playing = qv_mixer_exchange_voice(&g_wasapi.exchange, voice, &position);
  return g_wasapi.frozen && playing ? g_wasapi.frozen_position[voice] : position;
}

// >>volumes
void qv_audio_backend_set_volumes(float master, float music, float sfx) {
  qv_mixer_exchange_set_volumes(&g_wasapi.exchange, master, music, sfx);
}
