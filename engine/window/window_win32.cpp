// The window backend over Win32 and WGL (Windows): a window class and one
// window, per-monitor DPI awareness with sizes in screen coordinates (96 per
// inch) and drawing in pixels, the OpenGL 3.3 core context through
// wglCreateContextAttribsARB, GL entry points through wglGetProcAddress with
// opengl32's own exports for the GL 1.1 ones, the swap interval through
// WGL_EXT_swap_control, full-screen on the primary monitor's video mode, and
// the message pump feeding the callback bodies: keys, characters, buttons
// with capture while held, cursor, wheel, focus and close.
#include <windows.h>
#include <windowsx.h>

#include <glad/wgl.h>
#include <string.h>

#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "engine/platform/platform_win32.h"
#include "engine/window/input.h"
#include "engine/window/window_backend.h"
#include "engine/window/window_internal.h"
#include "engine/window/window_win32.h"

namespace {

const char* const kTag = "window";
const wchar_t kClassName[] = L"Quorvane";
const UINT kDefaultDpi = USER_DEFAULT_SCREEN_DPI;  // screen coordinates are pixels at 96 per inch

// Newer user32 entry points, looked up at run time so that the program
// still starts where they are missing (and falls back to the system DPI).
typedef BOOL(WINAPI* SetProcessDpiAwarenessContextFn)(DPI_AWARENESS_CONTEXT);
typedef UINT(WINAPI* GetDpiForWindowFn)(HWND);
typedef BOOL(WINAPI* AdjustWindowRectExForDpiFn)(LPRECT, DWORD, BOOL, DWORD, UINT);
typedef BOOL(WINAPI* EnableNonClientDpiScalingFn)(HWND);

struct Win32Window {
  HINSTANCE instance;
  ATOM window_class;
  HWND hwnd;
  HDC dc;
  HGLRC context;
  HMODULE opengl32;
  UINT dpi;
  bool close_flag;
  bool fullscreen;
  LONG windowed_style;
  uint8_t held_buttons;  // buttons down inside the window: the mouse is captured while any is
  bool have_cursor;
  int cursor_x, cursor_y;  // the last position delivered, client pixels
  qv_window_utf16_reader text;
};
Win32Window g_w;

struct User32 {
  bool looked_up;
  SetProcessDpiAwarenessContextFn set_process_dpi_awareness_context;
  GetDpiForWindowFn get_dpi_for_window;
  AdjustWindowRectExForDpiFn adjust_window_rect_ex_for_dpi;
  EnableNonClientDpiScalingFn enable_non_client_dpi_scaling;
};
User32 g_user32;

template <typename Fn>
Fn user32_proc(HMODULE user32, const char* name) {
  // Through the generic function type GCC accepts any function pointer as.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)(void)>(GetProcAddress(user32, name)));
}

void look_up_user32(void) {
  if (g_user32.looked_up) return;
  g_user32.looked_up = true;
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (!user32) return;
  g_user32.set_process_dpi_awareness_context =
      user32_proc<SetProcessDpiAwarenessContextFn>(user32, "SetProcessDpiAwarenessContext");
  g_user32.get_dpi_for_window = user32_proc<GetDpiForWindowFn>(user32, "GetDpiForWindow");
  g_user32.adjust_window_rect_ex_for_dpi = user32_proc<AdjustWindowRectExForDpiFn>(user32, "AdjustWindowRectExForDpi");
  g_user32.enable_non_client_dpi_scaling =
      user32_proc<EnableNonClientDpiScalingFn>(user32, "EnableNonClientDpiScaling");
}

void log_failure(const char* what) {
  qv_log(QV_LOG_ERROR, kTag, "%s: %s", what, qv_platform_last_error_text());
}

// >>dpi
// Per-monitor awareness: Windows does not stretch the window's pixels, and
// tells the window when it moves to a monitor of another density. A program
// whose manifest already declared it is refused the call, which changes
// nothing.
void declare_dpi_awareness(void) {
  static bool declared = false;
  if (declared) return;
  declared = true;
  if (g_user32.set_process_dpi_awareness_context &&
      (g_user32.set_process_dpi_awareness_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) ||
       g_user32.set_process_dpi_awareness_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE)))
    return;
  SetProcessDPIAware();
}

