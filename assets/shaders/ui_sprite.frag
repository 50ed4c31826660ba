// Interface images: the page texel times the tint, premultiplied-free alpha.
in vec4 v_color;
in vec2 v_uv;
uniform sampler2D u_page;
out vec4 o_color;

void main() { o_color = texture(u_page, v_uv) * v_color; }
