in vec2 v_local;
in vec4 v_color;
out vec4 frag_color;

void main() {
  float d = length(v_local);
  float a = (1.0 - smoothstep(0.45, 1.0, d)) * 0.42;
  if (a <= 0.004) discard;
  frag_color = vec4(v_color.rgb, a);
}
