// The outline's colour: rich gold, rare violet, VIP crimson, the boss red;
// a held person glows warm white, bright green over the rails.
in vec4 v_effect;
out vec4 frag_color;

void main() {
  vec3 c;
  float a = 0.9;
  if (v_effect.y > 1.5) {
    c = mix(vec3(0.45, 0.95, 0.45), vec3(0.85, 1.0, 0.7), 0.5 + 0.5 * sin(u_time.x * 9.0));
  } else if (v_effect.y > 0.5) {
    c = vec3(1.0, 0.94, 0.72);
    a = 0.75;
  } else if (v_effect.z > 1.5) {
    c = vec3(0.86, 0.18, 0.12);
  } else {
    int tier = int(v_effect.x + 0.5);
    c = tier == 1 ? vec3(0.93, 0.74, 0.26) : tier == 2 ? vec3(0.60, 0.40, 0.92) : vec3(0.90, 0.24, 0.30);
  }
  frag_color = vec4(c, a);
}
