// Layout/4096: declares a tree of 4096 elements (a column of 64 panels, each
// a row of 63 children: boxes that grow, fixed boxes, and one text label in
// four), sizes and positions it and emits its render commands.
// LayoutFloor/4096: walks the same tree description once, depth first,
// reading every node's declaration - the floor of any pass over the tree.
#include <benchmark/benchmark.h>

#include <string.h>

#include <vector>

#include "engine/ui/layout/layout.h"

namespace {

struct Node {
  qv_layout_element_decl decl;
  uint32_t child_count;
  const char* text;  // non-null: a text leaf
};

const qv_layout_text_config kText = {{1, 1, 1, 1}, 0, 16, 0, 0, QV_LAYOUT_WRAP_WORDS, 0, nullptr};

qv_layout_dims measure(qv_layout_text text, const qv_layout_text_config* cfg, void*) {
  return {0.5f * (float)cfg->font_size * (float)text.length, (float)cfg->font_size};
}

// Pre-order list: the column, then per panel the panel and its children.
std::vector<Node> build_tree(uint32_t total) {
  std::vector<Node> nodes;
  Node column{};
  column.decl.id = qv_layout_id_cstr("bench/column");
  column.decl.layout.direction = QV_LAYOUT_TOP_TO_BOTTOM;
  column.decl.layout.sizing = {qv_layout_grow(), qv_layout_grow()};
  column.decl.layout.child_gap = 2;
  column.decl.clip.vertical = true;
  nodes.push_back(column);
  uint32_t panels = 0;
  const uint32_t per_panel = 63;
  while (nodes.size() + 1 + per_panel <= total) {
    Node panel{};
    panel.decl.id = qv_layout_id_indexed("bench/panel", 11, panels);
    panel.decl.layout.sizing = {qv_layout_grow(), qv_layout_fit()};
    panel.decl.layout.padding = {4, 4, 4, 4};
    panel.decl.layout.child_gap = 3;
    panel.decl.layout.align_y = QV_LAYOUT_ALIGN_CENTER;
    panel.decl.background = {0.2f, 0.2f, 0.25f, 1.0f};
    panel.decl.radius = {4, 4, 4, 4};
    panel.decl.border = {{0, 0, 0, 1}, 1, 1, 1, 1, 0};
    panel.child_count = per_panel;
    nodes.push_back(panel);
    for (uint32_t c = 0; c < per_panel; ++c) {
      Node leaf{};
      leaf.decl.id = qv_layout_id_indexed("bench/leaf", 10, panels * per_panel + c);
      if (c % 4 == 3) {
        leaf.text = "label text";
      } else if (c % 2 == 0) {
        leaf.decl.layout.sizing = {qv_layout_grow(0, 40), qv_layout_fixed(18)};
        leaf.decl.background = {0.8f, 0.7f, 0.5f, 1.0f};
      } else {
        leaf.decl.layout.sizing = {qv_layout_fixed(12), qv_layout_fixed(12)};
        leaf.decl.background = {0.4f, 0.5f, 0.8f, 1.0f};
      }
      nodes.push_back(leaf);
    }
    ++panels;
  }
  nodes[0].child_count = panels;
  return nodes;
}

void declare(qv_layout_context* ctx, const std::vector<Node>& nodes, uint32_t* index) {
  const Node& n = nodes[(*index)++];
  if (n.text) {
    qv_layout_text_element(ctx, {n.text, (int32_t)strlen(n.text)}, &kText, n.decl.id);
    return;
  }
  qv_layout_open(ctx, &n.decl);
  for (uint32_t c = 0; c < n.child_count; ++c) declare(ctx, nodes, index);
  qv_layout_close(ctx);
}

uint64_t walk(const std::vector<Node>& nodes, uint32_t* index) {
  const Node& n = nodes[(*index)++];
  uint64_t sum = n.decl.id + (uint64_t)n.decl.layout.sizing.width.type + (n.text ? 1u : 0u);
  for (uint32_t c = 0; c < n.child_count; ++c) sum += walk(nodes, index);
  return sum;
}

void BM_Layout(benchmark::State& state) {
  uint32_t total = (uint32_t)state.range(0);
  std::vector<Node> nodes = build_tree(total - 1);  // the layout's own root is the last element
  qv_layout_desc desc{};
  desc.max_elements = total;
  desc.dimensions = {1280, 720};
  desc.measure = measure;
  desc.no_culling = true;  // every element emits its commands
  std::vector<uint8_t> memory(qv_layout_min_memory(total));
  qv_layout_context* ctx = qv_layout_create(memory.data(), memory.size(), &desc);
  uint32_t commands = 0;
  for (auto _ : state) {
    qv_layout_begin(ctx);
    uint32_t index = 0;
    declare(ctx, nodes, &index);
    qv_layout_commands cmds = qv_layout_end(ctx);
    commands = cmds.count;
    benchmark::DoNotOptimize(cmds.items);
  }
  state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)nodes.size());
  state.counters["elements"] = (double)qv_layout_element_count(ctx);
  state.counters["commands"] = (double)commands;
}
BENCHMARK(BM_Layout)->Name("Layout")->Arg(4096);

void BM_LayoutFloor(benchmark::State& state) {
  std::vector<Node> nodes = build_tree((uint32_t)state.range(0) - 1);
  for (auto _ : state) {
    uint32_t index = 0;
    benchmark::DoNotOptimize(walk(nodes, &index));
  }
  state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)nodes.size());
}
BENCHMARK(BM_LayoutFloor)->Name("LayoutFloor")->Arg(4096);

}  // namespace
