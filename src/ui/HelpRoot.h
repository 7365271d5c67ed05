// Where the help site lives. An installed program (its executable in <prefix>/bin, the
// site installed beside it in <prefix>/share/kelvorra/site) opens the installed copy;
// any other program, such as one run from its build directory, opens the site the
// build was configured with.
#pragma once

#include <string>

// The root for the running program; helpUrl is this + "/math/waterwheel.html".
std::string HelpRoot();

// The same rule for an executable at exePath (an absolute path), with fallback as the
// configured root (passed through ConfiguredRoot). Exposed for tests.
std::string HelpRootFor(const std::string& exePath, const std::string& fallback);

// The configured root as an address. The build configures "file://" followed by the source
// tree's path as it is; when that names an existing folder, the path is percent-encoded, so
// a tree whose path holds a space, '%' or '#' still gives an address a browser opens. Any
// other root (already an address, or not on this machine) is used unchanged.
std::string ConfiguredRoot(const std::string& configured);

// A file:// address of an absolute path, with every byte outside the unreserved set and
// '/' percent-encoded, so spaces and non-ASCII names survive the trip to the browser.
std::string FileUrl(const std::string& absolutePath);
