// The GTK window of the upgrade dialog, in this process, on an Xvfb of the
// test's own: what it shows, what it tells the window manager, what it does
// with keys and close requests, and that notifications keep arriving, in
// order, while a message box is open.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/gtk/gtk_upgrade_view.h"
#include "app/resource.h"
#include "download/notifications.h"
#include "platform/notify.h"
#include "util/messages.h"
#include "x_session.h"

namespace {

// The first test hands these bytes to SetCaption and reads the title back as UTF-8, so the view
// has to convert between the two encodings.
constexpr char kTitle[] = "\xc9\xfd\xbc\xb6\xb2\xe2\xca\xd4";  // 升级测试 in code page 936
constexpr int kWatchdogMs = 20000;
// Posts a worker sends while the Exit question is open.
constexpr int kQuestionPosts = 300;

// Runs around the whole test program. The server has to be up before gtk_init_check, since GTK
// connects to a display while it initialises; a failed start stops the set-up at the first
// assertion, with the server's own error text.
class XEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        std::string error;
        m_server = XvfbServer::Start(&error);
        ASSERT_TRUE(m_server) << error;
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    }
    // GTK keeps its connection to the end of the process, which follows at once.
    void TearDown() override { m_server.reset(); }

  private:
    std::unique_ptr<XvfbServer> m_server;
};

// Registered during static initialisation, before main runs the tests; the constant exists so that
// the call happens. GoogleTest owns the environment from then on, so nothing here may delete it.
[[maybe_unused]] ::testing::Environment* const kXEnvironment =
    ::testing::AddGlobalTestEnvironment(new XEnvironment);

// Stands for the dialog: records what the view delivers and lets each test react.
class TestEvents : public ViewEvents {
  public:
    std::function<void()> onInit;
    std::function<void(int id)> onCommand;
    std::function<void(uint32_t id, intptr_t value)> onNotification;
    std::vector<int> commands;
    std::vector<std::pair<uint32_t, intptr_t>> notifications;

    // Stores a command or notification before calling its hook. A hook may open a message box
    // whose loop delivers further messages into this same function, and storing first keeps the
    // vectors in order of arrival. A message that is neither initialisation nor a command counts
    // as a notification: its number is the id, lParam the value.
    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        if (message == kWmInitDialog) {
            if (onInit) onInit();
        } else if (message == kWmCommand) {
            commands.push_back(static_cast<int>(wParam));
            if (onCommand) onCommand(static_cast<int>(wParam));
        } else {
            notifications.emplace_back(message, lParam);
            if (onNotification) onNotification(message, lParam);
        }
        return 0;
    }
};

// Calls `step` every `intervalMs` on the main loop until it returns true.
void Every(int intervalMs, std::function<bool()> step) {
    // The timer outlives this call, so the step is moved to the heap and GLib's destroy callback
    // deletes it when the source goes. Whatever a step captures by reference must live until the
    // step returns true or the loop no longer runs. The first call comes after one interval, not
    // at once.
    auto* owned = new std::function<bool()>(std::move(step));
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, intervalMs,
        [](gpointer data) -> gboolean {
            return (*static_cast<std::function<bool()>*>(data))() ? G_SOURCE_REMOVE
                                                                  : G_SOURCE_CONTINUE;
        },
        owned, [](gpointer data) { delete static_cast<std::function<bool()>*>(data); });
}

// Lets the main loop draw what was just shown, for a screenshot.
void Settle() {
    // Monotonic time is in microseconds, so this is 0.3 seconds. Other timers run meanwhile, but
    // GLib does not dispatch a source again inside its own callback, so a step started by Every
    // can call this without being re-entered.
    const gint64 end = g_get_monotonic_time() + 300 * 1000;
    while (g_get_monotonic_time() < end) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_usleep(10 * 1000);
    }
}

