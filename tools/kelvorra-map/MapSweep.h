// The grid of a sweep, its shards, and the threads that compute it.
#pragma once

#include <string>
#include <vector>

#include "MapArgs.h"
#include "MapRun.h"

// Grid points are numbered x-major: index = x position * y count + y position (fill and leak
// unless o chose other axes).
TPointSettings PointSettings(const TMapOptions& o, int index);
// The grid indices of o's shard, in increasing order.
std::vector<int> ShardPoints(const TMapOptions& o);
// One run of the model at a grid point, classified.
TPointResult ComputePoint(const TMapOptions& o, int index);

// The online processors, at least 1.
int OnlineProcessors();

// Computes the shard's points on o.threads threads of this process (or one per online
// processor), each with its own model values, and returns them in shard order.
bool RunSweep(const TMapOptions& o, std::vector<TPointResult>& results, std::string* error);
