// Dialog units: a template's positions scale with the dialog's font, a
// horizontal unit being a quarter of the font's average character width and a
// vertical unit an eighth of its height.
#pragma once

#include <pango/pango.h>

struct DialogUnits {
    int baseX;  // average character width in pixels
    int baseY;  // character height in pixels
};

struct PixelRect {
    int x;
    int y;
    int width;
    int height;
};

// Measures the font of `layout` (whose text this replaces).
DialogUnits MeasureDialogUnits(PangoLayout* layout);

PixelRect ToPixels(const DialogUnits& units, int x, int y, int width, int height);