UINT window_dpi(HWND hwnd) {
  UINT dpi = 0;
  if (g_user32.get_dpi_for_window) dpi = g_user32.get_dpi_for_window(hwnd);
  if (dpi == 0) {
    HDC dc = GetDC(hwnd);
    dpi = dc ? (UINT)GetDeviceCaps(dc, LOGPIXELSX) : 0;
    if (dc) ReleaseDC(hwnd, dc);
  }
  return dpi ? dpi : kDefaultDpi;
}

// Screen coordinates of a length or position in client pixels, and back.
double to_screen(int pixels) { return (double)pixels * kDefaultDpi / (double)g_w.dpi; }
int to_pixels(int32_t screen) { return MulDiv(screen, (int)g_w.dpi, (int)kDefaultDpi); }

// The outer rectangle of a window whose client area is `client` (pixels).
RECT outer_rect(RECT client, DWORD style, DWORD ex_style) {
  if (g_user32.adjust_window_rect_ex_for_dpi)
    g_user32.adjust_window_rect_ex_for_dpi(&client, style, FALSE, ex_style, g_w.dpi);
  else
    AdjustWindowRectEx(&client, style, FALSE, ex_style);
  return client;
}

DWORD window_style(bool resizable) {
  DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  if (!resizable) style &= ~(DWORD)(WS_THICKFRAME | WS_MAXIMIZEBOX);
  return style;
}

