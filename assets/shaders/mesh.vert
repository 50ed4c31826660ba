// The base scene material: mesh colour times the entity colour.
out vec3 v_world;
out vec3 v_normal;
out vec4 v_color;

void main() {
  v_world = instance_point(position);
  v_normal = instance_normal(normal);
  v_color = color0 * i_color;
  gl_Position = u_view_proj * vec4(v_world, 1.0);
}
