// Outline shells of people: the skinned body, drawn with its front faces
// culled, pushed out across the screen along its normal by a few pixels, so
// the rim is as wide on a child as on a VIP and never thinner than a pixel.
// Depth-tested shells sit a little behind the figure, so a rim shows only
// against what lies behind the figure, never across its own face or arms.
// The instance vec4 is (tier, carried mode, 2 for the boss, row) in the
// crowd, or (width, tier, 1, row) for the diorama's contours.
out vec4 v_effect;

void main() {
  vec3 p, n;
  walker_skin(walker_row(), p, n);
  vec3 world = walker_instance_point(p);
  vec3 wn = walker_instance_normal(n);
  vec4 clip = u_view_proj * vec4(world, 1.0);
  float px = 1.7;
  if (i_color.z > 1.5) px = 2.6;                   // the boss
  else if (i_color.z > 0.5) px = 1.25 * i_color.x;  // a diorama contour
  else if (i_color.y > 0.5) px = 3.0;              // held
  px *= max(1.0, u_resolution.y / 720.0);
  vec2 half_res = 0.5 * max(u_resolution.xy, vec2(1.0));
  vec2 dir = (u_view_proj * vec4(wn, 0.0)).xy * half_res;  // the normal on screen, in pixels
  float len = length(dir);
  if (len > 1e-5) clip.xy += dir / len * px / half_res * clip.w;
  float scale = length(i_row0.xyz);
  float depth_range = max(u_near_far.y - u_near_far.x, 1e-3);
  clip.z += 2.0 * 0.3 * scale / depth_range * clip.w;
  v_effect = i_color;
  gl_Position = clip;
}
