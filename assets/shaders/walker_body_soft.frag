// Soft people: the scene's paper light in a few gentle tone steps, graphite
// tooth in the shade (their shadow on the ground is the stamp under them). Bodies ("u_people_v3" on) vary their cloth (vertex
// alpha 0.6) per person; outfits keep their own paint (the instance tint
// would only darken them again).
uniform sampler2D u_graphite_tooth;
uniform vec4 u_style_a;      // rgb graphite tone, w its strength
uniform vec4 u_style_b;      // rgb crease ink, w its strength
uniform vec4 u_people_v3;    // x: per-person cloth colours
uniform vec4 u_people_tone;  // x: tone-step amount, z: steps
in vec3 v_world;
in vec3 v_normal;
in vec4 v_color;
in vec4 v_tint;
out vec4 frag_color;

// Shirts in muted colours kept apart from skin (no tan, no beige).
const vec3 kShirts[6] = vec3[6](vec3(0.52, 0.60, 0.72), vec3(0.52, 0.64, 0.50), vec3(0.66, 0.52, 0.64),
                                vec3(0.78, 0.66, 0.34), vec3(0.40, 0.60, 0.62), vec3(0.70, 0.40, 0.36));
const vec3 kTrousers[4] = vec3[4](vec3(0.33, 0.34, 0.38), vec3(0.40, 0.34, 0.28), vec3(0.28, 0.32, 0.30),
                                  vec3(0.42, 0.40, 0.38));

float luma(vec3 c) { return dot(c, vec3(0.30, 0.59, 0.11)); }

void main() {
  vec3 n = normalize(v_normal);
  vec3 albedo = v_color.rgb;
  if (u_people_v3.x > 0.5 && v_color.a < 0.8) {
    float h = v_tint.w;
    vec3 pick = luma(albedo) > 0.42 ? kShirts[int(h * 5.999)] : kTrousers[int(fract(h * 7.0) * 3.999)];
    albedo = mix(albedo, pick, 0.85);
  }
  float lit = 1.0;
  vec3 c = scene_light(albedo, v_world, n, lit);
  // Gentle tone steps: pull the light towards a few levels.
  float steps = max(u_people_tone.z, 1.0);
  float l = luma(c);
  float stepped = (floor(l * steps) + 0.5) / steps;
  c *= mix(1.0, stepped / max(l, 0.001), u_people_tone.x * 0.35);
  // Graphite in the shade, crease ink where the surface turns away.
  vec3 nv = normalize(mat3(u_view) * n);
  float shade = 1.0 - clamp(dot(nv, u_light_dir.xyz), 0.0, 1.0) * lit;
  float tooth = texture(u_graphite_tooth, v_world.xz * 5.0 + vec2(v_world.y * 3.0)).r;
  c = mix(c, c * (vec3(1.0) - u_style_a.rgb * 4.0), u_style_a.w * shade * tooth);
  float edge = pow(1.0 - clamp(nv.z, 0.0, 1.0), 4.0);
  c = mix(c, u_style_b.rgb, u_style_b.w * edge * 0.5);
  frag_color = vec4(c, 1.0);
}
