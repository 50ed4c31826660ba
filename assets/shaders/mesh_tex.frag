uniform sampler2D u_texture;
in vec3 v_world;
in vec2 v_uv;
in vec4 v_color;
out vec4 frag_color;

void main() {
  vec4 t = texture(u_texture, v_uv) * v_color;
  if (t.a < 0.5) discard;  // drawn in the opaque list: cut out, not blended
  frag_color = vec4(t.rgb * 0.96, 0.6);
}
