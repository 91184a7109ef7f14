/*
 * Runs the upgrade dialog as a GTK 3 window behind a Win32-style message interface. RunModal
 * builds the widgets, delivers kWmInitDialog and then turns a main loop until EndDialog quits it.
 * Keys, the Exit button, close requests, termination signals and the worker's posts all pass
 * through Deliver as messages to one ViewEvents object. The widget pointers are set only between
 * CreateWindow and DestroyWindow, so the setters check them and touch no widget outside a run.
 */
#include "app/gtk/gtk_upgrade_view.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/gtk/app_icon.h"
#include "app/gtk/dialog_units.h"
#include "app/resource.h"
#include "platform/text_encoding.h"
#include "util/messages.h"

namespace {

// The template's layout in dialog units: the client area, then each item.
constexpr int kClientWidth = 251;
constexpr int kClientHeight = 43;
// In dialog units, measured from the client area's top left corner.
struct ItemPlace {
    int x, y, width, height;
};
// Ends at x 14 + 196 = 210, one unit left of Exit at 211.
constexpr ItemPlace kProgressPlace{14, 18, 196, 9};
// Ends at y 9 + 8 = 17, one unit above the bar's top at 18.
constexpr ItemPlace kStatusPlace{15, 9, 226, 8};
constexpr ItemPlace kExitPlace{211, 17, 32, 12};

// The widget name doubles as the CSS id in DialogCss, which confines the rules to this window
// although the provider covers the whole screen.
constexpr char kDialogName[] = "upgrade-dialog";

PixelRect Place(const DialogUnits& units, const ItemPlace& place) {
    return ToPixels(units, place.x, place.y, place.width, place.height);
}

// A size request is only a minimum: GTK gives an item more when its style demands more, so these
// sizes hold only with the rules of DialogCss.
void PutItem(GtkFixed* fixed, GtkWidget* item, const PixelRect& rect) {
    gtk_widget_set_size_request(item, rect.width, rect.height);
    gtk_fixed_put(fixed, item, rect.x, rect.y);
}

// The toolkit's default paddings and minimum heights exceed a dialog's
// controls; the items get the template's sizes instead, at its 9-point font.
std::string DialogCss(const PixelRect& progress) {
    // The sheet comes to about 250 characters; snprintf would silently cut one that outgrew the
    // buffer.
    char css[512];
    // The fill is two pixels lower than the trough but never below 1: a 15-pixel bar gets a fill
    // of 13, a 2-pixel bar a fill of 1.
    std::snprintf(css, sizeof css,
                  "#%s { font-size: 9pt; }\n"
                  "#%s button { min-height: 0; min-width: 0; padding: 0 4px; }\n"
                  "#%s progressbar trough { min-height: %dpx; }\n"
                  "#%s progressbar progress { min-height: %dpx; }\n",
                  kDialogName, kDialogName, kDialogName, progress.height, kDialogName,
                  std::max(progress.height - 2, 1));
    return css;
}

// The dialog units of the window's font family at the dialog's 9 points.
DialogUnits MeasureDialogFont(GtkWidget* window) {
    PangoFontDescription* font = nullptr;
    // The lookup hands over a copy of the font description, so it can be changed here and has to
    // be freed below.
    gtk_style_context_get(gtk_widget_get_style_context(window), GTK_STATE_FLAG_NORMAL, "font",
                          &font, nullptr);
    // Pango counts in 1/PANGO_SCALE of a point. The size is set by hand because the style sheet
    // that asks for 9pt is loaded only after this measurement, on which its own heights depend.
    pango_font_description_set_size(font, 9 * PANGO_SCALE);
    PangoLayout* probe = gtk_widget_create_pango_layout(window, nullptr);
    pango_layout_set_font_description(probe, font);
    const DialogUnits units = MeasureDialogUnits(probe);
    g_object_unref(probe);
    pango_font_description_free(font);
    return units;
}

// Message dialogs of GTK 3 show no icon of their own; the box gets the one
// its kind calls for, to the left of its text.
void AddMessageIcon(GtkMessageDialog* box, const char* iconName) {
    // The row is reached through the widget tree, not through an API of its own, so its type is
    // checked; if it is no box, the message goes without an icon.
    GtkWidget* row = gtk_widget_get_parent(gtk_message_dialog_get_message_area(box));
    if (!GTK_IS_BOX(row)) return;
    GtkWidget* icon = gtk_image_new_from_icon_name(iconName, GTK_ICON_SIZE_DIALOG);
    gtk_widget_set_valign(icon, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(row), icon, FALSE, FALSE, 0);
    // Packing puts the icon after the text already there; position 0 moves it in front.
    gtk_box_reorder_child(GTK_BOX(row), icon, 0);
    // gtk_dialog_run shows the box itself but not children added to it later.
    gtk_widget_show(icon);
}

}  // namespace