// Finds a box through GTK's list of toplevels, as MessageBox returns an answer and not a widget.
// An unmapped box does not count, so null means none is on screen yet; with several mapped, the
// last in the list wins. The result is borrowed: g_list_free releases the list, not the windows.
GtkMessageDialog* OpenMessageBox() {
    GtkMessageDialog* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_mapped(GTK_WIDGET(item->data))) {
            found = GTK_MESSAGE_DIALOG(item->data);
        }
    }
    g_list_free(windows);
    return found;
}

std::string BoxText(GtkMessageDialog* box) {
    gchar* text = nullptr;
    // GObject hands out a copy of the string, which the caller has to free.
    g_object_get(box, "text", &text, nullptr);
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

GtkMessageType BoxType(GtkMessageDialog* box) {
    GtkMessageType type = GTK_MESSAGE_OTHER;
    g_object_get(box, "message-type", &type, nullptr);
    return type;
}

// Ends a test that hangs: closes every box and ends the dialog.
class Watchdog {
  public:
    explicit Watchdog(GtkUpgradeView& view) {
        // The timer holds a bare pointer to the view, so the view must outlive this object. The
        // tests declare the watchdog after the view; it is then destroyed first and takes the
        // timer with it.
        m_source = g_timeout_add(
            kWatchdogMs,
            [](gpointer data) -> gboolean {
                ADD_FAILURE() << "the window test did not finish in time";
                while (GtkMessageDialog* box = OpenMessageBox()) {
                    gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_DELETE_EVENT);
                }
                static_cast<GtkUpgradeView*>(data)->EndDialog(-1);
                // Keeps the source alive, so that the destructor still has a valid id to remove.
                return G_SOURCE_CONTINUE;
            },
            &view);
    }
    ~Watchdog() { g_source_remove(m_source); }

  private:
    guint m_source;
};

// The atoms of a property of the window's X window.
std::vector<std::string> AtomProperty(GtkWindow* window, const char* name) {
    GdkAtom type;
    gint format = 0;
    gint length = 0;
    guchar* data = nullptr;
    std::vector<std::string> atoms;
    if (gdk_property_get(gtk_widget_get_window(GTK_WIDGET(window)), gdk_atom_intern(name, FALSE),
                         gdk_atom_intern("ATOM", FALSE), 0, 64, FALSE, &type, &format, &length,
                         &data)) {
        // For a property of type ATOM, GDK translates the X atoms into GdkAtom values and gives
        // the length in bytes: three atoms on a 64-bit machine make 24, and 24 / 8 is three turns
        // of the loop.
        auto* values = reinterpret_cast<GdkAtom*>(data);
        for (size_t i = 0; i < length / sizeof(GdkAtom); ++i) {
            gchar* atomName = gdk_atom_name(values[i]);
            atoms.emplace_back(atomName);
            g_free(atomName);
        }
        g_free(data);
    }
    return atoms;
}

// The functions word of the window's Motif hints (flags, functions, decorations, ...).
long MotifFunctions(GtkWindow* window) {
    GdkAtom hints = gdk_atom_intern("_MOTIF_WM_HINTS", FALSE);
    GdkAtom type;
    gint format = 0;
    gint length = 0;
    guchar* data = nullptr;
    long functions = -1;
    if (gdk_property_get(gtk_widget_get_window(GTK_WIDGET(window)), hints, hints, 0, 5, FALSE,
                         &type, &format, &length, &data)) {
        // Items of a 32-bit property arrive as C longs, so two words take 16 bytes where a long
        // has 8. Bit 0 of the flags says that the functions word is meant; without it the result
        // stays -1, which differs from the mask the test expects.
        const auto* values = reinterpret_cast<const long*>(data);
        if (length >= static_cast<gint>(2 * sizeof(long)) && (values[0] & 1)) functions = values[1];
        g_free(data);
    }
    return functions;
}

GtkAllocation AllocationOf(GtkWidget* widget) {
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    return allocation;
}

std::string ArtifactPath(const std::string& name) {
    return std::string(UPGRADE_E2E_ARTIFACTS) + "/" + name;
}

