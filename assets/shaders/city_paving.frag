// The plaza's paving: stone setts drawn from the world position, slightly
// varied in tone, with darker joints.
uniform vec4 u_stone;   // sett size (m), joint width (m), tone variation
uniform vec4 u_paving;  // rgb tint, 0
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_color;
out vec4 frag_color;

float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }

void main() {
  vec3 n = normalize(v_normal);
  float lit = scene_shadow(v_world, n);
  float size = u_stone.x > 0.0 ? u_stone.x : 0.5;
  float joint = u_stone.y > 0.0 ? u_stone.y : 0.035;
  float vary = u_stone.z > 0.0 ? u_stone.z : 0.05;
  vec2 p = v_world.xz / size;
  p.x += floor(p.y) * 0.5;  // running bond
  vec2 cell = floor(p), f = fract(p);
  float edge = min(min(f.x, 1.0 - f.x), min(f.y, 1.0 - f.y)) * size;
  float j = 1.0 - smoothstep(joint * 0.5, joint, edge);
  vec3 tint = u_paving.w > 0.0 ? u_paving.rgb : vec3(1.0);
  vec3 albedo = v_color.rgb * tint * (1.0 + vary * (hash(cell) - 0.5) * 2.0);
  albedo = mix(albedo, albedo * 0.84, j);
  frag_color = vec4(scene_light(albedo, v_world, n, lit), 0.1);
}
