// Checks over one laid-out interface frame, from the layout alone:
// - every text line fits its text element and that element's container, and
//   what of it is visible lies inside the window;
// - every element that is placed in its parent stays inside it (scrolled
//   content only across), and what is visible of every element lies inside
//   the window;
// - no two interactive elements overlap unless one holds the other (a scrim
//   under its sheet, a sheet under its buttons);
// - no text is covered by an opaque box or an image drawn after it in the
//   same layer (layers are what full-window scrims separate), and no
//   button by one that is not part of it.
// Each problem is one line naming the text involved, for the failure message.
#pragma once

#include <math.h>
#include <stdio.h>

#include <set>
#include <string>
#include <vector>

#include "engine/ui/ui.h"

namespace fit {

const float kSlack = 1.0f;

inline bool inside(const qv_layout_rect& a, const qv_layout_rect& b, float slack = kSlack) {
  return a.x >= b.x - slack && a.y >= b.y - slack && a.x + a.width <= b.x + b.width + slack &&
         a.y + a.height <= b.y + b.height + slack;
}
inline bool inside_x(const qv_layout_rect& a, const qv_layout_rect& b, float slack = kSlack) {
  return a.x >= b.x - slack && a.x + a.width <= b.x + b.width + slack;
}
inline qv_layout_rect cut(const qv_layout_rect& a, const qv_layout_rect& b) {
  float x0 = fmaxf(a.x, b.x), y0 = fmaxf(a.y, b.y);
  float x1 = fminf(a.x + a.width, b.x + b.width), y1 = fminf(a.y + a.height, b.y + b.height);
  return {x0, y0, fmaxf(0.0f, x1 - x0), fmaxf(0.0f, y1 - y0)};
}
inline std::string str(const qv_layout_rect& r) {
  char b[96];
  snprintf(b, sizeof b, "(%.0f,%.0f %.0fx%.0f)", r.x, r.y, r.width, r.height);
  return b;
}

class Frame {
 public:
  Frame(qv_ui_context* ui, float w, float h) : ui_(ui), window_{0, 0, w, h} {
    uint32_t n = qv_ui_element_count(ui);
    el_.resize(n);
    for (uint32_t i = 0; i < n; ++i) el_[i] = qv_ui_element_info(ui, i);
    clip_.assign(n, window_);
    clips_ = std::vector<bool>(n, false);
    for (uint32_t i = 0; i < n; ++i) {
      // An anonymous element takes the clip of its nearest identified ancestor.
      uint32_t j = i;
      while (j != 0xFFFFFFFFu && el_[j].id == 0) j = el_[j].parent;
      if (j == 0xFFFFFFFFu) continue;
      qv_layout_element_data d = qv_ui_element_data(ui, el_[j].id);
      if (!d.found) continue;
      clip_[i] = d.clip;
      if (d.clip_parent != 0)
        for (uint32_t k = 0; k < n; ++k)
          if (el_[k].id == d.clip_parent) clips_[k] = true;
    }
    qv_layout_commands c = qv_ui_commands(ui);
    cmds_.assign(c.items, c.items + c.count);
  }

  // Every text of an element's subtree, for naming it.
  std::string words(uint32_t element) const {
    std::string out;
    for (const qv_layout_command& c : cmds_) {
      if (c.type != QV_LAYOUT_CMD_TEXT) continue;
      for (uint32_t j = c.element; j != 0xFFFFFFFFu; j = el_[j].parent)
        if (j == element) {
          if (!out.empty()) out += " ";
          out.append(c.text.chars, (size_t)c.text.length);
          break;
        }
      if (out.size() > 60) break;
    }
    return out.empty() ? "(no text)" : "\"" + out + "\"";
  }

  // What lies under a transient card (a tooltip, a hover card) is meant to
  // be covered while it shows.
  void transient(const char* id) { transient_.push_back(qv_ui_id(id)); }

  std::vector<std::string> problems() const {
    std::vector<std::string> out;
    texts(&out);
    elements(&out);
    interactive(&out);
    covered(&out);
    covered_controls(&out);
    return out;
  }

