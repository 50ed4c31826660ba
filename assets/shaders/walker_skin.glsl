// Shared by the walker shaders (placed before each body by the pack tool):
// the skinned figure's inputs and its bones. A figure's row of the bones
// texture (ten bones of three texels, each a row of a 3 × 4 affine matrix)
// is the integer part of the instance vec4's w; the fraction carries the
// person's identity tag.
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec4 color0;
layout(location = 3) in vec4 joints;
layout(location = 4) in vec4 i_row0;
layout(location = 5) in vec4 i_row1;
layout(location = 6) in vec4 i_row2;
layout(location = 7) in vec4 i_color;
layout(location = 8) in vec4 weights;
uniform sampler2D u_bones;

int walker_row() { return clamp(int(floor(i_color.w + 0.0001)), 0, textureSize(u_bones, 0).y - 1); }

// A pseudo-random 0..1 per person, from the row and its identity tag.
float walker_person_hash() {
  return fract(sin(floor(i_color.w) * 12.9898 + fract(i_color.w) * 4096.0 * 78.233) * 43758.5453);
}

// Skins a rest point and its normal with the bone of its first joint: every
// figure of the pack is rigid, each vertex following one bone (the pack
// tool's tests hold it to that). Blending four joints would cost a software
// rasteriser all four whatever their weights, since it runs every branch.
void walker_skin(int row, out vec3 p_out, out vec3 n_out) {
  vec4 h = vec4(position, 1.0);
  int b = clamp(int(joints[0] + 0.5), 0, 9) * 3;
  vec4 r0 = texelFetch(u_bones, ivec2(b, row), 0);
  vec4 r1 = texelFetch(u_bones, ivec2(b + 1, row), 0);
  vec4 r2 = texelFetch(u_bones, ivec2(b + 2, row), 0);
  p_out = vec3(dot(r0, h), dot(r1, h), dot(r2, h));
  n_out = vec3(dot(r0.xyz, normal), dot(r1.xyz, normal), dot(r2.xyz, normal));
}

vec3 walker_instance_point(vec3 p) {
  vec4 h = vec4(p, 1.0);
  return vec3(dot(i_row0, h), dot(i_row1, h), dot(i_row2, h));
}
vec3 walker_instance_normal(vec3 n) {
  return normalize(vec3(dot(i_row0.xyz, n), dot(i_row1.xyz, n), dot(i_row2.xyz, n)));
}
