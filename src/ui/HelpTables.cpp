/*
 * Holds the texts that tell the user about keys and options, as two constant tables with their
 * lengths, and builds the bracketed option list of the usage line from the second one. The tables
 * are plain data: a row added here shows up in the printed help, but the parsing of options and
 * the handling of keys are written elsewhere and must be changed along with it.
 */
#include "ui/HelpTables.h"

// The key names are UTF-8 and some hold characters of several bytes (the arrows, the minus), so
// code that lines them up in columns must count characters, not bytes.
const TKeyHelp kKeyHelp[] = {
    {"space", "start; pause or resume"},
    {"S", "stop (the buckets drain)"},
    {"R", "reset: back to the state the program opens with, knobs kept, no drain"},
    {"1 .. 6", "load a preset and start it from the opening state"},
    {"← →", "turn the stopped wheel, as holding a turn button (a tap is one degree)"},
    {"+ −", "fill rate up or down a tenth"},
    {"Ctrl with + −", "leak rate up or down a tenth"},
    {"Alt with + −", "friction up or down 0.1"},
    {"7 8 9", "open or close the left, middle or right valve"},
    {"[ ]", "run speed ½, 1, 2, 4, 8 (shown on the slow button)"},
    {"E", "save the whole model state to a new state file in the export folder"},
    {"Ctrl+R", "start recording into a new file in the export folder; again to end it"},
    {"L", "open or close the lab window"},
    {"M", "open the map window: the regime map over fill and leak; a click on a cell runs the wheel there"},
    {"T", "start the lab's twin; again to restart it (in the lab, + − set the next twin's offset)"},
    {"I", "run the ideal model beside the wheel in the lab, from its state and knobs; again to end it"},
    {"Ctrl+S", "save pictures of the open windows and the run as CSV"},
    {"F1", "the help page"},
    {"F11", "full screen on or off; Escape leaves it"},
};
// The header declares the array without a size, so other units cannot take its sizeof; the count
// is worked out here, where the rows are known, and follows them when one is added.
const int kKeyHelpCount = int(sizeof kKeyHelp / sizeof kKeyHelp[0]);

// Rows with four values leave range null, and OptionSynopsis then shows arg instead. An empty arg
// marks a switch; it must be "" and not null, because its first character is read.
const TOptionHelp kOptionHelp[] = {
    {"--fill", "X", "fill rate, litres per second, 0 .. 20.9 (the fill knobs)", "0..20.9"},
    {"--leak", "X", "leak of every bucket, litres per second, 0 .. 10.9", "0..10.9"},
    {"--friction", "X", "dynamic friction, 0 .. 4.0 (opens at 1.0)", "0..4.0"},
    {"--valves", "M", "open inlet valves: 1 left + 2 middle + 4 right (opens at 2)", "0..7"},
    {"--preset", "NAME", "a named setting; --fill, --leak, --friction, --valves override it"},
    {"--start", "", "start the wheel as the window opens"},
    {"--slow", "", "open at half speed"},
    {"--fullscreen", "", "open filling the screen (F11 switches, Escape leaves)"},
    {"--lab", "", "open the lab window too (key L opens and closes it)"},
    {"--state", "FILE", "open with the wheel of a state file (key E writes one)"},
    {"--record", "FILE", "record the run into FILE, a new file (Ctrl+R records into the export folder)"},
    {"--replay", "FILE", "play a recording; only the run speed and pause act while it plays"},
    {"--map", "FILE", "open the map window with a table of kelvorra-map in place of the default map (key M)"},
    {"--help", "", "print this and exit"},
    {"--version", "", "print the version and exit"},
};
const int kOptionHelpCount = int(sizeof kOptionHelp / sizeof kOptionHelp[0]);

// Gives, for the first rows, "[--fill 0..20.9] [--leak 0..10.9]"; a row without a range gives
// "[--preset NAME]" and a switch just "[--start]".
std::string OptionSynopsis() {
  std::string s;
  for (const TOptionHelp& o : kOptionHelp) {
    // s is empty for the first option alone, so the separating space stands between entries and
    // never in front.
    s += s.empty() ? "[" : " [";
    s += o.name;
    if (*o.arg) s += std::string(" ") + (o.range ? o.range : o.arg);
    s += "]";
  }
  return s;
}
