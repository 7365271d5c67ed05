// The program's icon: the wheel with its buckets, water in the buckets on the filling
// side, the inflow from above and the reservoir below, on a square tile.
#pragma once

class TBitmap;

// Draws the icon at size x size pixels into out (resized). Each size has its own amount
// of detail (fewer buckets and bolder strokes when small) and is drawn supersampled,
// then averaged down, so edges are smooth but no size is a scaled copy of another.
void DrawIcon(TBitmap& out, int size);

// Averages every factor x factor block of big into one pixel of out.
void Downsample(const TBitmap& big, int factor, TBitmap& out);
