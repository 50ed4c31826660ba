// Vertex inputs of the instanced mesh renderer: the mesh streams and, per
// instance, the first three rows of the world matrix and a vec4.
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv0;
layout(location = 3) in vec4 color0;
layout(location = 4) in vec4 i_row0;
layout(location = 5) in vec4 i_row1;
layout(location = 6) in vec4 i_row2;
layout(location = 7) in vec4 i_color;

vec3 instance_point(vec3 p) {
  vec4 h = vec4(p, 1.0);
  return vec3(dot(i_row0, h), dot(i_row1, h), dot(i_row2, h));
}
vec3 instance_normal(vec3 n) {
  return normalize(vec3(dot(i_row0.xyz, n), dot(i_row1.xyz, n), dot(i_row2.xyz, n)));
}
