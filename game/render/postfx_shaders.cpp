// The post-processing shaders (GLSL bodies; the backend adds the version
// line). The grade is one function shared by the ink and compositor passes.
#include "game/render/postfx_internal.h"

#include <stddef.h>

namespace {

// Two string literals joined at compile time, so shared GLSL stays one copy.
template <size_t A, size_t B>
struct JoinedSource {
  // A and B each count a terminating zero; one of the two is dropped.
  char text[A + B - 1];
};

template <size_t A, size_t B>
constexpr JoinedSource<A, B> join(const char (&a)[A], const char (&b)[B]) {
  JoinedSource<A, B> out = {};
  // Stops before the zero of a, while the next loop copies b with its zero: "ab" and "c" fill four
  // chars, a, b, c and the terminator.
  for (size_t i = 0; i + 1 < A; ++i) out.text[i] = a[i];
  for (size_t i = 0; i < B; ++i) out.text[A - 1 + i] = b[i];
  return out;
}

}  // namespace


// The header's extern declaration gives this const external linkage, so the include must stay. The
// triangle's uv runs to 2, but it is 1 where the position reaches 1, so the visible part spans 0
// to 1.
const char* const kPostfxVertexSource = R"(
layout(location = 0) in vec2 a_position;
layout(location = 3) in vec2 a_uv;
out vec2 v_uv;
void main() {
  v_uv = a_uv;
  gl_Position = vec4(a_position, 0.0, 1.0);
}
)";

namespace {

// The sRGB transfer functions without `pow` (a software rasteriser makes
// each `pow` a log2 and an exp2 polynomial): x^0.4 and x^(5/12) from
// r = x^(1/8), three square roots, as polynomials in r fitted over the
// range (relative error under 3e-6 up to 64 for the first, absolute under
// 3e-6 on [0, 1] for the second: far under a level of an 8-bit channel).
constexpr char kSrgbSource[] = R"(
vec3 srgb_to_linear(vec3 c) {
  vec3 u = max((c + 0.055) / 1.055, 0.0);
  vec3 r = sqrt(sqrt(sqrt(u)));
  vec3 p = ((((-0.00826941438 * r + 0.111138429) * r + 1.04590764) * r - 0.201795272) * r + 0.0626651473) * r -
           0.00964718679;
  return mix(c / 12.92, u * u * p, greaterThanEqual(c, vec3(0.04045)));
}
// Takes c in [0, 1].
vec3 linear_to_srgb(vec3 c) {
  vec3 r = sqrt(sqrt(sqrt(c)));
  vec3 p = (((0.186250608 * r + 1.09523749) * r - 0.297238133) * r + 0.0806371556) * r - 0.00988496448;
  return mix(c * 12.92, p - 0.055, greaterThanEqual(c, vec3(0.0031308)));
}
)";

