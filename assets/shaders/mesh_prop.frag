uniform sampler2D u_graphite_tooth;
uniform sampler2D u_cavity;
uniform vec4 u_style_a;
uniform vec4 u_style_b;
uniform vec4 u_style_c;
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_color;
out vec4 frag_color;

void main() {
  vec3 n = normalize(v_normal);
  float cav = texture(u_cavity, v_uv * 2.0).r;
  float tooth = texture(u_graphite_tooth, v_uv * 3.0).r;
  vec3 albedo = v_color.rgb * mix(1.0, cav * 1.1, 0.5) * (1.0 + (tooth - 0.5) * 0.1);
  frag_color = vec4(scene_light(albedo, v_world, n, 1.0), 0.6);
}