TEST(GtkUpgradeView, ShowsTheTemplateTextsAndHints) {
    GtkUpgradeView view;
    Watchdog watchdog(view);
    TestEvents events;
    events.onInit = [&view] {
        view.SetIcon(IDI_UPGRADE_ICON, true);
        view.SetIcon(IDI_UPGRADE_ICON, false);
        view.SetCaption(kTitle);
        view.SetItemText(IDC_UPGRADE_STATUS, msg::kInstalling);
        view.SetProgressRange(IDC_UPGRADE_PROGRESS, 0, 100);
        // In the range 0 to 100, position 37 is the fraction 0.37 checked below.
        view.SetProgressPos(IDC_UPGRADE_PROGRESS, 37);
    };
    // Queued before RunModal, which blocks until the dialog ends. The step runs inside that loop
    // and tries again after 20 ms as long as the window is not mapped.
    Every(20, [&view] {
        GtkWindow* window = view.Window();
        if (!window || !gtk_widget_get_mapped(GTK_WIDGET(window))) return false;
        // Waits until the X server has handled what GTK sent so far, so that the window's state is
        // read after those requests took effect.
        gdk_display_sync(gdk_display_get_default());
        GtkWidget* status = view.Item(IDC_UPGRADE_STATUS);
        GtkWidget* progress = view.Item(IDC_UPGRADE_PROGRESS);
        GtkWidget* exitButton = view.Item(IDC_UPGRADE_EXIT);
        GtkProgressBar* bar = GTK_PROGRESS_BAR(progress);

        EXPECT_STREQ(gtk_window_get_title(window), "升级测试");
        EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(status)), "正在更新版本");
        EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(exitButton)), "退出");
        EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(bar), 0.37);
        EXPECT_TRUE(gtk_widget_get_sensitive(exitButton));
        // The three sizes of the generated icon, decoded.
        GList* icons = gtk_window_get_icon_list(window);
        std::vector<int> sizes;
        for (GList* icon = icons; icon; icon = icon->next) {
            GdkPixbuf* pixbuf = GDK_PIXBUF(icon->data);
            EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf));
            sizes.push_back(gdk_pixbuf_get_width(pixbuf));
        }
        g_list_free(icons);
        // The two SetIcon calls, large and small, must leave one list of three square icons in
        // this order, not a single size or a doubled list.
        EXPECT_EQ(sizes, (std::vector<int>{48, 32, 16}));
        Settle();
        EXPECT_TRUE(SaveScreenshot(ArtifactPath("view-running.png")));

        // The bar clamps to its range.
        view.SetProgressPos(IDC_UPGRADE_PROGRESS, 150);
        EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(bar), 1.0);
        view.SetProgressPos(IDC_UPGRADE_PROGRESS, -5);
        EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(bar), 0.0);
        view.EnableItem(IDC_UPGRADE_EXIT, false);
        EXPECT_FALSE(gtk_widget_get_sensitive(exitButton));
        view.EnableItem(IDC_UPGRADE_EXIT, true);
        EXPECT_TRUE(gtk_widget_get_sensitive(exitButton));

        // Status line above the bar, Exit to the bar's right, all inside the window.
        const GtkAllocation s = AllocationOf(status);
        const GtkAllocation p = AllocationOf(progress);
        const GtkAllocation e = AllocationOf(exitButton);
        const GtkAllocation w = AllocationOf(GTK_WIDGET(window));
        // Two pixels of overlap between the status line and the bar are tolerated.
        EXPECT_LE(s.y + s.height, p.y + 2);
        EXPECT_GE(e.x, p.x + p.width);
        // Together with the next check this means that the vertical spans of Exit and the bar
        // overlap: they share a row, without having to be of equal height or exactly aligned.
        EXPECT_LT(e.y, p.y + p.height);
        EXPECT_GT(e.y + e.height, p.y);
        EXPECT_LE(s.x + s.width, w.width);
        EXPECT_LE(e.x + e.width, w.width);
        EXPECT_LE(e.y + e.height, w.height);
        EXPECT_GT(w.width, 4 * w.height);

        // What the window manager is told: on top, a fixed-size dialog that
        // can only be moved, shown in the taskbar, centred.
        EXPECT_FALSE(gtk_window_get_deletable(window));
        EXPECT_FALSE(gtk_window_get_resizable(window));
        EXPECT_FALSE(gtk_window_get_skip_taskbar_hint(window));
        EXPECT_EQ(gtk_window_get_type_hint(window), GDK_WINDOW_TYPE_HINT_DIALOG);
        const std::vector<std::string> state = AtomProperty(window, "_NET_WM_STATE");
        EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_ABOVE"), state.end());
        EXPECT_EQ(std::find(state.begin(), state.end(), "_NET_WM_STATE_SKIP_TASKBAR"), state.end());
        constexpr long kMwmFunctionMove = 1L << 2;
        // Compares the whole mask, which is 4, instead of testing one bit: a resize, minimise,
        // maximise or close bit beside the move bit fails the test.
        EXPECT_EQ(MotifFunctions(window), kMwmFunctionMove);
        int x = 0;
        int y = 0;
        gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window)), &x, &y);
        // The screen is taken to be 1024 by 768, its centre 512, 384. A window 400 wide has to
        // start at x 312, give or take the 2 pixels that rounding may cost.
        EXPECT_NEAR(x + w.width / 2, 1024 / 2, 2);
        EXPECT_NEAR(y + w.height / 2, 768 / 2, 2);

        // The watchdog ends the dialog with -1, so a 5 from RunModal shows that this step got to
        // its end.
        view.EndDialog(5);
        return true;
    });

    EXPECT_EQ(view.RunModal(events), 5);
    EXPECT_EQ(view.Window(), nullptr);
}