std::unique_ptr<UpgradeView> CreateUpgradeView() { return std::make_unique<GtkUpgradeView>(); }

GtkUpgradeView::~GtkUpgradeView() { DestroyWindow(); }

// Returns the result passed to EndDialog. `events` must outlive the call, as each message of the
// run goes to it.
int GtkUpgradeView::RunModal(ViewEvents& events) {
    // Installed on the first run and kept until the view is destroyed, so a signal after the run
    // is still caught; Deliver drops it, since m_events is null by then.
    if (!m_signals) {
        // Logout, shutdown and Ctrl+C end the dialog as the Windows session's end does.
        m_signals =
            std::make_unique<TerminationSignals>(&GtkUpgradeView::OnTerminationSignal, this);
    }
    m_events = &events;
    m_ended = false;
    m_result = 0;
    CreateWindow();
    // NotifyWindow has a target only once the queue exists, so this comes before kWmInitDialog,
    // whose handler can then pass the target on.
    m_notifications = std::make_unique<NotificationQueue>(
        [this](uint32_t id, intptr_t value) { Deliver(id, 0, value); });

    Deliver(kWmInitDialog, 0, 0);
    // An EndDialog during kWmInitDialog finds no loop to quit; without this test the loop would
    // start with the dialog already over.
    if (!m_ended) {
        gtk_widget_show_all(m_window);
        m_loop = g_main_loop_new(nullptr, FALSE);
        g_main_loop_run(m_loop);
        g_main_loop_unref(m_loop);
        m_loop = nullptr;
    }
    DestroyWindow();
    m_events = nullptr;
    return m_result;
}

// Hides the window and asks the loop to stop, but leaves the widgets to RunModal, so the handler
// that called this can go on using them.
void GtkUpgradeView::EndDialog(int result) {
    m_ended = true;
    m_result = result;
    if (m_window) {
        gtk_widget_hide(m_window);
        // Sends the hide request now, as the caller may keep the thread busy before any loop runs
        // again.
        gdk_display_flush(gtk_widget_get_display(m_window));
    }
    // With a message box open this only marks the outer loop, which ends once the box's nested
    // loop has returned.
    if (m_loop) g_main_loop_quit(m_loop);
}

NotifyTarget GtkUpgradeView::NotifyWindow() {
    return m_notifications ? m_notifications->Target() : nullptr;
}

// Builds the window without showing it, so kWmInitDialog can fill in texts first. The units are
// measured before the style sheet and the places, which are computed from them.
void GtkUpgradeView::CreateWindow() {
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(m_window);
    gtk_widget_set_name(m_window, kDialogName);
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_keep_above(window, TRUE);
    gtk_window_set_deletable(window, FALSE);
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_skip_taskbar_hint(window, FALSE);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);

    GtkWidget* fixed = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(m_window), fixed);
    m_status = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(m_status), 0);
    // An ellipsized label with a width limit of one character asks for little room, so a long text
    // ends in dots instead of widening the item beyond its place.
    gtk_label_set_ellipsize(GTK_LABEL(m_status), PANGO_ELLIPSIZE_END);
    gtk_label_set_max_width_chars(GTK_LABEL(m_status), 1);
    m_progress = gtk_progress_bar_new();
    m_exit = gtk_button_new_with_label(Cp936ToUtf8(msg::kExitButton).c_str());
    // Not focusable: Enter must never press it.
    gtk_widget_set_can_focus(m_exit, FALSE);

    const DialogUnits units = MeasureDialogFont(m_window);
    const PixelRect progress = Place(units, kProgressPlace);
    m_css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(m_css, DialogCss(progress).c_str(), -1, nullptr);
    // Application priority ranks above the theme. The registration is for the screen, not the
    // window, so DestroyWindow has to undo it.
    gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(m_window),
                                              GTK_STYLE_PROVIDER(m_css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    PutItem(GTK_FIXED(fixed), m_status, Place(units, kStatusPlace));
    PutItem(GTK_FIXED(fixed), m_progress, progress);
    PutItem(GTK_FIXED(fixed), m_exit, Place(units, kExitPlace));
    // The items alone reach only to 211 + 32 = 243 and 17 + 12 = 29; this request adds the
    // template's margin up to 251 by 43.
    const PixelRect client = ToPixels(units, 0, 0, kClientWidth, kClientHeight);
    gtk_widget_set_size_request(fixed, client.width, client.height);

    // On the window, this handler sees a key before GTK passes it to the focused widget.
    g_signal_connect(m_window, "key-press-event", G_CALLBACK(&GtkUpgradeView::OnKeyPress), this);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(&GtkUpgradeView::OnDeleteEvent), this);
    g_signal_connect(m_exit, "clicked", G_CALLBACK(&GtkUpgradeView::OnExitClicked), this);
    // The GdkWindow that OnRealize changes does not exist before the widget is realized.
    g_signal_connect_after(m_window, "realize", G_CALLBACK(&GtkUpgradeView::OnRealize), this);
}

