// Interface images: positions in layout units, projected by the UI pass's
// block at binding 0 (its first matrix).
layout(location = 0) in vec3 a_position;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec2 a_uv;

layout(std140) uniform Globals {
  mat4 view_proj;
  mat4 view;
  mat4 proj;
  vec4 camera_pos;
  vec4 time;
  vec4 resolution;
  vec4 near_far;
};

out vec4 v_color;
out vec2 v_uv;

void main() {
  gl_Position = view_proj * vec4(a_position.xy, 0.0, 1.0);
  v_color = a_color;
  v_uv = a_uv;
}
