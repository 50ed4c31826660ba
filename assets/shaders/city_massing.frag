// Plaster, stone, roofs and glass of the city: vertex colour, a subtle
// cavity grain, and for glass ("u_material" z > 0) a cool sky reflection.
uniform sampler2D u_cavity;
uniform vec4 u_material;     // preset: metal, roughness, reflect, tint
uniform vec4 u_style_a;
uniform vec4 u_cavity_style; // strength, scale
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_color;
out vec4 frag_color;

void main() {
  vec3 n = normalize(v_normal);
  float lit = scene_shadow(v_world, n);
  float strength = u_cavity_style.x > 0.0 ? u_cavity_style.x : 0.5;
  float scale = u_cavity_style.y > 0.0 ? u_cavity_style.y : 1.0;
  float cav = texture(u_cavity, v_uv * scale).r;
  vec3 albedo = v_color.rgb * mix(1.0, cav * 1.12, strength);
  vec3 c = scene_light(albedo, v_world, n, lit);
  if (u_material.z > 0.0) {
    vec3 nv = normalize(mat3(u_view) * n);
    float fres = pow(1.0 - clamp(abs(nv.z), 0.0, 1.0), 2.0);
    float streak = smoothstep(0.3, 0.7, fract((v_world.x + v_world.y * 0.8) * 0.9));
    c = mix(c, vec3(0.62, 0.68, 0.72), u_material.z * (0.22 + 0.3 * fres) * (0.6 + 0.4 * streak));
  }
  frag_color = vec4(c, 0.2);
}
