// The window probe on Win32: windows found by title, looked at through
// user32 and WGL, and sent the messages Windows itself would post.
#include "tests/support/window_probe.h"

#include <windows.h>

#include <string.h>

#include <chrono>
#include <thread>

#include "engine/window/window.h"

namespace {

HWND hwnd_of(ProbeWindow window) { return reinterpret_cast<HWND>((uintptr_t)window); }

HWND engine_hwnd() { return static_cast<HWND>(g_qv_window.window); }

UINT dpi_of(HWND hwnd) {
  typedef UINT(WINAPI * GetDpiForWindowFn)(HWND);
  static GetDpiForWindowFn get_dpi = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void (*)(void)>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  UINT dpi = get_dpi ? get_dpi(hwnd) : 0;
  return dpi ? dpi : USER_DEFAULT_SCREEN_DPI;
}

std::wstring wide(const std::string& utf8) {
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::wstring out(n > 0 ? (size_t)n : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &out[0], n);
  out.resize(wcslen(out.c_str()));
  return out;
}

std::string utf8(const wchar_t* text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? (size_t)n : 1, '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
  out.resize(strlen(out.c_str()));
  return out;
}

template <typename Fn>
Fn wgl_proc(const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)(void)>(wglGetProcAddress(name)));
}

HDC g_released_dc;
HGLRC g_released_context;

// Client pixels of a position in screen coordinates.
LPARAM client_point(HWND hwnd, int x, int y) {
  UINT dpi = dpi_of(hwnd);
  return MAKELPARAM(MulDiv(x, (int)dpi, USER_DEFAULT_SCREEN_DPI), MulDiv(y, (int)dpi, USER_DEFAULT_SCREEN_DPI));
}

}  // namespace

// >>the engine's window
ProbeWindow probe_engine_window(void) { return (ProbeWindow)(uintptr_t)engine_hwnd(); }

bool probe_context_current(void) {
  return engine_hwnd() && wglGetCurrentContext() && WindowFromDC(wglGetCurrentDC()) == engine_hwnd();
}

void probe_release_context(void) {
  g_released_dc = wglGetCurrentDC();
  g_released_context = wglGetCurrentContext();
  wglMakeCurrent(nullptr, nullptr);
}

void probe_restore_context(void) { wglMakeCurrent(g_released_dc, g_released_context); }

bool probe_resizable(void) { return (GetWindowLongW(engine_hwnd(), GWL_STYLE) & WS_THICKFRAME) != 0; }

void probe_set_size(int width, int height) {
  HWND hwnd = engine_hwnd();
  UINT dpi = dpi_of(hwnd);
  RECT r = {0, 0, MulDiv(width, (int)dpi, USER_DEFAULT_SCREEN_DPI), MulDiv(height, (int)dpi, USER_DEFAULT_SCREEN_DPI)};
  AdjustWindowRectEx(&r, (DWORD)GetWindowLongW(hwnd, GWL_STYLE), FALSE, (DWORD)GetWindowLongW(hwnd, GWL_EXSTYLE));
  SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool probe_fullscreen(void) {
  HWND hwnd = engine_hwnd();
  MONITORINFO mi = {};
  mi.cbSize = sizeof mi;
  RECT r = {};
  if (!GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &mi) || !GetWindowRect(hwnd, &r)) return false;
  bool popup = (GetWindowLongW(hwnd, GWL_STYLE) & WS_POPUP) != 0;
  return popup && EqualRect(&r, &mi.rcMonitor);
}

bool probe_primary_mode(int* width, int* height) {
  DEVMODEW mode = {};
  mode.dmSize = sizeof mode;
  if (!EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode)) return false;
  *width = (int)mode.dmPelsWidth;
  *height = (int)mode.dmPelsHeight;
  return true;
}

bool probe_tear_control(void) {
  typedef const char*(WINAPI * ExtensionsFn)(HDC);
  ExtensionsFn extensions = wgl_proc<ExtensionsFn>("wglGetExtensionsStringARB");
  const char* list = extensions ? extensions(wglGetCurrentDC()) : nullptr;
  if (!list) return false;
  const char* name = "WGL_EXT_swap_control_tear";
  size_t n = strlen(name);
  for (const char* p = list; (p = strstr(p, name)) != nullptr; p += n)
    if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  return false;
}

int probe_swap_interval(void) {
  typedef int(WINAPI * GetSwapIntervalFn)(void);
  GetSwapIntervalFn get = wgl_proc<GetSwapIntervalFn>("wglGetSwapIntervalEXT");
  return get ? get() : kProbeUnknown;
}

// >>the window system
bool probe_display_can_be_missing(void) { return false; }
bool probe_runs_xdotool(void) { return false; }

// >>any window
ProbeWindow probe_find_window(const std::string& title, double seconds) {
  std::wstring w = wide(title);
  for (int i = 0; i < (int)(seconds * 50); ++i) {
    HWND hwnd = FindWindowW(nullptr, w.c_str());
    if (hwnd && IsWindowVisible(hwnd)) return (ProbeWindow)(uintptr_t)hwnd;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

std::string probe_title(ProbeWindow window) {
  wchar_t text[512] = {};
  GetWindowTextW(hwnd_of(window), text, 512);
  return utf8(text);
}

bool probe_client_size(ProbeWindow window, int* width, int* height) {
  RECT r = {};
  if (!GetClientRect(hwnd_of(window), &r)) return false;
  UINT dpi = dpi_of(hwnd_of(window));
  *width = MulDiv(r.right - r.left, USER_DEFAULT_SCREEN_DPI, (int)dpi);
  *height = MulDiv(r.bottom - r.top, USER_DEFAULT_SCREEN_DPI, (int)dpi);
  return true;
}

void probe_send_close(ProbeWindow window) { PostMessageW(hwnd_of(window), WM_CLOSE, 0, 0); }

bool probe_minimise(ProbeWindow window) {
  ShowWindow(hwnd_of(window), SW_MINIMIZE);
  return IsIconic(hwnd_of(window)) != 0;
}

void probe_restore(ProbeWindow window) { ShowWindow(hwnd_of(window), SW_RESTORE); }

// >>events
void probe_send_escape(ProbeWindow window) {
  // One press: repeat count 1, the Escape key's scan code.
  PostMessageW(hwnd_of(window), WM_KEYDOWN, VK_ESCAPE, (LPARAM)(1 | (0x01 << 16)));
}

void probe_send_move(ProbeWindow window, int x, int y) {
  PostMessageW(hwnd_of(window), WM_MOUSEMOVE, 0, client_point(hwnd_of(window), x, y));
}

void probe_send_wheel_away(ProbeWindow window) {
  PostMessageW(hwnd_of(window), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
}

void probe_send_focus_out(ProbeWindow window) { PostMessageW(hwnd_of(window), WM_KILLFOCUS, 0, 0); }
