// Where a second window opens: beside the first where the screen has room, and never
// off the screen. All rectangles are outer ones (the window manager's frame included),
// in screen pixels, right and bottom exclusive.
#pragma once

#include "platform/Types.h"

// The outer top-left for a window of width x height beside anchor inside workArea:
//  1. right of anchor, tops aligned;
//  2. else left of it;
//  3. else below it, left edges aligned;
// each pushed back inside the work area along the other axis. Where none of them is
// clear of anchor, the one of the three that covers least of it, pushed inside the
// work area (an earlier one wins unless a later one covers less by a hundredth of the
// anchor or more). A window larger than the work area keeps its
// top-left corner, and so its title bar, on the screen. An empty work area (unknown
// screen) bounds nothing.
TPoint PlaceBeside(const TRect& workArea, const TRect& anchor, int width, int height);
