// The GL cases' window: the engine window with its 3.3 core context, opened
// once per process on first use (1280x720, vsync off) and kept to the end,
// so every GL case measures on the same context. False without a display.
#pragma once

bool bench_gl_window(void);
