// The tram: colours from the palette texture (uv picks the cell), vertex
// alpha marks paint (1), metal (0.5) and glass (0).
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
out float v_class;

void main() {
  v_world = instance_point(position);
  v_normal = instance_normal(normal);
  v_uv = uv0;
  v_class = color0.a;
  gl_Position = u_view_proj * vec4(v_world, 1.0);
}
