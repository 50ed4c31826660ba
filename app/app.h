// Lurrow's application shell: brings the engine and the game's subsystems up
// in a fixed order, drives one frame per engine loop iteration, and tears
// everything down in reverse when the loop ends.
//
// Exit status of app_main: 2 for a refused command line (its text on
// standard error, nothing started), 1 when the engine cannot start, 0
// otherwise, including a quit by Ctrl+C or SIGTERM (the frame in progress
// ends and the shut-down runs in order).
#pragma once

#include "app/command_line.h"

int app_main(int argc, char** argv);

// The per-frame function handed to the engine loop.
void app_frame(double total_time);

// Opens the game's window from the options (title "Lurrow", the requested
// size, vsync off for --no-vsync) and makes it the engine's quit host;
// app_close_window undoes both. False when there is no display or the
// window cannot be made (the error is logged).
bool app_open_window(const AppOptions* options);
void app_close_window(void);