 private:
  bool visible(uint32_t i, qv_layout_rect* v) const {
    *v = cut(el_[i].rect, clip_[i]);
    return v->width > 0.5f && v->height > 0.5f;
  }

  void texts(std::vector<std::string>* out) const {
    for (const qv_layout_command& c : cmds_) {
      if (c.type != QV_LAYOUT_CMD_TEXT) continue;
      std::string t(c.text.chars, (size_t)c.text.length);
      const qv_layout_element_info& e = el_[c.element];
      qv_layout_rect seen = cut(c.rect, clip_[c.element]);
      if (seen.width <= 0 || seen.height <= 0) continue;  // scrolled away
      if (!inside_x(c.rect, e.rect))
        out->push_back("text \"" + t + "\" " + str(c.rect) + " is wider than its box " + str(e.rect));
      if (e.parent != 0xFFFFFFFFu && !inside(c.rect, el_[e.parent].rect) && !clips_[e.parent])
        out->push_back("text \"" + t + "\" " + str(c.rect) + " runs out of its container " + str(el_[e.parent].rect));
      if (!inside(seen, window_)) out->push_back("text \"" + t + "\" " + str(c.rect) + " runs out of the window");
    }
  }

  void elements(std::vector<std::string>* out) const {
    for (uint32_t i = 0; i < el_.size(); ++i) {
      const qv_layout_element_info& e = el_[i];
      if (e.rect.width <= 0.5f || e.rect.height <= 0.5f) continue;
      qv_layout_rect v;
      if (!visible(i, &v)) continue;
      if (!inside(v, window_)) out->push_back("element " + words(i) + " " + str(e.rect) + " runs out of the window");
      if (e.floating || e.parent == 0xFFFFFFFFu) continue;
      const qv_layout_rect& p = el_[e.parent].rect;
      bool ok = clips_[e.parent] ? inside_x(e.rect, p) : inside(e.rect, p);
      if (!ok) out->push_back("element " + words(i) + " " + str(e.rect) + " runs out of its parent " + str(p));
    }
  }

  struct Control {
    uint32_t element;
    qv_layout_rect r;
    int32_t z;
  };

  // The interactive elements in play, each once with what is visible of it.
  std::vector<Control> controls() const {
    std::vector<Control> items;
    std::set<uint32_t> seen_ids;
    // Only what is in play counts: a full-window scrim puts everything
    // beneath it out of reach (it is drawn, it takes nothing).
    int32_t floor_z = -32768;
    for (uint32_t k = 0; k < qv_ui_registered_count(ui_); ++k) {
      int32_t z;
      uint32_t id = qv_ui_registered_id(ui_, k, &z);
      if (!seen_ids.insert(id).second) continue;
      for (uint32_t i = 0; i < el_.size(); ++i) {
        if (el_[i].id != id) continue;
        qv_layout_rect v;
        if (!visible(i, &v)) break;
        if (inside(window_, v, 0.5f) && z > floor_z) floor_z = z;
        items.push_back({i, v, z});
        break;
      }
    }
    std::vector<Control> in_play;
    for (const Control& it : items)
      if (it.z >= floor_z) in_play.push_back(it);
    return in_play;
  }

  void interactive(std::vector<std::string>* out) const {
    std::vector<Control> items = controls();
    for (size_t a = 0; a < items.size(); ++a)
      for (size_t b = a + 1; b < items.size(); ++b) {
        qv_layout_rect o = cut(items[a].r, items[b].r);
        if (o.width <= kSlack || o.height <= kSlack) continue;
        if (inside(items[a].r, items[b].r, 0.5f) || inside(items[b].r, items[a].r, 0.5f)) continue;
        out->push_back("interactive " + words(items[a].element) + " " + str(items[a].r) + " overlaps " +
                       words(items[b].element) + " " + str(items[b].r));
      }
  }