// The grade: exposure, a soft shoulder or ACES on luminance, vibrance that
// spares saturated colours, vignette.
constexpr auto kGradeSource = join(kSrgbSource, R"(
float tone_shoulder(float x) {
  if (x <= 0.78) return x;
  float t = (x - 0.78) / 0.22;
  return 0.78 + 0.22 * t / (1.0 + t);
}
float tone_aces(float x) {
  return clamp(x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
}
const vec3 kLumaWeights = vec3(0.2126, 0.7152, 0.0722);
vec3 grade(vec3 scene, vec4 g, vec2 uv) {
  scene *= g.x;
  float lum = dot(scene, kLumaWeights);
  scene *= mix(tone_shoulder(lum), tone_aces(lum), g.w) / max(lum, 0.0001);
  lum = dot(scene, kLumaWeights);
  float hi = max(max(scene.r, scene.g), scene.b);
  float lo = min(min(scene.r, scene.g), scene.b);
  float chroma = (hi - lo) / max(hi, 0.0001);
  float amount = 1.0 + (g.y - 1.0) * (1.0 - clamp(chroma, 0.0, 1.0));
  vec3 offset = scene - vec3(lum);
  float most_negative = min(min(offset.r, offset.g), offset.b);
  float most_positive = max(max(offset.r, offset.g), offset.b);
  if (most_negative < 0.0) amount = min(amount, -lum / most_negative);
  if (most_positive > 0.0) amount = min(amount, max(1.0, (1.0 - lum) / most_positive));
  scene = vec3(lum) + offset * max(amount, 0.0);
  scene *= 1.0 - g.z * smoothstep(0.55, 1.0, length(uv - 0.5) * 1.41421356);
  return linear_to_srgb(clamp(scene, 0.0, 1.0));
}
)");

constexpr auto kInk = join(kGradeSource.text, R"(
uniform sampler2D u_color;
uniform sampler2D u_depth;
uniform sampler2D u_paper_tooth;
uniform vec4 u_paper;   // tooth strength, tooth scale, supersampled, grade here
uniform vec4 u_params;  // line offset in texels, depth edge threshold, crease limit, grazing gain
uniform vec4 u_ink;
uniform vec4 u_grade;
in vec2 v_uv;
out vec4 frag_color;

float depth_at(vec2 uv) { return texture(u_depth, uv).r; }
// The colour alpha carries the object class: 0, 0.5 or 1.
float class_of(float a) { return floor(a * 2.0 + 0.5); }

// The ink at `uv` against its neighbours `o` away: a depth crease or step
// (the Laplacian) or a class break towards a higher class. `side` gets how
// strongly each neighbour (-x, +x, -y, +y) makes the line; `ca` is the
// colour alpha at `uv`.
float ink_edge(vec2 uv, vec2 o, float ca, out vec4 side) {
  vec2 ox = vec2(o.x, 0.0), oy = vec2(0.0, o.y);
  float zc = depth_at(uv);
  vec4 z = vec4(depth_at(uv - ox), depth_at(uv + ox), depth_at(uv - oy), depth_at(uv + oy));
  float g = max(max(z.x + z.y, z.z + z.w) - 2.0 * zc, 0.0);
  float edge = smoothstep(u_params.y, 2.0 * u_params.y, g);
  vec4 a = vec4(texture(u_color, uv - ox).a, texture(u_color, uv + ox).a, texture(u_color, uv - oy).a,
                texture(u_color, uv + oy).a);
  float centre = class_of(ca);
  vec4 s = floor(a * 2.0 + 0.5);
  vec4 rise = s - centre;
  float id_break = max(max(rise.x, rise.y), max(rise.z, rise.w));
  vec4 off = abs(a - s * 0.5);
  float grazing = max(abs(ca - centre * 0.5), max(max(off.x, off.y), max(off.z, off.w))) * u_params.w;
  float hint = (centre < 0.5 || g >= u_params.z || grazing >= 0.55) ? 1.0 : 0.0;
  float breaks = step(0.5, id_break) * hint;
  side = max((z - zc) / max(u_params.y, 1e-6), step(0.5, rise) * hint * 1e6);
  return max(edge, breaks);
}

vec3 ink_at(vec2 uv, vec2 texel) {
  vec4 side;
  vec4 colour = texture(u_color, uv);
  float edge = ink_edge(uv, texel * u_params.x, colour.a, side);
  return mix(colour.rgb, u_ink.rgb, edge);
}

// A reduced ink image (less than one texel per screen pixel): a texel's
// ink is found a whole texel away from its centre, so no pixel falls
// between texels and loses it, and it is drawn only on the screen pixels
// within the line width (u_params.x texels) of the side it faces, so lines
// keep their width in screen pixels.
vec3 ink_reduced(vec2 uv, vec2 texel) {
  vec2 t = uv / texel;
  vec2 cell = floor(t);
  vec4 side;
  vec2 at = (cell + 0.5) * texel;
  float edge = ink_edge(at, texel, texture(u_color, at).a, side);
  vec2 f = t - cell;
  vec4 reach = vec4(f.x, 1.0 - f.x, f.y, 1.0 - f.y);  // texels to each side
  float best = max(max(side.x, side.y), max(side.z, side.w));
  float d = side.x >= best ? reach.x : side.y >= best ? reach.y : side.z >= best ? reach.z : reach.w;
  edge *= step(d, u_params.x + 1e-4);
  return mix(texture(u_color, uv).rgb, u_ink.rgb, edge);
}

// INK_IMAGE picks the image's kind (u_paper.z and u_params.x say the same):
// 2 supersampled, 1 reduced (lines under a texel wide), 0 native; INK_GRADE
// 1 when the grade is applied here (u_paper.w). They are compiled in rather
// than branched on: a software rasteriser runs every branch of a shader.
void main() {
  vec2 texel = 1.0 / vec2(textureSize(u_depth, 0));
#if INK_IMAGE == 2
  vec3 rgb = 0.25 * (ink_at(v_uv + texel * vec2(-0.5, -0.5), texel) + ink_at(v_uv + texel * vec2(0.5, -0.5), texel) +
                     ink_at(v_uv + texel * vec2(-0.5, 0.5), texel) + ink_at(v_uv + texel * vec2(0.5, 0.5), texel));
#elif INK_IMAGE == 1
  vec3 rgb = ink_reduced(v_uv, texel);
#else
  vec3 rgb = ink_at(v_uv, texel);
#endif
  float light = smoothstep(0.5, 1.0, dot(rgb, vec3(0.299, 0.587, 0.114)));
  // The pack builds the tooth with one channel.
  float tooth = texture(u_paper_tooth, v_uv * u_paper.y).r;
  rgb *= 1.0 - tooth * u_paper.x * light;
#if INK_GRADE
  rgb = grade(srgb_to_linear(rgb), u_grade, v_uv);
#endif
  frag_color = vec4(rgb, 1.0);
}
)");

constexpr auto kCompositor = join(kGradeSource.text, R"(
uniform sampler2D u_scene;
uniform sampler2D u_depth;
uniform float u_exposure;
uniform float u_saturation;
uniform float u_vignette;
uniform float u_aces;
uniform float u_focus;
uniform float u_focus_range;
uniform float u_focus_radius;
in vec2 v_uv;
out vec4 frag_color;

void main() {
  vec3 scene = srgb_to_linear(texture(u_scene, v_uv).rgb);
  if (u_focus_radius > 0.0) {
    float depth = texture(u_depth, v_uv).r;
    float coc = clamp((depth - u_focus) / max(u_focus_range, 0.0001), 0.0, 1.0);
    float r = coc * u_focus_radius;
    if (r >= 0.5) {
      vec2 texel = 1.0 / vec2(textureSize(u_scene, 0));
      vec3 sum = vec3(0.0);
      for (int k = 0; k < 8; ++k) {
        float angle = float(k) * 0.78539816;
        sum += srgb_to_linear(texture(u_scene, v_uv + vec2(cos(angle), sin(angle)) * r * texel).rgb);
      }
      scene = mix(scene, sum / 8.0, coc);
    }
  }
  frag_color = vec4(grade(scene, vec4(u_exposure, u_saturation, u_vignette, u_aces), v_uv), 1.0);
}
)");

}  // namespace

