// Shared by the scene shaders (placed before each body by the pack tool):
// the three uniform blocks in std140 layout and the scene's light.
layout(std140) uniform Globals {
  mat4 u_view_proj;
  mat4 u_view;
  mat4 u_proj;
  vec4 u_camera_pos;
  vec4 u_time;
  vec4 u_resolution;
  vec4 u_near_far;
};
layout(std140) uniform Lighting {
  vec4 u_light_dir;  // towards the light, view space
  vec4 u_up;         // world up, view space
  vec4 u_key;        // rgb, intensity
  vec4 u_sky;
  vec4 u_bounce;
  vec4 u_rim;
};
layout(std140) uniform Shadow {
  mat4 u_light_view_proj;
  vec4 u_shadow_params;  // texel size, bias, 0, enabled
};

// Paper-and-ink light: a warm key with soft-grey shadows (never black), a
// cool sky from above, a warm bounce from below, a faint rim, and darker
// creases near the ground.
vec3 scene_light(vec3 albedo, vec3 world, vec3 n_world, float lit) {
  vec3 n = normalize(mat3(u_view) * n_world);
  float ndl = max(dot(n, u_light_dir.xyz), 0.0);
  float hemi = dot(n, u_up.xyz) * 0.5 + 0.5;
  float key = ndl * mix(0.1, 1.0, lit);
  vec3 light = vec3(0.42) + u_key.rgb * (u_key.w * key);
  light += u_sky.rgb * (u_sky.w * hemi * 0.55) + u_bounce.rgb * (u_bounce.w * (1.0 - hemi) * 0.6);
  float rim = pow(1.0 - clamp(n.z, 0.0, 1.0), 3.0);
  light += u_rim.rgb * (u_rim.w * rim);
  float crease = mix(0.8, 1.0, smoothstep(0.0, 0.45, world.y));
  // Shadows are soft greys: the sky dims a little too, never to black.
  return albedo * light * crease * mix(0.86, 1.0, lit);
}
