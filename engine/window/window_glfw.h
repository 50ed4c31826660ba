// Private to the GLFW backend and its tests: the key table's GLFW side.
#pragma once

// Engine key for a GLFW key, or -1 when the key is not in the table.
int qv_window_key_from_glfw(int glfw_key);