const char* const kPostfxInkFragmentSource = kInk.text;
static_assert(sizeof kInk.text + 64 <= kPostfxInkSourceCap, "the ink's body and its defines fit the cap");
const char* const kPostfxCompositorFragmentSource = kCompositor.text;

namespace {

// One fragment per grid tile and measure: even columns the largest
// luminance, odd columns the largest channel of the tile's texels, encoded
// into red (coarse) and green (fine) so read-back keeps 16 bits.
constexpr auto kProbe = join(kSrgbSource, R"(
uniform sampler2D u_scene;
uniform vec4 u_rect;    // left, bottom, right, top in texels (GL rows)
uniform vec4 u_grid;    // columns, rows
uniform vec4 u_params;  // exposure, encoding range
out vec4 frag_color;

void main() {
  ivec2 cell = ivec2(gl_FragCoord.xy);
  int tile_x = cell.x / 2;
  bool channel = (cell.x & 1) == 1;
  vec2 span = u_rect.zw - u_rect.xy;
  ivec2 lo = ivec2(u_rect.xy + span * vec2(float(tile_x), float(cell.y)) / u_grid.xy);
  ivec2 hi = ivec2(u_rect.xy + span * vec2(float(tile_x + 1), float(cell.y + 1)) / u_grid.xy);
  hi = max(hi, lo + ivec2(1));
  float best = 0.0;
  for (int y = lo.y; y < hi.y; ++y) {
    for (int x = lo.x; x < hi.x; ++x) {
      vec3 c = srgb_to_linear(texelFetch(u_scene, ivec2(x, y), 0).rgb) * u_params.x;
      best = max(best, channel ? max(max(c.r, c.g), c.b) : dot(c, vec3(0.2126, 0.7152, 0.0722)));
    }
  }
  float t = clamp(best / u_params.y, 0.0, 1.0);
  float coarse = floor(255.0 * t);
  frag_color = vec4(coarse / 255.0, 255.0 * t - coarse, 0.0, 1.0);
}
)");

}  // namespace

const char* const kPostfxProbeFragmentSource = kProbe.text;
