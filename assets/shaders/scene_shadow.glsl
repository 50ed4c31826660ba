// The directional shadow map, for the shaders that receive shadows.
uniform sampler2DShadow u_shadow_map;

// 1 lit, 0 in shadow; four taps of the compare sampler.
float scene_shadow(vec3 world, vec3 n_world) {
  if (u_shadow_params.w < 0.5) return 1.0;
  vec4 lp = u_light_view_proj * vec4(world + n_world * 0.03, 1.0);
  vec3 sc = lp.xyz / lp.w * 0.5 + 0.5;
  if (sc.x <= 0.0 || sc.x >= 1.0 || sc.y <= 0.0 || sc.y >= 1.0 || sc.z >= 1.0) return 1.0;
  float t = u_shadow_params.x * 1.5;
  float z = sc.z - u_shadow_params.y;
  float s = texture(u_shadow_map, vec3(sc.xy + vec2(-t, -t), z));
  s += texture(u_shadow_map, vec3(sc.xy + vec2(t, -t), z));
  s += texture(u_shadow_map, vec3(sc.xy + vec2(-t, t), z));
  s += texture(u_shadow_map, vec3(sc.xy + vec2(t, t), z));
  return s * 0.25;
}