// Called by RunModal and again by the destructor; the null m_window ends the second call early.
void GtkUpgradeView::DestroyWindow() {
    // No post may reach a handler once the widgets are going.
    m_notifications.reset();
    if (!m_window) return;
    gtk_style_context_remove_provider_for_screen(gtk_widget_get_screen(m_window),
                                                 GTK_STYLE_PROVIDER(m_css));
    // The screen's reference went with the removal; this drops the one from gtk_css_provider_new.
    g_object_unref(m_css);
    m_css = nullptr;
    // Fetched while the window exists, because the flush that sends out its destruction comes
    // afterwards.
    GdkDisplay* display = gtk_widget_get_display(m_window);
    gtk_widget_destroy(m_window);
    gdk_display_flush(display);
    // The items were destroyed along with the window that contains them.
    m_window = m_status = m_progress = m_exit = nullptr;
}

// Messages outside a run are dropped, as m_events is set only while RunModal runs.
void GtkUpgradeView::Deliver(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (m_events) m_events->WindowProc(message, wParam, lParam);
}

// Enter and Escape become OK and Cancel commands, as in a Win32 dialog. TRUE stops GTK from
// handling the key further; FALSE lets every other key take its usual way.
gboolean GtkUpgradeView::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
    auto* view = static_cast<GtkUpgradeView*>(self);
    switch (event->keyval) {
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
            view->Deliver(kWmCommand, kIdOk, 0);
            return TRUE;
        case GDK_KEY_Escape:
            view->Deliver(kWmCommand, kIdCancel, 0);
            return TRUE;
        default:
            return FALSE;
    }
}

// A close request that a window manager still sends counts as Cancel, just like Escape.
gboolean GtkUpgradeView::OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<GtkUpgradeView*>(self)->Deliver(kWmCommand, kIdCancel, 0);
    // The window is never destroyed on request: the dialog decides.
    return TRUE;
}

void GtkUpgradeView::OnExitClicked(GtkButton*, gpointer self) {
    static_cast<GtkUpgradeView*>(self)->Deliver(kWmCommand, IDC_UPGRADE_EXIT, 0);
}

// Runs from the main loop, not in signal context, so it may call GTK and walk m_openBoxes.
gboolean GtkUpgradeView::OnTerminationSignal(gpointer self) {
    auto* view = static_cast<GtkUpgradeView*>(self);
    // Open boxes are answered as closed; they return once this handler has.
    for (GtkDialog* box : view->m_openBoxes) gtk_dialog_response(box, GTK_RESPONSE_DELETE_EVENT);
    // Delivered while the MessageBox calls of any open boxes are still on the stack; a question
    // among them will then return kNo.
    view->Deliver(kWmEndSession, 0, 0);
    // Keeps the source installed, so a second signal is caught as well.
    return G_SOURCE_CONTINUE;
}

void GtkUpgradeView::OnRealize(GtkWidget* widget, gpointer) {
    // Only moving: no close, minimise, maximise or resize, and a frame with a
    // title and no buttons, for the window managers that heed these hints.
    GdkWindow* window = gtk_widget_get_window(widget);
    // Without GDK_FUNC_ALL the mask lists what is allowed; with it, the mask would list what is
    // taken away.
    gdk_window_set_functions(window, GDK_FUNC_MOVE);
    gdk_window_set_decorations(window,
                               static_cast<GdkWMDecoration>(GDK_DECOR_BORDER | GDK_DECOR_TITLE));
}

