/*
 * Converts dialog units to pixels from the font of a Pango layout: a horizontal unit is a quarter
 * of baseX, a vertical one an eighth of baseY. Measuring replaces the layout's text.
 */
#include "app/gtk/dialog_units.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Adding half the divisor rounds to nearest: 5 units at base 6 over 4 give 32 / 4 = 8.
int Scale(int units, int base, int divisor) { return (units * base + divisor / 2) / divisor; }

}  // namespace

DialogUnits MeasureDialogUnits(PangoLayout* layout) {
    pango_layout_set_text(layout, kAlphabet, -1);
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    // The average over both cases, rounded as the window system rounds it.
    return DialogUnits{(width / 26 + 1) / 2, height};
}

PixelRect ToPixels(const DialogUnits& units, int x, int y, int width, int height) {
    return PixelRect{Scale(x, units.baseX, 4), Scale(y, units.baseY, 8),
                     Scale(width, units.baseX, 4), Scale(height, units.baseY, 8)};
}