void SendKey(GtkWindow* window, guint keyval) {
    // Hands a made-up key press straight to GTK, without the X server, so neither a window manager
    // nor the input focus matters. The event owns its window and gdk_event_free drops that
    // reference, hence the g_object_ref.
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window))));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    // GTK expects an input event to carry a device, which gdk_event_new does not fill in.
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
    gdk_event_free(event);
}

// Enter, Escape and close requests reach the dialog as commands and close
// nothing by themselves; a space does not press Exit; a click on Exit does.
TEST(GtkUpgradeView, KeysAndCloseRequestsAreCommandsOnly) {
    GtkUpgradeView view;
    Watchdog watchdog(view);
    TestEvents events;
    events.onCommand = [&view](int id) {
        if (id == IDC_UPGRADE_EXIT) view.EndDialog(7);
    };
    bool stillShown = false;
    Every(20, [&] {
        GtkWindow* window = view.Window();
        if (!window || !gtk_widget_get_mapped(GTK_WIDGET(window))) return false;
        for (guint key : {GDK_KEY_Return, GDK_KEY_KP_Enter, GDK_KEY_Escape, GDK_KEY_space}) {
            SendKey(window, key);
        }
        gtk_window_close(window);
        // gtk_window_close only queues its close request for the main loop, so the loop is drained
        // here; otherwise the click on Exit would come before it.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        // Read before the click, which ends the dialog, and checked after RunModal has returned.
        stillShown = gtk_widget_get_visible(GTK_WIDGET(window)) && view.Window() == window;
        gtk_button_clicked(GTK_BUTTON(view.Item(IDC_UPGRADE_EXIT)));
        return true;
    });

    EXPECT_EQ(view.RunModal(events), 7);
    EXPECT_TRUE(stillShown);
    // Return and keypad Enter give the two kIdOk, Escape the first kIdCancel, the close request
    // the second. The space adds nothing, so the one Exit command comes from the click.
    EXPECT_EQ(events.commands,
              (std::vector<int>{kIdOk, kIdOk, kIdCancel, kIdCancel, IDC_UPGRADE_EXIT}));
}

// Posts `count` progress notifications from another thread, values 0..count-1.
std::thread PostProgressFromWorker(NotifyTarget target, int count) {
    // Captures by value, because the thread runs on after this function has returned.
    return std::thread([target, count] {
        const uint32_t id = RegisterNotification(kMsgProcess);
        for (int i = 0; i < count; ++i) EXPECT_TRUE(PostNotification(target, id, i));
    });
}

