// People's bodies and outfits: skinned on the GPU from the bones texture,
// then placed by the instance transform.
out vec3 v_world;
out vec3 v_normal;
out vec4 v_color;
out vec4 v_tint;  // instance rgb, person hash

void main() {
  vec3 p, n;
  walker_skin(walker_row(), p, n);
  v_world = walker_instance_point(p);
  v_normal = walker_instance_normal(n);
  v_color = color0;
  v_tint = vec4(i_color.rgb, walker_person_hash());
  gl_Position = u_view_proj * vec4(v_world, 1.0);
}
