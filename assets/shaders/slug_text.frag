// Outline text coverage. Two rays leave the pixel centre in glyph space: one
// towards +x through the curves of the horizontal band that holds the
// centre, one towards +y through the vertical band. Each crossing adds its
// direction (nonzero winding), weighted by how much of the pixel lies before
// it along the ray, which antialiases edges across the ray. Which roots of a
// curve count is decided from the signs of its three control points
// relative to the ray alone, so curves that meet at a point on the ray are
// counted exactly once and band edges show no cracks. The two estimates are
// blended by how near each ray's crossings are to the pixel.
uniform sampler2D u_curve_texture;
uniform usampler2D u_band_texture;
uniform int u_curve_tex_width;
uniform vec4 u_alpha_cutoff;

in vec2 v_coord;
flat in uvec4 v_glyph;
flat in vec4 v_box;
flat in vec4 v_color;

out vec4 frag_color;

// Texel `index` of the linearly addressed curve texture. A band's references
// are consecutive, so only its first texel needs the division; the walk steps
// on from there (integer division has no vector instruction on a CPU
// rasteriser: it costs a scalar divide per pixel).
ivec2 curve_coord(uint index) {
  int i = int(index);
  int y = i / u_curve_tex_width;
  return ivec2(i - y * u_curve_tex_width, y);
}

ivec2 next_coord(ivec2 c) {
  return c.x + 1 < u_curve_tex_width ? ivec2(c.x + 1, c.y) : ivec2(0, c.y + 1);
}

// The texel at `c`, sampled at its centre: the curve texture is
// nearest-filtered with one level, so this reads the texel exactly, and an
// explicit level of 0 takes llvmpipe's cheaper path (its texelFetch works out
// a level per lane).
vec4 curve_texel(ivec2 c, vec2 inv_size) {
  return textureLod(u_curve_texture, (vec2(c) + 0.5) * inv_size, 0.0);
}

// Roots of a t^2 - 2 b t + c = 0 where the curve rises (x) and falls (y)
// through zero.
vec2 rising_falling_roots(float a, float b, float c) {
  if (abs(a) < 1.0 / 65536.0) {
    float t = c / (2.0 * b);
    return vec2(t, t);
  }
  float d = sqrt(max(b * b - a * c, 0.0));
  float rise, fall;
  if (b >= 0.0) {
    rise = (b + d) / a;
    fall = b + d != 0.0 ? c / (b + d) : 0.0;
  } else {
    rise = b - d != 0.0 ? c / (b - d) : 0.0;
    fall = (b - d) / a;
  }
  return vec2(rise, fall);
}

// Crossings of the ray from the origin along +u (u = the first component)
// with a curve given relative to the pixel in (u, v) order. Returns the
// signed coverage sum and the weight (nearness of a crossing).
void ray_crossings(vec2 p0, vec2 p1, vec2 p2, float pixels_per_unit, inout float coverage, inout float weight) {
  bool s0 = p0.y > 0.0, s1 = p1.y > 0.0, s2 = p2.y > 0.0;
  bool rises = (!s0 && s2) || (!s0 && s1 && !s2) || (s0 && !s1 && s2);
  bool falls = (s0 && !s2) || (!s0 && s1 && !s2) || (s0 && !s1 && s2);
  if (!rises && !falls) return;
  vec2 t = rising_falling_roots(p0.y - 2.0 * p1.y + p2.y, p0.y - p1.y, p0.y);
  float au = p0.x - 2.0 * p1.x + p2.x, bu = p0.x - p1.x;
  if (rises) {
    float r = ((au * t.x - 2.0 * bu) * t.x + p0.x) * pixels_per_unit;
    coverage += clamp(r + 0.5, 0.0, 1.0);
    weight = max(weight, clamp(1.0 - abs(r) * 2.0, 0.0, 1.0));
  }
  if (falls) {
    float r = ((au * t.y - 2.0 * bu) * t.y + p0.x) * pixels_per_unit;
    coverage -= clamp(r + 0.5, 0.0, 1.0);
    weight = max(weight, clamp(1.0 - abs(r) * 2.0, 0.0, 1.0));
  }
}

void main() {
  vec2 p = v_coord;
  vec2 inv_size = 1.0 / vec2(textureSize(u_curve_texture, 0));
  // Pixels per font unit along each glyph axis (exact under scale, skew and
  // rotation for edges across that axis).
  float ppu_x = 1.0 / max(length(vec2(dFdx(p.x), dFdy(p.x))), 1e-6);
  float ppu_y = 1.0 / max(length(vec2(dFdx(p.y), dFdy(p.y))), 1e-6);
  uint bands = v_glyph.w;
  if (bands == 0u) {
    // Decorations: a plain quad.
    frag_color = v_color;
    if (frag_color.a < u_alpha_cutoff.x) discard;
    return;
  }
  int row = int(v_glyph.y);
  float nb = float(bands);
  int hband = int(clamp(floor((p.y - v_box.y) / max(v_box.w - v_box.y, 1e-6) * nb), 0.0, nb - 1.0));
  int vband = int(clamp(floor((p.x - v_box.x) / max(v_box.z - v_box.x, 1e-6) * nb), 0.0, nb - 1.0));
  uvec2 h = texelFetch(u_band_texture, ivec2(hband, row), 0).xy;
  uvec2 v = texelFetch(u_band_texture, ivec2(int(bands) + vband, row), 0).xy;

  float xcov = 0.0, xwgt = 0.0;
  ivec2 at = curve_coord(v_glyph.x + 2u * h.x);
  for (uint i = 0u; i < h.y; ++i) {
    ivec2 second = next_coord(at);
    vec4 a = curve_texel(at, inv_size);
    vec2 c = curve_texel(second, inv_size).xy;
    at = next_coord(second);
    vec2 p0 = a.xy - p, p1 = a.zw - p, p2 = c - p;
    // Sorted by their largest x: the rest lie wholly behind the pixel.
    if (max(max(p0.x, p1.x), p2.x) * ppu_x < -0.5) break;
    ray_crossings(p0, p1, p2, ppu_x, xcov, xwgt);
  }
  float ycov = 0.0, ywgt = 0.0;
  at = curve_coord(v_glyph.z + 2u * v.x);
  for (uint i = 0u; i < v.y; ++i) {
    ivec2 second = next_coord(at);
    vec4 a = curve_texel(at, inv_size);
    vec2 c = curve_texel(second, inv_size).xy;
    at = next_coord(second);
    vec2 p0 = a.yx - p.yx, p1 = a.wz - p.yx, p2 = c.yx - p.yx;
    if (max(max(p0.x, p1.x), p2.x) * ppu_y < -0.5) break;
    // In (y, x) order a rising crossing runs towards -x; negate so both rays
    // agree in sign for the same contour.
    float cv = 0.0;
    ray_crossings(p0, p1, p2, ppu_y, cv, ywgt);
    ycov -= cv;
  }
  float coverage = max(abs(xcov * xwgt + ycov * ywgt) / max(xwgt + ywgt, 1.0 / 65536.0), min(abs(xcov), abs(ycov)));
  coverage = clamp(coverage, 0.0, 1.0);
  frag_color = vec4(v_color.rgb, v_color.a * coverage);
  if (frag_color.a < u_alpha_cutoff.x) discard;
}
