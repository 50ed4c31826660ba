// The outline's colour: rich gold, rare violet, VIP rose, the boss red,
// opaque so the ink pass sees the rim as part of the figure; a held person
// glows warm white (bright green over the rails); the diorama's contours are
// half-strength ink (a tied marker alone reads as a soft ghost).
in vec4 v_effect;
out vec4 frag_color;

void main() {
  vec3 c;
  float a = 1.0;
  if (v_effect.z > 1.5) {
    c = vec3(0.84, 0.2, 0.14);
  } else if (v_effect.z > 0.5) {
    c = vec3(0.16, 0.15, 0.14);
    a = 0.5;
  } else if (v_effect.y > 1.5) {
    c = mix(vec3(0.45, 0.95, 0.45), vec3(0.85, 1.0, 0.7), 0.5 + 0.5 * sin(u_time.x * 9.0));
  } else if (v_effect.y > 0.5) {
    c = vec3(1.0, 0.94, 0.72);
    a = 0.75;
  } else {
    int tier = int(v_effect.x + 0.5);
    c = tier == 1 ? vec3(0.92, 0.74, 0.3) : tier == 2 ? vec3(0.62, 0.44, 0.9) : vec3(0.9, 0.34, 0.42);
  }
  frag_color = vec4(c, a);
}
