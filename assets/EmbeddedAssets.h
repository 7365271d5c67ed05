// The pictures of the program, built into it from the BMP files in this folder.
#pragma once

#include <cstddef>
#include <string_view>

struct TEmbeddedAsset {
  const char* name;  // file name without ".bmp", e.g. "bucket", "turnleft"
  const unsigned char* data;
  size_t size;
};

// The asset of that name, or null.
const TEmbeddedAsset* FindEmbeddedAsset(std::string_view name);
// Every asset, for tests.
const TEmbeddedAsset* EmbeddedAssets(size_t* count);
