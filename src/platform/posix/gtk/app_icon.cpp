/*
 * Draws the application's icon with cairo at 48, 32 and 16 pixels and returns the pixbufs as a
 * list, largest first. Each size is drawn anew from the same shapes instead of being scaled from a
 * bitmap. The caller receives the list together with a reference to each pixbuf.
 */
#include "platform/posix/gtk/app_icon.h"

#include <cairo.h>
#include <gdk/gdk.h>

#include <cmath>
#include <initializer_list>

namespace {

// A green disc carrying a white upward arrow over a bar: "bring up to date".
void DrawIcon(cairo_t* cr, int size) {
    // Everything below is laid out on a 48-unit grid; at size 16 the scale is 1/3, so the disc's
    // radius of 22 becomes about 7.3 pixels.
    cairo_scale(cr, size / 48.0, size / 48.0);

    cairo_arc(cr, 24, 24, 22, 0, 2 * M_PI);
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 2, 0, 46);
    cairo_pattern_add_color_stop_rgb(fill, 0, 0.30, 0.78, 0.35);
    cairo_pattern_add_color_stop_rgb(fill, 1, 0.10, 0.52, 0.20);
    cairo_set_source(cr, fill);
    // Keeping the path lets the stroke below outline the same disc.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(fill);
    cairo_set_source_rgb(cr, 0.05, 0.35, 0.12);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);

    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, 24, 8);
    cairo_line_to(cr, 37, 22);
    cairo_line_to(cr, 29, 22);
    cairo_line_to(cr, 29, 32);
    cairo_line_to(cr, 19, 32);
    cairo_line_to(cr, 19, 22);
    cairo_line_to(cr, 11, 22);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_rectangle(cr, 14, 35, 20, 5);
    cairo_fill(cr);
}

GdkPixbuf* RenderIcon(int size) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    DrawIcon(cr, size);
    cairo_destroy(cr);
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(surface, 0, 0, size, size);
    cairo_surface_destroy(surface);
    return pixbuf;
}

}  // namespace

GList* CreateAppIconList() {
    GList* icons = nullptr;
    for (int size : {48, 32, 16}) {
        GdkPixbuf* pixbuf = RenderIcon(size);
        // A size that could not be rendered is left out, so the list may be shorter or null.
        if (pixbuf) icons = g_list_append(icons, pixbuf);
    }
    return icons;
}
