// The shell's "open" action: shows a URL in the user's browser.
#pragma once

#include <string>

// Goes through the application's backend (so tests see the request); never uses a shell.
// Returns whether a browser could be started.
bool ShellOpen(const std::string& url);

// Starts the desktop's URL opener (xdg-open) as a detached process, without a shell.
bool LaunchUrlOpener(const std::string& url);
