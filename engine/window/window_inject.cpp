// Synthetic input and key names: program-made events go through the same
// callback bodies as the platform's, so downstream code sees real input.
#include "engine/window/input.h"
#include "engine/window/window_internal.h"

namespace {

// Lets a program feed in input by key name or engine key, passing it to the same callback bodies
// that serve GLFW. Engine keys are translated back to GLFW keys first, because the key callback
// expects those; injected events therefore share the platform's queues, limits and timing, and
// take effect at the next input frame.
struct KeyName {
  const char* name;
  int key;
};

const KeyName kKeyNames[] = {
    {"Up", QV_KEY_UP},
    {"Down", QV_KEY_DOWN},
    {"Left", QV_KEY_LEFT},
    {"Right", QV_KEY_RIGHT},
    {"Space", QV_KEY_SPACE},
    {"Enter", QV_KEY_ENTER},
    {"Escape", QV_KEY_ESCAPE},
    {"Tab", QV_KEY_TAB},
    {"Backspace", QV_KEY_BACKSPACE},
    {"LeftShift", QV_KEY_LEFT_SHIFT},
    {"RightShift", QV_KEY_RIGHT_SHIFT},
    {"LeftControl", QV_KEY_LEFT_CONTROL},
    {"RightControl", QV_KEY_RIGHT_CONTROL},
    {"LeftAlt", QV_KEY_LEFT_ALT},
    {"RightAlt", QV_KEY_RIGHT_ALT},
    {"Delete", QV_KEY_DELETE},
    {"Insert", QV_KEY_INSERT},
    {"Home", QV_KEY_HOME},
    {"End", QV_KEY_END},
    {"PageUp", QV_KEY_PAGE_UP},
    {"PageDown", QV_KEY_PAGE_DOWN},
};

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

bool same_name(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (ascii_lower(*a) != ascii_lower(*b)) return false;
  return *a == *b;
}

}  // namespace

int qv_input_key_from_name(const char* name) {
  if (!name || !name[0]) return -1;
  char c = name[0];
  if (name[1] == '\0') {
    if (c >= 'a' && c <= 'z') return QV_KEY_A + (c - 'a');
    if (c >= 'A' && c <= 'Z') return QV_KEY_A + (c - 'A');
    if (c >= '0' && c <= '9') return QV_KEY_0 + (c - '0');
  }
  if ((c == 'F' || c == 'f') && name[1] != '\0') {
    int n = 0;
    const char* p = name + 1;
    while (*p >= '0' && *p <= '9' && n < 100) n = n * 10 + (*p++ - '0');
    if (*p == '\0' && n >= 1 && n <= 12) return QV_KEY_F1 + (n - 1);
  }
  for (const KeyName& k : kKeyNames)
    if (same_name(k.name, name)) return k.key;
  return -1;
}

void qv_window_inject_key(int32_t engine_key, bool down) { qv_window_on_key(engine_key, down); }

void qv_window_inject_char(uint32_t codepoint) { qv_window_on_char(codepoint); }

void qv_window_inject_cursor(double x, double y) { qv_window_on_cursor_pos(x, y); }

void qv_window_inject_button(int button, bool down, double x, double y) {
  qv_window_on_mouse_button(button, down, x, y);
}

// Takes offsets in the platform's sense: a positive y_offset ends up as negative scroll_y.
void qv_window_inject_scroll(double x_offset, double y_offset) { qv_window_on_scroll(x_offset, y_offset); }
