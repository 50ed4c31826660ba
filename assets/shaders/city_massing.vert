// The city block's pieces (placed at the origin, modelled in world space).
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
out vec4 v_color;

void main() {
  v_world = instance_point(position);
  v_normal = instance_normal(normal);
  v_uv = uv0;
  v_color = color0 * i_color;
  gl_Position = u_view_proj * vec4(v_world, 1.0);
}
