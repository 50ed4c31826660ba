uniform sampler2D u_graphite_tooth;
uniform sampler2D u_tram_palette;
uniform vec4 u_style_a;
uniform vec4 u_style_b;
uniform vec4 u_material_paint;  // preset: specular power, reflect scale, ...
uniform vec4 u_material_glass;
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
in float v_class;
out vec4 frag_color;

void main() {
  vec3 n = normalize(v_normal);
  float lit = scene_shadow(v_world, n);
  vec3 albedo = texture(u_tram_palette, v_uv).rgb;
  vec3 c = scene_light(albedo, v_world, n, lit);
  vec3 nv = normalize(mat3(u_view) * n);
  if (v_class > 0.75) {
    // painted metal: a soft highlight along the key light
    vec3 h = normalize(u_light_dir.xyz + vec3(0.0, 0.0, 1.0));
    float power = u_material_paint.x > 0.0 ? u_material_paint.x : 16.0;
    c += vec3(0.12) * pow(max(dot(nv, h), 0.0), power) * lit;
  } else if (v_class < 0.25) {
    float fres = pow(1.0 - clamp(abs(nv.z), 0.0, 1.0), 2.0);
    c = mix(c, vec3(0.6, 0.66, 0.7), (u_material_glass.z > 0.0 ? u_material_glass.z : 0.65) * (0.25 + 0.35 * fres));
  }
  float tooth = texture(u_graphite_tooth, v_world.xz * 1.7 + v_world.y).r;
  c *= 1.0 + (tooth - 0.5) * 0.08;
  frag_color = vec4(c, 0.4);
}
