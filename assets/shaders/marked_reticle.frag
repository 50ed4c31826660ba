// The reticle over a marked person: a red ring with four ticks, drawn on a
// camera-facing quad, breathing slowly.
in vec3 v_world;
in vec2 v_uv;
in vec4 v_color;
out vec4 frag_color;

void main() {
  vec2 q = v_uv * 2.0 - 1.0;
  float r = length(q);
  float pulse = 0.5 + 0.5 * sin(u_time.x * 5.0);
  float ring = smoothstep(0.05, 0.0, abs(r - (0.72 + 0.04 * pulse)) - 0.05);
  vec2 aq = abs(q);
  float tick = (aq.x < 0.05 && aq.y > 0.45 && aq.y < 0.98) || (aq.y < 0.05 && aq.x > 0.45 && aq.x < 0.98) ? 1.0 : 0.0;
  float a = max(ring, tick) * 0.9;
  if (a < 0.02) discard;
  frag_color = vec4(vec3(0.80, 0.16, 0.13), a);
}
