// Decoding the music clip ("audio/music/relax" from the built music pack,
// 64 s of 48000 Hz stereo): the engine's whole-clip decoder (stepped reads,
// stereo mapping, allocation of the clip) against the floor, stb_vorbis
// reading the same Ogg bytes straight into a buffer it is handed.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include "engine/audio/audio.h"
#include "engine/audio/audio_decode.h"
#include "engine/log/log.h"
#include "engine/resource/resource.h"
#include "engine/resource/resource_id.h"

namespace {

// The clip's Ogg bytes, read once from the pack the build made.
const std::vector<uint8_t>& music_ogg() {
  static std::vector<uint8_t> ogg;
  // An empty vector means not loaded yet or failed, so a failed load is tried again on the next
  // call, while a good one is handed out by reference without rereading the pack. Callers test for
  // empty and skip.
  if (!ogg.empty()) return ogg;
  std::string path = std::string(QV_BENCH_PACK_DIR) + "/music.qvpack";
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return ogg;
  std::vector<uint8_t> pack;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) pack.insert(pack.end(), buf, buf + n);
  fclose(f);
  qv_log_set_level(QV_LOG_NONE);
  qv_resource_init();
  uint32_t id = qv_pack_id("music");
  qv_resource_mount(id, 90);
  if (qv_resource_parse_pack(id, pack.data(), pack.size()) == QV_RESOURCE_OK) {
    qv_resource_handle h = qv_resource_request(qv_resource_id("audio/music/relax"), QV_RESOURCE_RAW);
    qv_resource_poll();
    uint32_t size = 0;
    const uint8_t* raw = qv_resource_raw(h, &size);
    // The bytes are copied out here, because the resource layer is shut down and the local pack
    // buffer goes away before the function returns.
    if (raw) ogg.assign(raw, raw + size);
  }
  qv_resource_shutdown();
  qv_log_set_level(QV_LOG_INFO);
  return ogg;
}

void BM_StbVorbisDecodeFloor(benchmark::State& state) {
  const std::vector<uint8_t>& ogg = music_ogg();
  if (ogg.empty()) return state.SkipWithError("no music clip in the built music pack");
  std::vector<float> out;
  int frames = 0;
  for (auto _ : state) {
    stb_vorbis* v = stb_vorbis_open_memory(ogg.data(), (int)ogg.size(), nullptr, nullptr);
    if (!v) return state.SkipWithError("stb_vorbis cannot open the clip");
    unsigned length = stb_vorbis_stream_length_in_samples(v);
    // The length counts samples per channel, so stereo needs two floats for each. 64 s at 48000 Hz
    // gives 3,072,000 frames and 6,144,000 floats. Later iterations ask for the same size and
    // reuse the memory.
    out.resize((size_t)length * 2);
    frames = 0;
    int got;
    // The call takes the room left in floats but returns samples per channel, hence the factor 2
    // on both the offset and the remainder. It returns 0 at the end of the stream or once no room
    // is left.
    while ((got = stb_vorbis_get_samples_float_interleaved(v, 2, out.data() + (size_t)frames * 2,
                                                           (int)(length - (unsigned)frames) * 2)) > 0)
      frames += got;
    stb_vorbis_close(v);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["frames"] = frames;
  // One stereo frame is two 4-byte floats, so 8 bytes; the rate is of decoded output, not of Ogg
  // input.
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)frames * 8);
}
BENCHMARK(BM_StbVorbisDecodeFloor)->Unit(benchmark::kMillisecond);

void BM_AudioDecodeClip(benchmark::State& state) {
  const std::vector<uint8_t>& ogg = music_ogg();
  if (ogg.empty()) return state.SkipWithError("no music clip in the built music pack");
  uint32_t frames = 0;
  for (auto _ : state) {
    float* clip = qv_audio_decode_clip(ogg.data(), (uint32_t)ogg.size(), QV_AUDIO_CLIP_LIMIT_BYTES, &frames, nullptr, 0);
    if (!clip) return state.SkipWithError("the clip did not decode");
    benchmark::DoNotOptimize(clip);
    // The decoder hands over a new clip each time, so its allocation and this free are both timed.
    free(clip);
  }
  state.counters["frames"] = frames;
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)frames * 8);
}
BENCHMARK(BM_AudioDecodeClip)->Unit(benchmark::kMillisecond);

}  // namespace