// Serves as a polling condition and as the final check. The size must match exactly, so it is
// false while posts are outstanding and also after one too many. A wrong order never turns true
// later; the polling test then ends through the watchdog.
bool AllProgressInOrder(const TestEvents& events, int count) {
    if (events.notifications.size() != static_cast<size_t>(count)) return false;
    for (int i = 0; i < count; ++i) {
        if (events.notifications[i] !=
            std::make_pair(RegisterNotification(kMsgProcess), static_cast<intptr_t>(i))) {
            return false;
        }
    }
    return true;
}

// The Exit question is open while the worker keeps posting: every post is
// handled, in order, before the user answers.
TEST(GtkUpgradeView, QuestionBoxKeepsNotificationsFlowing) {
    GtkUpgradeView view;
    Watchdog watchdog(view);
    TestEvents events;
    // Starts with a value other than the expected kYes, so that the answer must come from the box.
    MessageBoxAnswer answer = MessageBoxAnswer::kOk;
    events.onCommand = [&](int id) {
        if (id != IDC_UPGRADE_EXIT) return;
        answer =
            view.MessageBox(msg::kConfirmExit, msg::kCaptionNotice, MessageBoxKind::kQuestionYesNo);
        view.EndDialog(0);
    };
    std::thread worker;
    Every(20, [&] {
        GtkWindow* window = view.Window();
        if (!window || !gtk_widget_get_mapped(GTK_WIDGET(window))) return false;
        // Queued before the click below, because the click may not return until the question is
        // answered. This timer then runs in the box's loop, while the outer step is still on the
        // stack.
        Every(20, [&] {
            GtkMessageDialog* box = OpenMessageBox();
            if (!box) return false;
            EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(box)), "提示");
            EXPECT_EQ(BoxText(box), "升级未完成,是否确认退出?");
            EXPECT_EQ(BoxType(box), GTK_MESSAGE_QUESTION);
            EXPECT_NE(gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_YES),
                      nullptr);
            EXPECT_NE(gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_NO),
                      nullptr);
            EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(box)));
            EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(box)), view.Window());
            // Started once the box is found, so that the whole run of posts falls into the time it
            // is open.
            worker = PostProgressFromWorker(view.NotifyWindow(), kQuestionPosts);
            // The answer is given only after the last of the 300 posts was recorded; if the box
            // held them back, this would never respond. The box is captured by value because the
            // enclosing step returns before this one runs.
            Every(10, [&events, box] {
                if (!AllProgressInOrder(events, kQuestionPosts)) return false;
                Settle();
                EXPECT_TRUE(SaveScreenshot(ArtifactPath("view-question.png")));
                gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_YES);
                return true;
            });
            return true;
        });
        gtk_button_clicked(GTK_BUTTON(view.Item(IDC_UPGRADE_EXIT)));
        return true;
    });

    EXPECT_EQ(view.RunModal(events), 0);
    // If the watchdog ended the dialog before a box was seen, no thread was started and join would
    // throw. A started one must be joined, as destroying a joinable std::thread terminates the
    // program.
    if (worker.joinable()) worker.join();
    EXPECT_EQ(answer, MessageBoxAnswer::kYes);
    EXPECT_TRUE(AllProgressInOrder(events, kQuestionPosts));
}

