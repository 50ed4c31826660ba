// Death-stain ground quads: the unit quad (XY) laid flat on the ground.
// The instance vec4: atlas variant, merged flag, unused, alpha.
out vec2 v_uv;
out vec4 v_style;

void main() {
  vec3 flat_pos = vec3(position.x, 0.0, position.y);
  v_uv = uv0;
  v_style = i_color;
  gl_Position = u_view_proj * vec4(instance_point(flat_pos), 1.0);
}