  void covered(std::vector<std::string>* out) const {
    float window_area = window_.width * window_.height;
    for (size_t i = 0; i < cmds_.size(); ++i) {
      const qv_layout_command& t = cmds_[i];
      if (t.type != QV_LAYOUT_CMD_TEXT) continue;
      qv_layout_rect line = cut(t.rect, clip_[t.element]);
      if (line.width <= 0 || line.height <= 0) continue;
      for (size_t j = i + 1; j < cmds_.size(); ++j) {
        const qv_layout_command& c = cmds_[j];
        bool scrim = c.type == QV_LAYOUT_CMD_RECTANGLE && c.rect.width * c.rect.height >= 0.95f * window_area;
        if (scrim) break;  // a layer above: what lies beneath is meant to be covered
        bool opaque = (c.type == QV_LAYOUT_CMD_RECTANGLE && c.color.a >= 0.9f) || c.type == QV_LAYOUT_CMD_IMAGE;
        if (!opaque || in_transient(c.element)) continue;
        qv_layout_rect o = cut(line, cut(c.rect, clip_[c.element]));
        if (o.width <= 2.0f || o.height <= 3.0f) continue;
        out->push_back("text \"" + std::string(t.text.chars, (size_t)t.text.length) + "\" " + str(t.rect) +
                       " is covered by " + (c.type == QV_LAYOUT_CMD_IMAGE ? "an image " : "a box ") + str(c.rect) +
                       " " + words(c.element));
        break;
      }
    }
  }

  // No button is partly covered by an opaque box or an image of something
  // else drawn after it in its layer (a badge over a button's edge).
  void covered_controls(std::vector<std::string>* out) const {
    float window_area = window_.width * window_.height;
    for (const Control& k : controls()) {
      const qv_ui_user_data* ud = (const qv_ui_user_data*)el_[k.element].user_data;
      if (!ud || ud->kind != QV_UI_KIND_BUTTON) continue;
      // After what the button draws in its own tree (its floating parts,
      // such as a badge, are its own too).
      size_t last = cmds_.size();
      for (size_t i = 0; i < cmds_.size(); ++i)
        if (within(cmds_[i].element, k.element, true)) last = i;
      if (last == cmds_.size()) continue;
      for (size_t j = last + 1; j < cmds_.size(); ++j) {
        const qv_layout_command& c = cmds_[j];
        bool scrim = c.type == QV_LAYOUT_CMD_RECTANGLE && c.rect.width * c.rect.height >= 0.95f * window_area;
        if (scrim) break;
        bool opaque = (c.type == QV_LAYOUT_CMD_RECTANGLE && c.color.a >= 0.9f) || c.type == QV_LAYOUT_CMD_IMAGE;
        if (!opaque || in_transient(c.element) || within(c.element, k.element) || within(k.element, c.element))
          continue;
        // A touch at the rim is not a cover.
        qv_layout_rect o = cut(k.r, cut(c.rect, clip_[c.element]));
        if (o.width <= 3.0f || o.height <= 3.0f) continue;
        out->push_back("button " + words(k.element) + " " + str(k.r) + " is partly covered by " +
                       (c.type == QV_LAYOUT_CMD_IMAGE ? "an image " : "a box ") + str(c.rect) + " " +
                       words(c.element));
        break;
      }
    }
  }

  // Whether element `e` is `ancestor` or lies inside it (in its own tree:
  // not in a floating one that starts below it).
  bool within(uint32_t e, uint32_t ancestor, bool same_tree = false) const {
    for (uint32_t j = e; j != 0xFFFFFFFFu; j = el_[j].parent) {
      if (j == ancestor) return true;
      if (same_tree && el_[j].floating) return false;
    }
    return false;
  }

  bool in_transient(uint32_t element) const {
    for (uint32_t j = element; j != 0xFFFFFFFFu; j = el_[j].parent)
      for (uint32_t id : transient_)
        if (el_[j].id == id) return true;
    return false;
  }

  qv_ui_context* ui_;
  std::vector<uint32_t> transient_;
  qv_layout_rect window_;
  std::vector<qv_layout_element_info> el_;
  std::vector<qv_layout_rect> clip_;
  std::vector<bool> clips_;  // the element clips its children (a scroll area)
  std::vector<qv_layout_command> cmds_;
};

}  // namespace fit