// A box opened by a notification's own handler (the failure box): the posts
// behind that notification are still handled, in order, while it is open.
TEST(GtkUpgradeView, BoxOpenedByANotificationLetsLaterPostsThrough) {
    constexpr int kPosts = 50;
    GtkUpgradeView view;
    Watchdog watchdog(view);
    TestEvents events;
    std::vector<intptr_t> handledUnderBox;
    bool boxOpen = false;
    events.onNotification = [&](uint32_t id, intptr_t value) {
        // Tested before the flag is set below, so the finish notification itself is not recorded.
        // The later posts enter this handler again from inside MessageBox, find the flag set, are
        // recorded and return at the id check.
        if (boxOpen) handledUnderBox.push_back(value);
        if (id != RegisterNotification(kMsgFinish)) return;
        boxOpen = true;
        EXPECT_EQ(
            view.MessageBox(msg::kUpgradeFailed, msg::kCaptionError, MessageBoxKind::kErrorOk),
            MessageBoxAnswer::kOk);
        boxOpen = false;
        view.EndDialog(3);
    };
    std::thread worker;
    Every(20, [&] {
        GtkWindow* window = view.Window();
        if (!window || !gtk_widget_get_mapped(GTK_WIDGET(window))) return false;
        NotifyTarget target = view.NotifyWindow();
        // One thread sends the finish first and the progress values after it, so the order of
        // arrival is known and the 50 values are queued behind the notification that opens the
        // box.
        worker = std::thread([target] {
            EXPECT_TRUE(PostNotification(target, RegisterNotification(kMsgFinish), 0));
            for (int i = 1; i <= kPosts; ++i) {
                EXPECT_TRUE(PostNotification(target, RegisterNotification(kMsgProcess), i));
            }
        });
        Every(10, [&] {
            GtkMessageDialog* box = OpenMessageBox();
            // Leaves the box open until 50 values were handled; without that, a post that waited
            // for the box to close could go unnoticed.
            if (!box || handledUnderBox.size() < static_cast<size_t>(kPosts)) return false;
            EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(box)), "错误");
            EXPECT_EQ(BoxText(box), "自动升级失败,请到官网手动下载升级包!");
            EXPECT_EQ(BoxType(box), GTK_MESSAGE_ERROR);
            Settle();
            EXPECT_TRUE(SaveScreenshot(ArtifactPath("view-failure-box.png")));
            gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
            return true;
        });
        return true;
    });

    EXPECT_EQ(view.RunModal(events), 3);
    if (worker.joinable()) worker.join();
    std::vector<intptr_t> expected;
    // The values 1 to 50; the 0 of the finish notification must be absent.
    for (int i = 1; i <= kPosts; ++i) expected.push_back(i);
    EXPECT_EQ(handledUnderBox, expected);
}

// A box during initialisation stands alone on the screen: the dialog's window
// is never shown when initialisation ends the dialog, and its notification
// target is gone afterwards.
TEST(GtkUpgradeView, BoxDuringInitialisationComesBeforeTheWindow) {
    GtkUpgradeView view;
    Watchdog watchdog(view);
    TestEvents events;
    NotifyTarget target = nullptr;
    bool windowEverShown = false;
    events.onInit = [&] {
        // Kept for after the dialog's end, when NotifyWindow no longer gives it.
        target = view.NotifyWindow();
        view.SetCaption("");
        view.MessageBox(msg::kIniReadFailed, msg::kCaptionError, MessageBoxKind::kErrorOk);
        view.EndDialog(0);
    };
    Every(20, [&] {
        // Looked at before the search for the box, so the round that finds the box still counts.
        // Window may be null, hence the first test.
        if (view.Window() && gtk_widget_get_visible(GTK_WIDGET(view.Window()))) {
            windowEverShown = true;
        }
        GtkMessageDialog* box = OpenMessageBox();
        if (!box) return false;
        EXPECT_EQ(BoxText(box), "读取升级列表文件update.ini失败!");
        Settle();
        EXPECT_TRUE(SaveScreenshot(ArtifactPath("view-init-box.png")));
        gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
        return true;
    });

    EXPECT_EQ(view.RunModal(events), 0);
    EXPECT_FALSE(windowEverShown);
    // Fatal, because posting to a null target would not show what happens to one that was valid
    // during initialisation.
    ASSERT_NE(target, nullptr);
    // A late post to the ended dialog must be refused with false, which is what a worker still
    // running at that time would get.
    EXPECT_FALSE(PostNotification(target, RegisterNotification(kMsgProcess), 1));
    EXPECT_EQ(view.NotifyWindow(), nullptr);
}

}  // namespace