// Null for an unknown id and outside a run, so callers test the result.
GtkWidget* GtkUpgradeView::Item(int itemId) const {
    switch (itemId) {
        case IDC_UPGRADE_PROGRESS:
            return m_progress;
        case IDC_UPGRADE_STATUS:
            return m_status;
        case IDC_UPGRADE_EXIT:
            return m_exit;
        default:
            return nullptr;
    }
}

void GtkUpgradeView::SetIcon(int iconId, bool) {
    if (!m_window || iconId != IDI_UPGRADE_ICON) return;
    GList* icons = CreateAppIconList();
    gtk_window_set_icon_list(GTK_WINDOW(m_window), icons);
    // The window holds its own references to the icons, so the list and its references are
    // released here.
    g_list_free_full(icons, g_object_unref);
}

void GtkUpgradeView::SetCaption(const char* text) {
    if (m_window) gtk_window_set_title(GTK_WINDOW(m_window), Cp936ToUtf8(text).c_str());
}

void GtkUpgradeView::SetItemText(int itemId, const char* text) {
    GtkWidget* item = Item(itemId);
    // Only the status line is a label; a text for the bar or the button is ignored.
    if (item && GTK_IS_LABEL(item)) gtk_label_set_text(GTK_LABEL(item), Cp936ToUtf8(text).c_str());
}

void GtkUpgradeView::EnableItem(int itemId, bool enable) {
    GtkWidget* item = Item(itemId);
    if (item) gtk_widget_set_sensitive(item, enable);
}

// Range and position are kept in fields, so either may be set first, and a new range redraws the
// old position against the new bounds.
void GtkUpgradeView::SetProgressRange(int itemId, int low, int high) {
    if (itemId != IDC_UPGRADE_PROGRESS) return;
    m_low = low;
    m_high = high;
    ShowProgress();
}

void GtkUpgradeView::SetProgressPos(int itemId, int position) {
    if (itemId != IDC_UPGRADE_PROGRESS) return;
    m_position = position;
    ShowProgress();
}

void GtkUpgradeView::ShowProgress() {
    if (!m_progress) return;
    double fraction = 0;
    // With a range of 0 to 200, position 50 gives 0.25 and position 250 is clamped to give 1. An
    // empty or reversed range shows an empty bar, since it would divide by zero or break
    // std::clamp, which needs low <= high.
    if (m_high > m_low) {
        const int clamped = std::clamp(m_position, m_low, m_high);
        fraction = static_cast<double>(clamped - m_low) / (m_high - m_low);
    }
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(m_progress), fraction);
}

// Blocks its caller in a nested main loop that keeps dispatching, so posts and termination signals
// still arrive while the box is open.
MessageBoxAnswer GtkUpgradeView::MessageBox(const char* text, const char* caption,
                                            MessageBoxKind kind) {
    const bool question = kind == MessageBoxKind::kQuestionYesNo;
    // The text is passed through "%s", so a percent sign in it is not read as a format.
    GtkWidget* box = gtk_message_dialog_new(
        m_window ? GTK_WINDOW(m_window) : nullptr,
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        question ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_ERROR,
        question ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s", Cp936ToUtf8(text).c_str());
    AddMessageIcon(GTK_MESSAGE_DIALOG(box), question ? "dialog-question" : "dialog-error");
    GtkWindow* boxWindow = GTK_WINDOW(box);
    gtk_window_set_title(boxWindow, Cp936ToUtf8(caption).c_str());
    // Over the always-on-top dialog, or alone on the screen before it is shown.
    gtk_window_set_keep_above(boxWindow, TRUE);
    gtk_window_set_position(boxWindow, m_window && gtk_widget_get_visible(m_window)
                                           ? GTK_WIN_POS_CENTER_ON_PARENT
                                           : GTK_WIN_POS_CENTER);
    m_openBoxes.push_back(GTK_DIALOG(box));
    const int response = gtk_dialog_run(GTK_DIALOG(box));
    // A box opened from within this one's loop returns first, so the last entry is this box again.
    m_openBoxes.pop_back();
    gtk_widget_destroy(box);
    if (!question) return MessageBoxAnswer::kOk;
    // Anything but Yes counts as No, including a closed box and a termination signal.
    return response == GTK_RESPONSE_YES ? MessageBoxAnswer::kYes : MessageBoxAnswer::kNo;
}
