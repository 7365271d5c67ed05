// Where the help site lives. An installed program (its executable in <prefix>/bin, the
// site installed beside it in <prefix>/share/kelvorra/site) opens the installed copy;
// any other program, such as one run from its build directory, opens the site the
// build was configured with.
#pragma once

#include <string>

// The root for the running program; helpUrl is this + "/math/waterwheel.html".
std::string HelpRoot();

// The same rule for an executable at exePath (an absolute path), with fallback as the
// configured root. Exposed for tests.
std::string HelpRootFor(const std::string& exePath, const std::string& fallback);

// A file:// address of an absolute path, with every byte outside the unreserved set and
// '/' percent-encoded, so spaces and non-ASCII names survive the trip to the browser.
std::string FileUrl(const std::string& absolutePath);
