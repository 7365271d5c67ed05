// Vector figures, SVG and PDF, drawn by cairo. The library is loaded only when a vector
// figure is asked for, so the tool links no graphics stack of its own and runs where cairo
// is missing as long as no vector figure is wanted.
#pragma once

#include <functional>
#include <string>

#include "io/ReplacingFile.h"

class TPainter;

enum class TVectorFormat { svg, pdf };

// Loads cairo (libcairo.so.2) once; false, with *error saying what is missing and which
// Debian package holds it, when it cannot be loaded or lacks a function used here.
bool LoadCairo(std::string* error);

// Draws width x height points of paint's figure as format into the open file, whole or not
// at all (the file is not committed here). On failure *error says why.
bool WriteVectorFigure(TVectorFormat format, int width, int height, const std::function<void(TPainter&)>& paint,
                       TReplacingFile& file, std::string* error);