// A client area of `width` × `height` screen coordinates at the window's DPI.
void set_client_size(int32_t width, int32_t height) {
  RECT client = {0, 0, to_pixels(width), to_pixels(height)};
  RECT outer = outer_rect(client, (DWORD)GetWindowLongW(g_w.hwnd, GWL_STYLE), (DWORD)GetWindowLongW(g_w.hwnd, GWL_EXSTYLE));
  SetWindowPos(g_w.hwnd, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

// >>gl entry points
// wglGetProcAddress knows the context's functions beyond GL 1.1 (some
// drivers answer 1, 2, 3 or -1 for "none"); opengl32 itself exports 1.1.
GLADapiproc gl_proc(const char* name) {
  PROC proc = wglGetProcAddress(name);
  intptr_t value = (intptr_t)proc;
  if (value == 0 || value == 1 || value == 2 || value == 3 || value == -1)
    proc = g_w.opengl32 ? GetProcAddress(g_w.opengl32, name) : nullptr;
  return reinterpret_cast<GLADapiproc>(proc);
}

bool has_word(const char* list, const char* word) {
  size_t n = strlen(word);
  for (const char* p = list; p && (p = strstr(p, word)) != nullptr; p += n) {
    bool starts = p == list || p[-1] == ' ';
    bool ends = p[n] == ' ' || p[n] == '\0';
    if (starts && ends) return true;
  }
  return false;
}

// >>events
void deliver_cursor(int x, int y) {
  if (g_w.have_cursor && x == g_w.cursor_x && y == g_w.cursor_y) return;  // Windows repeats positions
  g_w.have_cursor = true;
  g_w.cursor_x = x;
  g_w.cursor_y = y;
  qv_window_on_cursor_pos(to_screen(x), to_screen(y));
}

void deliver_button(HWND hwnd, int button, bool down, LPARAM lparam) {
  int x = GET_X_LPARAM(lparam), y = GET_Y_LPARAM(lparam);
  uint8_t bit = (uint8_t)(1u << button);
  // Captured while held: the release reaches the window wherever it happens.
  if (down) {
    if (!g_w.held_buttons) SetCapture(hwnd);
    g_w.held_buttons |= bit;
  } else {
    g_w.held_buttons &= (uint8_t)~bit;
    if (!g_w.held_buttons && GetCapture() == hwnd) ReleaseCapture();
  }
  g_w.have_cursor = true;
  g_w.cursor_x = x;
  g_w.cursor_y = y;
  qv_window_on_mouse_button(button, down, to_screen(x), to_screen(y));
}

// AltGr arrives as a left Control press followed by a right Alt press with
// the same time stamp; the Control is not the user's.
bool is_alt_gr_control(WPARAM wparam, LPARAM lparam) {
  if (wparam != VK_CONTROL || (HIWORD(lparam) & KF_EXTENDED)) return false;
  MSG next;
  LONG time = GetMessageTime();
  if (!PeekMessageW(&next, nullptr, 0, 0, PM_NOREMOVE)) return false;
  bool key_message = next.message == WM_KEYDOWN || next.message == WM_SYSKEYDOWN || next.message == WM_KEYUP ||
                     next.message == WM_SYSKEYUP;
  return key_message && next.wParam == VK_MENU && (HIWORD(next.lParam) & KF_EXTENDED) && (LONG)next.time == time;
}

void deliver_key(WPARAM wparam, LPARAM lparam, bool down) {
  if (is_alt_gr_control(wparam, lparam)) return;
  uint32_t scan = (uint32_t)(HIWORD(lparam) & 0xFF);
  bool extended = (HIWORD(lparam) & KF_EXTENDED) != 0;
  // With both Shift keys held, releasing one sends nothing: release both.
  if (!down && wparam == VK_SHIFT) {
    qv_window_on_key(QV_KEY_LEFT_SHIFT, false);
    qv_window_on_key(QV_KEY_RIGHT_SHIFT, false);
    return;
  }
  qv_window_on_key(qv_window_key_from_win32((uint32_t)wparam, scan, extended), down);
}

void deliver_text_unit(WPARAM wparam) {
  uint32_t codepoint = 0;
  if (qv_window_utf16_feed(&g_w.text, (uint16_t)wparam, &codepoint) && qv_window_is_text(codepoint))
    qv_window_on_char(codepoint);
}

void lose_focus(HWND hwnd) {
  g_w.held_buttons = 0;
  g_w.text.high = 0;
  if (GetCapture() == hwnd) ReleaseCapture();
  qv_window_on_focus(false);
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_NCCREATE:
      if (g_user32.enable_non_client_dpi_scaling) g_user32.enable_non_client_dpi_scaling(hwnd);
      break;
    case WM_CLOSE:
      g_w.close_flag = true;  // the game decides when the window goes
      return 0;
    case WM_SETFOCUS:
      qv_window_on_focus(true);
      return 0;
    case WM_KILLFOCUS:
      lose_focus(hwnd);
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      deliver_key(wparam, lparam, true);
      break;  // Alt+F4 and the system keys go on to the default handling
    case WM_KEYUP:
    case WM_SYSKEYUP:
      deliver_key(wparam, lparam, false);
      break;
    case WM_CHAR:
      deliver_text_unit(wparam);
      return 0;
    case WM_SYSCHAR:
      return 0;  // Alt+letter: no menu to open, no beep
    case WM_UNICHAR:
      if (wparam == UNICODE_NOCHAR) return TRUE;  // yes, we take code points
      if (qv_window_is_text((uint32_t)wparam)) qv_window_on_char((uint32_t)wparam);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      deliver_button(hwnd, 0, message == WM_LBUTTONDOWN, lparam);
      return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      deliver_button(hwnd, 1, message == WM_RBUTTONDOWN, lparam);
      return 0;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      deliver_button(hwnd, 2, message == WM_MBUTTONDOWN, lparam);
      return 0;
    case WM_CAPTURECHANGED:
      if ((HWND)lparam != hwnd) g_w.held_buttons = 0;  // taken away: the next press captures again
      return 0;
    case WM_MOUSEMOVE:
      deliver_cursor(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
      return 0;
    case WM_MOUSEWHEEL:
      qv_window_on_scroll(0.0, (double)GET_WHEEL_DELTA_WPARAM(wparam) / WHEEL_DELTA);
      return 0;
    case WM_MOUSEHWHEEL:
      // Windows counts a tilt to the right as positive, the engine's x offset the other way (as GLFW).
      qv_window_on_scroll(-(double)GET_WHEEL_DELTA_WPARAM(wparam) / WHEEL_DELTA, 0.0);
      return 0;
    case WM_DPICHANGED: {
      // Another monitor's density: Windows suggests the rectangle that keeps
      // the size in screen coordinates; the scale follows at the next poll.
      g_w.dpi = LOWORD(wparam) ? LOWORD(wparam) : kDefaultDpi;
      const RECT* r = reinterpret_cast<const RECT*>(lparam);
      if (!g_w.fullscreen)
        SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SYSCOMMAND:
      if ((wparam & 0xFFF0) == SC_KEYMENU) return 0;  // F10 and Alt alone: no menu loop to stall the frames
      break;
    case WM_ERASEBKGND:
      return TRUE;  // GL draws every pixel
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// >>start
void release_all(void) {
  if (g_w.context) {
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(g_w.context);
  }
  if (g_w.dc) ReleaseDC(g_w.hwnd, g_w.dc);
  if (g_w.hwnd) DestroyWindow(g_w.hwnd);
  if (g_w.window_class) UnregisterClassW(kClassName, g_w.instance);
  g_w = Win32Window{};
}

bool register_class(void) {
  g_w.instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;  // one device context for the GL context's life
  wc.lpfnWndProc = window_proc;
  wc.hInstance = g_w.instance;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
  wc.lpszClassName = kClassName;
  g_w.window_class = RegisterClassExW(&wc);
  if (!g_w.window_class) log_failure("Win32: RegisterClassExW() failed");
  return g_w.window_class != 0;
}

bool create_window(const char* title, uint32_t width, uint32_t height, bool resizable) {
  wchar_t wide_title[512];
  if (!qv_win32_to_wide(title, wide_title, sizeof wide_title / sizeof wide_title[0]))
    qv_win32_to_wide("Quorvane", wide_title, sizeof wide_title / sizeof wide_title[0]);
  DWORD style = window_style(resizable);
  g_w.dpi = kDefaultDpi;
  RECT outer = outer_rect(RECT{0, 0, (LONG)width, (LONG)height}, style, 0);
  g_w.hwnd = CreateWindowExW(0, kClassName, wide_title, style, CW_USEDEFAULT, CW_USEDEFAULT,
                             outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, g_w.instance,
                             nullptr);
  if (!g_w.hwnd) {
    log_failure("Win32: CreateWindowExW() failed");
    return false;
  }
  // Made at 96 per inch; on a denser monitor the same size takes more pixels.
  g_w.dpi = window_dpi(g_w.hwnd);
  if (g_w.dpi != kDefaultDpi) set_client_size((int32_t)width, (int32_t)height);
  g_w.dc = GetDC(g_w.hwnd);
  if (!g_w.dc) {
    log_failure("Win32: GetDC() failed");
    return false;
  }
  return true;
}

// Double-buffered RGBA8 with a 24-bit depth and an 8-bit stencil buffer,
// drawn by OpenGL into the window.
bool set_pixel_format(void) {
  PIXELFORMATDESCRIPTOR want = {};
  want.nSize = sizeof want;
  want.nVersion = 1;
  want.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  want.iPixelType = PFD_TYPE_RGBA;
  want.cColorBits = 24;
  want.cAlphaBits = 8;
  want.cDepthBits = 24;
  want.cStencilBits = 8;
  want.iLayerType = PFD_MAIN_PLANE;
  int format = ChoosePixelFormat(g_w.dc, &want);
  PIXELFORMATDESCRIPTOR got = {};
  const DWORD needed = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  if (format == 0 || !DescribePixelFormat(g_w.dc, format, sizeof got, &got) || (got.dwFlags & needed) != needed ||
      got.iPixelType != PFD_TYPE_RGBA || got.cColorBits < 24 || got.cDepthBits < 24) {
    qv_log(QV_LOG_ERROR, kTag,
           "WGL: no pixel format with double-buffered RGBA colour and a 24-bit depth buffer for an OpenGL window");
    return false;
  }
  if (!SetPixelFormat(g_w.dc, format, &got)) {
    log_failure("WGL: SetPixelFormat() failed");
    return false;
  }
  return true;
}

// wglCreateContextAttribsARB is an extension: its address comes from a
// context, so a plain one is made current first and replaced by the core
// context.
bool create_context(void) {
  g_w.opengl32 = GetModuleHandleW(L"opengl32.dll");
  HGLRC legacy = wglCreateContext(g_w.dc);
  if (!legacy || !wglMakeCurrent(g_w.dc, legacy)) {
    log_failure("WGL: no OpenGL context for the window: wglCreateContext() failed");
    if (legacy) wglDeleteContext(legacy);
    return false;
  }
  if (!gladLoadWGL(g_w.dc, gl_proc) || !GLAD_WGL_ARB_create_context || !GLAD_WGL_ARB_create_context_profile) {
    qv_log(QV_LOG_ERROR, kTag,
           "WGL: no OpenGL 3.3 core context: the driver lacks WGL_ARB_create_context_profile");
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(legacy);
    return false;
  }
  const int attributes[] = {
      WGL_CONTEXT_MAJOR_VERSION_ARB, 3, WGL_CONTEXT_MINOR_VERSION_ARB, 3,
      WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_CORE_PROFILE_BIT_ARB, 0,
  };
  g_w.context = wglCreateContextAttribsARB(g_w.dc, nullptr, attributes);
  if (!g_w.context) {
    // What the driver does offer says more than the error code it leaves.
    PFNGLGETSTRINGPROC get_string = reinterpret_cast<PFNGLGETSTRINGPROC>(gl_proc("glGetString"));
    const GLubyte* version = get_string ? get_string(GL_VERSION) : nullptr;
    qv_log(QV_LOG_ERROR, kTag, "WGL: no OpenGL 3.3 core context: wglCreateContextAttribsARB() failed; the driver offers OpenGL %s",
           version ? reinterpret_cast<const char*>(version) : "of an unknown version");
  }
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(legacy);
  if (!g_w.context) return false;
  if (!wglMakeCurrent(g_w.dc, g_w.context)) {
    log_failure("WGL: wglMakeCurrent() failed for the OpenGL 3.3 core context");
    return false;
  }
  gladLoadWGL(g_w.dc, gl_proc);  // the extension functions again, now from the core context
  return true;
}

}  // namespace

void* qv_window_backend_open(const char* title, uint32_t width, uint32_t height, bool resizable) {
  look_up_user32();
  declare_dpi_awareness();
  g_w = Win32Window{};
  if (!register_class() || !create_window(title, width, height, resizable) || !set_pixel_format() ||
      !create_context()) {
    release_all();
    return nullptr;
  }
  ShowWindow(g_w.hwnd, SW_SHOWNORMAL);
  SetForegroundWindow(g_w.hwnd);
  SetFocus(g_w.hwnd);
  return g_w.hwnd;
}

// >>per frame
void qv_window_backend_poll(void) {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      g_w.close_flag = true;
      continue;
    }
    TranslateMessage(&msg);  // WM_KEYDOWN → WM_CHAR with the layout's text
    DispatchMessageW(&msg);
  }
  // Polled, as GLFW's hover is: the cursor is over the client area when the
  // window under it is this one and the point lies inside the client rect.
  POINT p = {};
  RECT client = {};
  bool over = GetCursorPos(&p) && WindowFromPoint(p) == g_w.hwnd && ScreenToClient(g_w.hwnd, &p) &&
              GetClientRect(g_w.hwnd, &client) && PtInRect(&client, p);
  qv_window_on_hover(over);
}

void qv_window_backend_sizes(int* w, int* h, int* fw, int* fh) {
  RECT client = {};
  if (IsIconic(g_w.hwnd) || !GetClientRect(g_w.hwnd, &client)) client = RECT{};
  *fw = client.right - client.left;
  *fh = client.bottom - client.top;
  *w = MulDiv(*fw, (int)kDefaultDpi, (int)g_w.dpi);
  *h = MulDiv(*fh, (int)kDefaultDpi, (int)g_w.dpi);
}

void qv_window_backend_position(int* x, int* y) {
  POINT origin = {0, 0};
  ClientToScreen(g_w.hwnd, &origin);
  *x = origin.x;
  *y = origin.y;
}

void qv_window_backend_swap(void) { SwapBuffers(g_w.dc); }

bool qv_window_backend_close_flag(void) { return g_w.close_flag; }

void qv_window_backend_set_close_flag(void) { g_w.close_flag = true; }

// The context's GL extensions, then the window-system ones (WGL_…).
bool qv_window_backend_has_extension(const char* name) {
  PFNGLGETINTEGERVPROC get_integer = reinterpret_cast<PFNGLGETINTEGERVPROC>(gl_proc("glGetIntegerv"));
  PFNGLGETSTRINGIPROC get_string = reinterpret_cast<PFNGLGETSTRINGIPROC>(gl_proc("glGetStringi"));
  if (get_integer && get_string) {
    GLint count = 0;
    get_integer(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
      const GLubyte* ext = get_string(GL_EXTENSIONS, (GLuint)i);
      if (ext && strcmp(reinterpret_cast<const char*>(ext), name) == 0) return true;
    }
  }
  if (wglGetExtensionsStringARB && has_word(wglGetExtensionsStringARB(g_w.dc), name)) return true;
  return wglGetExtensionsStringEXT && has_word(wglGetExtensionsStringEXT(), name);
}

void qv_window_backend_set_swap_interval(int interval) {
  if (wglSwapIntervalEXT) wglSwapIntervalEXT(interval);
}

bool qv_window_backend_is_fullscreen(void) { return g_w.fullscreen; }

void qv_window_backend_enter_fullscreen(void) {
  DEVMODEW mode = {};
  mode.dmSize = sizeof mode;
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  if (!EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode) ||
      !GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor))
    return;
  g_w.windowed_style = GetWindowLongW(g_w.hwnd, GWL_STYLE);
  SetWindowLongW(g_w.hwnd, GWL_STYLE, (LONG)((DWORD)g_w.windowed_style & ~(DWORD)WS_OVERLAPPEDWINDOW) | WS_POPUP);
  SetWindowPos(g_w.hwnd, HWND_TOP, monitor.rcMonitor.left, monitor.rcMonitor.top, (int)mode.dmPelsWidth,
               (int)mode.dmPelsHeight, SWP_FRAMECHANGED | SWP_NOOWNERZORDER | SWP_SHOWWINDOW);
  g_w.fullscreen = true;
}

void qv_window_backend_leave_fullscreen(int32_t x, int32_t y, int32_t width, int32_t height) {
  SetWindowLongW(g_w.hwnd, GWL_STYLE, g_w.windowed_style);
  RECT client = {x, y, x + to_pixels(width), y + to_pixels(height)};
  RECT outer = outer_rect(client, (DWORD)g_w.windowed_style, (DWORD)GetWindowLongW(g_w.hwnd, GWL_EXSTYLE));
  SetWindowPos(g_w.hwnd, nullptr, outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top,
               SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_SHOWWINDOW);
  g_w.fullscreen = false;
}

// The desktop stays while the program runs: no connection to lose.
void qv_window_backend_watch_display(void) {}

qv_window_gl_proc qv_window_backend_gl_proc_address(const char* name) { return gl_proc(name); }

// >>shut-down
void qv_window_backend_close(void) {
  if (g_w.hwnd && GetCapture() == g_w.hwnd) ReleaseCapture();
  release_all();
}
