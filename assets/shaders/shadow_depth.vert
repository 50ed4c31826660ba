// Shadow casters: depth only, from the light's camera ("Globals" holds it).
void main() {
  gl_Position = u_view_proj * vec4(instance_point(position), 1.0);
}
