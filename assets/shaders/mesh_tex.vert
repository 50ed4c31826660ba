// Textured quads: the stop sign, its clock and the reward coins.
out vec3 v_world;
out vec2 v_uv;
out vec4 v_color;

void main() {
  v_world = instance_point(position);
  v_uv = uv0;
  v_color = i_color;
  gl_Position = u_view_proj * vec4(v_world, 1.0);
}
