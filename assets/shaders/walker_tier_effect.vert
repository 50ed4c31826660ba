// Outline shells of people: the skinned body pushed out along its normal
// (drawn with front faces culled, so only the rim shows). The instance vec4
// is (tier, carried mode, 2 for the boss, row); held outlines are thicker.
out vec4 v_effect;

void main() {
  vec3 p, n;
  walker_skin(walker_row(), p, n);
  float held = i_color.y > 0.5 ? 1.0 : 0.0;
  float thickness = mix(0.014, 0.026, held) + (i_color.z > 1.5 ? 0.006 : 0.0);
  p += normalize(n) * thickness;
  v_effect = i_color;
  gl_Position = u_view_proj * vec4(walker_instance_point(p), 1.0);
}
