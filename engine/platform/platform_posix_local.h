// Helpers shared by the POSIX files of the platform layer. Private to
// engine/platform.
#pragma once

// Syncs the folder that holds `path` (the current folder for a bare name), so
// that a rename into it survives a power loss. False when the folder cannot
// be opened or synced; callers only lose durability, never data.
bool qv_posix_sync_parent_dir(const char* path);
