// The application icon: the pictures scripts/make-icons.py makes from
// res/upgrade_icon.png, compiled in, so no image file ships with the program.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

// The icon at 48, 32 and 16 pixels; the caller frees the list with
// g_list_free_full(list, g_object_unref).
GList* CreateAppIconList();
