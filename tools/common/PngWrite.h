// Writing a bitmap as an 8-bit RGB PNG through libpng.
#pragma once

#include <string>

#include "ReplacingFile.h"

class TBitmap;

// Encodes bmp into the open file (its top byte of every pixel is dropped). The file is
// not committed; on failure *error says why.
bool WritePng(const TBitmap& bmp, TReplacingFile& file, std::string* error);

// Writes bmp to path as TReplacingFile does: a regular or new file through a temporary file
// renamed at the end (on any failure none is left and path is unchanged), a device or FIFO
// directly.
bool WritePngFile(const TBitmap& bmp, const std::string& path, std::string* error);
