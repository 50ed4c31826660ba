// Outline text: one quad per glyph. Positions arrive transformed; the
// "Globals" block projects them. The glyph data words travel bit for bit in
// float attributes and are handed to the fragment shader unchanged.
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_glyph_coord;
layout(location = 2) in vec4 a_glyph_data;  // curve start, band row, vertical curve start, band count
layout(location = 3) in vec4 a_glyph_box;
layout(location = 4) in vec4 a_color;
layout(location = 5) in float a_depth;

layout(std140) uniform Globals {
  mat4 view_proj;
  mat4 view;
  mat4 proj;
  vec4 camera_pos;
  vec4 time;
  vec4 resolution;
  vec4 near_far;
};

out vec2 v_coord;
flat out uvec4 v_glyph;
flat out vec4 v_box;
flat out vec4 v_color;

void main() {
  v_coord = a_glyph_coord;
  v_glyph = floatBitsToUint(a_glyph_data);
  v_box = a_glyph_box;
  v_color = a_color;
  vec4 p = view_proj * vec4(a_position, 1.0);
  // Later glyphs sit a little nearer, so overlapping quads keep their order
  // under a depth test.
  p.z -= a_depth * p.w;
  gl_Position = p;
}
