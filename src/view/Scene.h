// The machine view: the composition of one frame in its fixed layer order, and the
// bitmaps it is composed in.
#pragma once

#include <cstdint>

#include "view/SceneBuffer.h"

// Creates sceneBuffer, streamBitmap and the pump housing, and paints the housing.
void CreateViewBitmaps();
// Composes the whole view into sceneBuffer, presents it on machineView, draws the valve
// highlight over it and refreshes the speedometer.
void DrawScene();
// The next DrawScene composes and presents the whole view, not only what can have changed
// (for code that wrote into sceneBuffer or the paint box behind its back).
void ComposeWholeSceneNext();
void DrawBackground();
// Paint handler of machineView: the last composed frame, without the hover highlight.
void MachineViewPaint();
// Frees sceneBuffer, streamBitmap and the pump housing.
void FreeViewBitmaps();
