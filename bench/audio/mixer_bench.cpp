// The software mixer's cost for 32 voices, one 10 ms block (480 frames) per
// iteration, beside the floor: the same 32 clips summed into the block with
// plain loops (a constant gain each, nothing else). The clips (1 s each, 12
// MiB together) are read on from block to block in both, so both pay the
// same memory traffic; the mixer adds its loop and ramp bookkeeping and the
// output clamp.
#include <benchmark/benchmark.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "engine/audio/mixer/mixer.h"

namespace {

const uint32_t kVoices = QV_MIXER_VOICES;
const uint32_t kBlock = 480;
const uint32_t kClipFrames = 48000;

const std::vector<std::vector<float>>& clips() {
  static std::vector<std::vector<float>> c;
  if (!c.empty()) return c;
  for (uint32_t v = 0; v < kVoices; ++v) {
    std::vector<float> s((size_t)kClipFrames * 2);
    for (uint32_t i = 0; i < kClipFrames * 2; ++i) s[i] = 0.03f * sinf(0.001f * (float)(i + 37 * v));
    c.push_back(std::move(s));
  }
  return c;
}

float gain_of(uint32_t v) { return 0.5f + 0.01f * (float)v; }

void BM_MixerFloorPlainSum32(benchmark::State& state) {
  const auto& c = clips();
  std::vector<float> out(kBlock * 2);
  uint32_t position = 0;
  for (auto _ : state) {
    memset(out.data(), 0, out.size() * sizeof(float));
    for (uint32_t v = 0; v < kVoices; ++v) {
      const float* src = c[v].data() + (size_t)position * 2;
      float g = gain_of(v);
      for (uint32_t i = 0; i < kBlock * 2; ++i) out[i] += src[i] * g;
    }
    position = position + kBlock < kClipFrames ? position + kBlock : 0;
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed((int64_t)state.iterations() * kBlock);
}
BENCHMARK(BM_MixerFloorPlainSum32);

void start_voices(qv_mixer* m) {
  qv_mixer_init(m);
  const auto& c = clips();
  for (uint32_t v = 0; v < kVoices; ++v) qv_mixer_voice_start(m, v, c[v].data(), kClipFrames, v % 2, gain_of(v), true);
}

void BM_MixerRender32(benchmark::State& state) {
  static qv_mixer m;
  start_voices(&m);
  std::vector<float> out(kBlock * 2);
  for (auto _ : state) {
    qv_mixer_render(&m, out.data(), kBlock);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed((int64_t)state.iterations() * kBlock);
}
BENCHMARK(BM_MixerRender32);

// The worst block: every voice's gain ramping all through it (a volume
// slider moved on every block).
void BM_MixerRender32Ramping(benchmark::State& state) {
  static qv_mixer m;
  start_voices(&m);
  std::vector<float> out(kBlock * 2);
  bool low = false;
  for (auto _ : state) {
    low = !low;
    qv_mixer_set_volumes(&m, low ? 0.5f : 1.0f, 1.0f, 1.0f);
    qv_mixer_render(&m, out.data(), kBlock);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed((int64_t)state.iterations() * kBlock);
}
BENCHMARK(BM_MixerRender32Ramping);

}  // namespace
