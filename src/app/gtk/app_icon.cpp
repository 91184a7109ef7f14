/*
 * Decodes the compiled-in PNG pictures into a list of pixbufs, largest first. A picture that fails
 * to decode is left out, so the list can be shorter or null.
 */
#include "app/gtk/app_icon.h"

#include <cstddef>

namespace {

#include "app/gtk/app_icon_images.inc"

GdkPixbuf* LoadPng(const unsigned char* data, size_t size) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) return nullptr;
    GdkPixbuf* pixbuf = nullptr;
    if (gdk_pixbuf_loader_write(loader, data, size, nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
        pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        // The loader owns its pixbuf, so without this reference the unref below would free the
        // picture being returned.
        if (pixbuf) g_object_ref(pixbuf);
    } else {
        // A loader has to be closed before its last reference goes, even after a failed write.
        gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
    return pixbuf;
}

}  // namespace

GList* CreateAppIconList() {
    GList* icons = nullptr;
    const struct {
        const unsigned char* data;
        size_t size;
    } images[] = {{kAppIcon48, sizeof kAppIcon48},
                  {kAppIcon32, sizeof kAppIcon32},
                  {kAppIcon16, sizeof kAppIcon16}};
    for (const auto& image : images) {
        GdkPixbuf* pixbuf = LoadPng(image.data, image.size);
        if (pixbuf) icons = g_list_append(icons, pixbuf);
    }
    return icons;
}
