// Comic ink splats: a quadrant of the 2 x 2 atlas, dark ink with a faint
// sheen where the splat is thickest.
uniform sampler2D u_texture;
in vec2 v_uv;
in vec4 v_style;
out vec4 frag_color;

void main() {
  float v = floor(clamp(v_style.x * 4.0 - 0.5, 0.0, 3.0) + 0.5);
  vec2 cell = vec2(mod(v, 2.0), floor(v / 2.0));
  float atlas = texture(u_texture, (cell + clamp(v_uv, 0.0, 1.0)) * 0.5).a;
  float core = v_style.y >= 0.5 ? 1.0 - smoothstep(0.27, 0.31, distance(v_uv, vec2(0.5))) : 0.0;
  float a = max(atlas, core) * v_style.w;
  if (a <= 0.012) discard;
  float sheen = smoothstep(0.72, 0.98, atlas) * 0.12;
  frag_color = vec4(mix(vec3(0.018, 0.016, 0.014), vec3(0.16, 0.15, 0.14), sheen), a);
}
