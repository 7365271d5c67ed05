// The grid of a sweep, its shards, and the worker processes that compute it.
#pragma once

#include <string>
#include <vector>

#include "MapArgs.h"
#include "MapRun.h"

// Grid points are numbered fill-major: index = fill position * leak count + leak position.
TPointSettings PointSettings(const TMapOptions& o, int index);
// The grid indices of o's shard, in increasing order.
std::vector<int> ShardPoints(const TMapOptions& o);
// One run of the model at a grid point, classified.
TPointResult ComputePoint(const TMapOptions& o, int index);

// The online processors, at least 1.
int OnlineProcessors();

// Computes the shard's points in worker processes (o.threads of them, or one per online
// processor), each taking every n-th point of the shard, and returns them in shard order.
// The model's global record is only touched inside the workers.
bool RunSweep(const TMapOptions& o, std::vector<TPointResult>& results, std::string* error);
