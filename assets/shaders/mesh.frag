in vec3 v_world;
in vec3 v_normal;
in vec4 v_color;
out vec4 frag_color;

void main() {
  vec3 n = normalize(v_normal);
  float lit = scene_shadow(v_world, n);
  frag_color = vec4(scene_light(v_color.rgb, v_world, n, lit), 0.8);
}
