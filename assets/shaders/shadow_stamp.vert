// Soft shadow stamps under props, hands and people: a flat cube whose
// local x/z (-0.5..0.5) become a rounded blot.
out vec2 v_local;
out vec4 v_color;

void main() {
  v_local = position.xz * 2.0;
  v_color = i_color;
  gl_Position = u_view_proj * vec4(instance_point(position), 1.0);
}
