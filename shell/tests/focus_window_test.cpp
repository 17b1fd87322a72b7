// Focus panels and full-screen focus windows as real X11 windows under a window manager
// (openbox): where they appear and what the window manager makes of them, hover activation,
// dragging, full screen, and the window manager's close. The program runs inside this test
// process, on a private X server and session bus.
#include <gtest/gtest.h>
#include <gdk/gdkx.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app_harness.h"
#include "page_script.h"
#include "commands/focus_rules.h"
#include "lib/context.h"
#include "platform/application.h"
#include "platform/gtk_shell.h"

namespace vorn::testing {
namespace {

using nlohmann::json;

// Ready means that the bridge object exists; invoke would throw in a page that has not got it yet.
bool page_ready(WebKitWebView* view) { return vorn::testing::page_ready(view, "typeof window.__BRAEL__ === 'object'"); }

// Dumping the command and its arguments as JSON gives correctly quoted JavaScript literals,
// whatever characters the text holds. The answer comes back wrapped, so a command without a result
// shows as ok with null.
json invoke(WebKitWebView* view, const std::string& command, const json& args = json::object()) {
  return run_in_page(view, "return window.__BRAEL__.invoke(" + json(command).dump() + ", " + args.dump() + ");");
}

// Returns the tool's non-empty output lines. A tool that cannot be started gives an empty list,
// like one that prints nothing; the callers treat both as no answer.
std::vector<std::string> output_of(const std::vector<std::string>& argv) {
  GSubprocessLauncher* launcher =
      g_subprocess_launcher_new(GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
  // Points the tool at the private X server; with the inherited environment alone it could look at
  // another display.
  for (const auto& [key, value] : g_desktop->environment())
    g_subprocess_launcher_setenv(launcher, key.c_str(), value.c_str(), TRUE);
  std::vector<const char*> args;
  for (const auto& a : argv) args.push_back(a.c_str());
  args.push_back(nullptr);
  GSubprocess* process = g_subprocess_launcher_spawnv(launcher, args.data(), nullptr);
  g_object_unref(launcher);
  std::vector<std::string> lines;
  if (!process) return lines;
  char* out = nullptr;
  // Waits for the tool to finish. If reading fails, out stays null, hence the empty string in the
  // split below.
  g_subprocess_communicate_utf8(process, nullptr, nullptr, &out, nullptr, nullptr);
  g_object_unref(process);
  char** split = g_strsplit(out ? out : "", "\n", -1);
  for (char** l = split; *l; ++l)
    if (**l) lines.emplace_back(*l);
  g_strfreev(split);
  g_free(out);
  return lines;
}

// Waits for the tool to exit, so the next step starts after the input has been sent.
void xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  child_process p(argv, g_desktop->environment(), G_SUBPROCESS_FLAGS_NONE);
  p.wait();
}

// An unrealized widget has no GDK window yet, and 0 then stands for no X window.
unsigned long xid_of(GtkWindow* window) {
  GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(window));
  return w ? GDK_WINDOW_XID(w) : 0;
}

// The -1 defaults make a window that could not be read unequal to the frames the tests expect.
struct x_geometry {
  int x = -1, y = -1, width = -1, height = -1;
  bool operator==(const x_geometry&) const = default;
};

std::ostream& operator<<(std::ostream& os, const x_geometry& g) {
  return os << g.width << "x" << g.height << "+" << g.x << "+" << g.y;
}

// Where the X server has the window: its top-left on the screen and its size.
x_geometry geometry_of(unsigned long xid) {
  x_geometry g;
  // Each line is tried against the four patterns; sscanf writes a number only after the literal
  // text before it has matched, so other lines leave the fields alone.
  for (const auto& line : output_of({"xwininfo", "-id", std::to_string(xid)})) {
    std::sscanf(line.c_str(), "  Absolute upper-left X: %d", &g.x);
    std::sscanf(line.c_str(), "  Absolute upper-left Y: %d", &g.y);
    std::sscanf(line.c_str(), "  Width: %d", &g.width);
    std::sscanf(line.c_str(), "  Height: %d", &g.height);
  }
  return g;
}

// xprop prints the states of one property on a single line, so the first is enough to search for
// flags. No output becomes an empty string, in which no flag is found.
std::string property_of(unsigned long xid, const std::string& name) {
  auto lines = output_of({"xprop", "-id", std::to_string(xid), name});
  return lines.empty() ? "" : lines.front();
}

// The window manager keeps a window on every workspace by giving it the desktop 0xFFFFFFFF.
bool on_all_workspaces(unsigned long xid) {
  // xprop prints the value in decimal: 4294967295 is 0xFFFFFFFF.
  return property_of(xid, "_NET_WM_DESKTOP").find("4294967295") != std::string::npos;
}

unsigned long active_window() {
  auto lines = output_of({"xdotool", "getactivewindow"});
  return lines.empty() ? 0 : std::stoul(lines.front());
}

// Accepts null, so a label whose window is already gone simply counts as not mapped.
bool mapped(GtkWindow* window) { return window && gtk_widget_get_mapped(GTK_WIDGET(window)); }

// Does nothing unless the environment names a folder for the pictures.
void screenshot(const std::string& name) {
  if (const char* dir = g_getenv("VORN_TEST_SHOTS")) g_desktop->screenshot(std::string(dir) + "/" + name);
}

// The tests of this suite share one running program, started once, and SetUp brings it back to a
// known state between them. Real windows change some time after the call that asks for it, so the
// checks poll for the expected state instead of reading it once.
class FocusWindows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Tells the MainWindow test at the end that this process already holds a running program, so
    // it skips itself.
    g_setenv("VORN_FOCUS_SUITE_RAN", "1", TRUE);
    // Neither object is deleted: the program stays up until the process ends, and the suite's
    // teardown is empty.
    s_context = new app_context(build_context());
    s_app = new shell::application(*s_context);
    ASSERT_TRUE(s_app->start({"vorn-do"}));
    ASSERT_TRUE(wait_until([] { return page_ready(main_view()); }));
    // The main window records the focus events it hears.
    ASSERT_EQ(run_in_page(main_view(), R"js(
      window.__focusEvents = [];
      await window.__BRAEL__.event.listen('focus-status-changed', (e) => window.__focusEvents.push(e.payload));
      return true;)js"),
              (json{{"ok", true}}));
  }
  static void TearDownTestSuite() {}

  void SetUp() override {
    // Every test starts from the main window alone, at a known place, and no stored frames.
    for (const auto& label : shell()->window_labels())
      if (focus::is_focus_window_label(label)) shell()->close_window(label);
    // The stores are cleared after the focus windows are gone, so nothing written while they close
    // survives into the test.
    ASSERT_TRUE(wait_until([] { return shell()->window_labels().size() == 1; }));
    focus::last_focus_panel_geometry().clear();
    focus::fullscreen_handoff_geometry().clear();
    focus::focus_window_tasks().clear();
    shell()->show_window("main");
    shell()->set_position("main", {100, 50});
    ASSERT_TRUE(main_placed_at(100, 50)) << geometry_of(xid_of(main_window()));
    // Done last, to drop events caused by the steps above.
    run_in_page(main_view(), "window.__focusEvents = []; return true;");
  }

  static shell::gtk_shell* shell() { return s_app->shell(); }
  static GtkWindow* main_window() { return shell()->find_window("main")->window; }
  static WebKitWebView* main_view() { return shell()->find_window("main")->view; }
  static GtkWindow* window(const std::string& label) {
    auto* w = shell()->find_window(label);
    return w ? w->window : nullptr;
  }
  static WebKitWebView* view(const std::string& label) {
    auto* w = shell()->find_window(label);
    return w ? w->view : nullptr;
  }
  // The condition is always false, so the page is read repeatedly for the full 300 ms and the last
  // reading counts. A late or surplus event therefore shows up, where stopping at the first one
  // would hide it.
  static json focus_events() {
    json events;
    wait_until([&] {
      events = run_in_page(main_view(), "return window.__focusEvents;")["ok"];
      return false;
    }, 300ms);
    return events;
  }

  // Opens task_1's panel from the main window's page, beside a button at 300..324, 200 down.
  static GtkWindow* open_panel(const std::string& task = "task_1") {
    json args = {{"taskId", task}, {"taskName", "Write the report"}, {"duration", 25}, {"timeSpent", 0},
                 {"anchorLeft", 300}, {"anchorRight", 324}, {"anchorTop", 200}};
    EXPECT_EQ(invoke(main_view(), "open_focus_window", args), (json{{"ok", nullptr}}));
    std::string label = focus::focus_window_label(task);
    // The page must be ready too, since tests send their next commands from it.
    EXPECT_TRUE(wait_until([&] { return mapped(window(label)) && view(label) && page_ready(view(label)); }));
    return window(label);
  }
  static bool placed_at(GtkWindow* w, x_geometry expected) {
    return wait_until([&] { return mapped(w) && geometry_of(xid_of(w)) == expected; }, 30s);
  }
  // The main window draws its own frame, with invisible resize borders around it: its place is
  // the one GTK reads back from the X server.
  static bool main_placed_at(int x, int y) {
    return wait_until([&] {
      int mx = -1, my = -1;
      gtk_window_get_position(main_window(), &mx, &my);
      return mapped(main_window()) && mx == x && my == y;
    }, 30s);
  }
  static x_geometry main_frame() {
    x_geometry g;
    gtk_window_get_position(main_window(), &g.x, &g.y);
    gtk_window_get_size(main_window(), &g.width, &g.height);
    return g;
  }
  static bool main_frame_is(x_geometry expected) {
    return wait_until([&] { return mapped(main_window()) && main_frame() == expected; }, 30s);
  }
  static void close_by_window_manager(GtkWindow* w) {
    // The key press goes to whichever window is active, so the target has to be active first;
    // otherwise another window could be closed.
    gtk_window_present(w);
    ASSERT_TRUE(wait_until([&] { return active_window() == xid_of(w); }, 30s));
    xdotool({"key", "--clearmodifiers", "alt+F4"});
  }

  static app_context* s_context;
  static shell::application* s_app;
};

app_context* FocusWindows::s_context = nullptr;
shell::application* FocusWindows::s_app = nullptr;

// A panel opens 360 x 56; its page then sets the bar's height once it has entered focus mode.
constexpr int k_bar_height = 48;

TEST_F(FocusWindows, APanelFloatsBesideTheButtonAndTheMainWindowStepsAside) {
  GtkWindow* panel = open_panel();
  ASSERT_NE(panel, nullptr);
  // 412 is 100 + 300 + 12 and 250 is 50 + 200, as main stands at (100, 50). Waiting for height 48
  // also shows that the page has entered focus mode and sized its window.
  EXPECT_TRUE(placed_at(panel, {412, 250, 360, k_bar_height})) << geometry_of(xid_of(panel));
  std::string state = property_of(xid_of(panel), "_NET_WM_STATE");
  for (const char* flag : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
    EXPECT_NE(state.find(flag), std::string::npos) << flag << " missing in " << state;
  EXPECT_TRUE(on_all_workspaces(xid_of(panel)));
  EXPECT_NE(property_of(xid_of(panel), "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_UTILITY"), std::string::npos);
  EXPECT_TRUE(wait_until([] { return !mapped(main_window()); }, 30s));
  EXPECT_EQ(focus_events(), json::array({{{"activeTaskId", "task_1"}, {"openedTaskId", "task_1"}}}));
  screenshot("panel.png");

  // Leaving focus: the panel steps aside, the main window comes back where it was.
  EXPECT_EQ(invoke(view("focus-task_1"), "exit_focus_mode", {{"taskId", "task_1"}}), (json{{"ok", nullptr}}));
  EXPECT_TRUE(wait_until([&] { return !mapped(panel) && mapped(main_window()); }, 30s));
  EXPECT_TRUE(main_placed_at(100, 50)) << geometry_of(xid_of(main_window()));
  // The stored height is 48, the size on screen when focus ended, and not the 56 the panel opened
  // with.
  EXPECT_EQ(focus::last_focus_panel_geometry().get(), (focus::frame{412, 250, 360, k_bar_height}));
  EXPECT_EQ(focus_events().back(), (json{{"activeTaskId", nullptr}, {"closedTaskId", "task_1"}}));

  // Focusing the task again shows the same window, at the frame the last panel closed with.
  shell()->set_position("main", {300, 100});
  EXPECT_EQ(open_panel(), panel);
  // Main now stands at (300, 100), so the anchors would give (612, 300). Staying at (412, 250)
  // proves that the stored frame was used.
  EXPECT_TRUE(placed_at(panel, {412, 250, 360, k_bar_height})) << geometry_of(xid_of(panel));
}

TEST_F(FocusWindows, HoverBringsThePanelForwardAnywhereInIt) {
  GtkWindow* panel = open_panel();
  ASSERT_TRUE(placed_at(panel, {412, 250, 360, k_bar_height}));
  // The page grows the panel (notes open): the whole new area reacts.
  EXPECT_EQ(invoke(view("focus-task_1"), "set_focus_window_height", {{"height", 300}}), (json{{"ok", nullptr}}));
  ASSERT_TRUE(placed_at(panel, {412, 250, 360, 300})) << geometry_of(xid_of(panel));

  GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_move(GTK_WINDOW(other), 20, 600);
  gtk_window_set_default_size(GTK_WINDOW(other), 200, 100);
  gtk_widget_show(other);
  // Takes the pointer off the panel before the other window is activated, so the later move into
  // the panel is a real entry.
  xdotool({"mousemove", "--sync", "60", "640"});
  gtk_window_present(GTK_WINDOW(other));
  ASSERT_TRUE(wait_until([&] { return active_window() == xid_of(GTK_WINDOW(other)); }, 30s));

  // This point is (592, 500), 250 pixels below the panel's top: outside the former bar, which
  // ended at 298, and inside the grown panel, which ends at 550.
  xdotool({"mousemove", "--sync", std::to_string(412 + 180), std::to_string(250 + 250)});
  EXPECT_TRUE(wait_until([&] { return active_window() == xid_of(panel); }, 30s))
      << "active: " << active_window() << ", panel: " << xid_of(panel);
  // The program outlives this test, so a window left here would still be around for the next one.
  gtk_widget_destroy(other);
}

TEST_F(FocusWindows, DraggingMovesThePanelWithThePointer) {
  GtkWindow* panel = open_panel();
  ASSERT_TRUE(placed_at(panel, {412, 250, 360, k_bar_height}));
  xdotool({"mousemove", "--sync", "500", "270"});
  // The button has to be down before the page asks for the drag, because the move follows the held
  // button and ends with its release.
  xdotool({"mousedown", "1"});
  EXPECT_EQ(run_in_page(view("focus-task_1"), "return window.__BRAEL__.window.getCurrent().startDragging();"),
            (json{{"ok", nullptr}}));
  // Four steps of (30, 20) add up to (120, 80), which is exactly how far the panel must have
  // moved.
  for (int step = 1; step <= 4; ++step)
    xdotool({"mousemove", "--sync", std::to_string(500 + 30 * step), std::to_string(270 + 20 * step)});
  xdotool({"mouseup", "1"});
  EXPECT_TRUE(placed_at(panel, {412 + 120, 250 + 80, 360, k_bar_height})) << geometry_of(xid_of(panel));
}

TEST_F(FocusWindows, WindowManagerCloseOfAPanelLeavesFocus) {
  GtkWindow* panel = open_panel();
  ASSERT_TRUE(placed_at(panel, {412, 250, 360, k_bar_height}));
  // A page that cannot leave focus itself: the shell does what its exit control would.
  run_in_page(view("focus-task_1"), "globalThis.exitFocusMode = undefined; return true;");
  close_by_window_manager(panel);
  EXPECT_TRUE(wait_until([&] { return !mapped(panel) && mapped(main_window()); }, 30s));
  EXPECT_EQ(window("focus-task_1"), panel) << "hidden, not closed";
  EXPECT_EQ(focus_events().back(), (json{{"activeTaskId", nullptr}, {"closedTaskId", "task_1"}}));
  EXPECT_EQ(focus::last_focus_panel_geometry().get(), (focus::frame{412, 250, 360, k_bar_height}));

  // A page that can: it leaves focus itself, for the task it shows.
  open_panel();
  // The page reports task_7, although the window was opened for task_1. Seeing task_7 in the event
  // proves that the page's own function handled the close and not the shell's fallback.
  run_in_page(view("focus-task_1"), R"js(
    globalThis.exitFocusMode = () => {
      window.__left = true;
      window.__BRAEL__.invoke('exit_focus_mode', {taskId: 'task_7'});
    };
    return true;)js");
  close_by_window_manager(panel);
  EXPECT_TRUE(wait_until([&] { return !mapped(panel) && mapped(main_window()); }, 30s));
  EXPECT_EQ(run_in_page(view("focus-task_1"), "return window.__left === true;"), (json{{"ok", true}}));
  EXPECT_EQ(focus_events().back(), (json{{"activeTaskId", nullptr}, {"closedTaskId", "task_7"}}));
}

TEST_F(FocusWindows, FullScreenAndBack) {
  GtkWindow* panel = open_panel();
  // A place the anchors would not give, so that coming back here needs the stored frame.
  shell()->set_position("focus-task_1", {500, 300});
  ASSERT_TRUE(placed_at(panel, {500, 300, 360, k_bar_height}));
  json task = {{"taskId", "task_1"}, {"taskName", "Write the report"}, {"duration", 25}, {"timeSpent", 61000}};
  EXPECT_EQ(invoke(view("focus-task_1"), "enter_fullscreen_focus_handoff", task), (json{{"ok", nullptr}}));
  ASSERT_TRUE(wait_until([] { return mapped(window("focusfs-task_1")); }));
  GtkWindow* full = window("focusfs-task_1");
  EXPECT_TRUE(placed_at(full, {0, 0, 1024, 768})) << geometry_of(xid_of(full));
  EXPECT_NE(property_of(xid_of(full), "_NET_WM_STATE").find("_NET_WM_STATE_FULLSCREEN"), std::string::npos);
  EXPECT_TRUE(wait_until([&] { return !mapped(panel); }, 30s));
  EXPECT_FALSE(mapped(main_window()));
  EXPECT_EQ(std::string(webkit_web_view_get_uri(view("focusfs-task_1"))),
            "vorn://localhost/index.html?focus=1&fullscreen=1&taskId=task_1&taskName=Write%20the%20report"
            "&duration=25&timeSpent=61000");
  ASSERT_TRUE(wait_until([] { return page_ready(view("focusfs-task_1")); }));
  screenshot("fullscreen.png");

  task["timeSpent"] = 90000;
  EXPECT_EQ(invoke(view("focusfs-task_1"), "exit_fullscreen_focus_handoff", task), (json{{"ok", nullptr}}));
  EXPECT_TRUE(wait_until([] { return window("focusfs-task_1") == nullptr; }));
  EXPECT_TRUE(placed_at(panel, {500, 300, 360, k_bar_height})) << geometry_of(xid_of(panel));
  EXPECT_FALSE(mapped(main_window()));
}

TEST_F(FocusWindows, WindowManagerCloseOfTheFullScreenWindowGoesHome) {
  open_panel();
  json task = {{"taskId", "task_1"}, {"taskName", "Write the report"}};
  EXPECT_EQ(invoke(view("focus-task_1"), "enter_fullscreen_focus_handoff", task), (json{{"ok", nullptr}}));
  ASSERT_TRUE(wait_until([] { return mapped(window("focusfs-task_1")) && page_ready(view("focusfs-task_1")); }));
  // Removes the page's own exit, so the shell has to end focus and close the window itself.
  run_in_page(view("focusfs-task_1"), "globalThis.exitFocusMode = undefined; return true;");
  close_by_window_manager(window("focusfs-task_1"));
  EXPECT_TRUE(wait_until([] { return window("focusfs-task_1") == nullptr && mapped(main_window()); }, 30s));
  // Going home must not bring back the panel that was hidden at the hand-over.
  EXPECT_FALSE(mapped(window("focus-task_1")));
  EXPECT_EQ(focus_events().back(), (json{{"activeTaskId", nullptr}, {"closedTaskId", "task_1"}}));
}

TEST_F(FocusWindows, InWindowFocusModeFloatsTheMainWindow) {
  EXPECT_EQ(invoke(main_view(), "set_focus_mode_window_state", {{"enabled", true}}), (json{{"ok", nullptr}}));
  EXPECT_TRUE(wait_until([] {
    auto state = property_of(xid_of(main_window()), "_NET_WM_STATE");
    return state.find("_NET_WM_STATE_ABOVE") != std::string::npos && on_all_workspaces(xid_of(main_window()));
  }, 30s));
  EXPECT_EQ(invoke(main_view(), "set_focus_window_size", {{"width", 480}}), (json{{"ok", nullptr}}));
  // The command was given a width alone; the height becomes the bar's 48 and the place stays.
  EXPECT_TRUE(main_frame_is({100, 50, 480, 48}));
  EXPECT_EQ(invoke(main_view(), "enter_fullscreen_focus"), (json{{"ok", nullptr}}));
  EXPECT_TRUE(main_frame_is({0, 0, 1024, 768})) << geometry_of(xid_of(main_window()));
  EXPECT_TRUE(wait_until([] {
    return property_of(xid_of(main_window()), "_NET_WM_STATE").find("_NET_WM_STATE_FULLSCREEN") != std::string::npos;
  }, 30s));
  // Escape: back to the bar it was.
  EXPECT_EQ(invoke(main_view(), "exit_fullscreen_focus"), (json{{"ok", nullptr}}));
  EXPECT_TRUE(main_frame_is({100, 50, 480, 48})) << geometry_of(xid_of(main_window()));
  // Sizing the window down also leaves full screen.
  EXPECT_EQ(invoke(main_view(), "enter_fullscreen_focus"), (json{{"ok", nullptr}}));
  EXPECT_TRUE(main_frame_is({0, 0, 1024, 768})) << geometry_of(xid_of(main_window()));
  EXPECT_EQ(invoke(main_view(), "set_focus_window_size", {{"width", 440}}), (json{{"ok", nullptr}}));
  EXPECT_TRUE(main_frame_is({100, 50, 440, 48})) << main_frame();
  EXPECT_EQ(invoke(main_view(), "set_focus_mode_window_state", {{"enabled", false}}), (json{{"ok", nullptr}}));
  EXPECT_TRUE(wait_until([] {
    return property_of(xid_of(main_window()), "_NET_WM_STATE").find("_NET_WM_STATE_ABOVE") == std::string::npos;
  }, 30s));
  // SetUp restores main's place but not its size, so this test has to put the size back itself.
  shell()->set_size("main", {450, 600});
}

// Runs the whole program's event loop; a separate application id keeps it apart from the suite
// above when all tests share one process.
TEST(MainWindow, ClosingItEndsTheProgramEvenWithHiddenPanels) {
  if (g_application_get_default() || g_getenv("VORN_FOCUS_SUITE_RAN"))
    GTEST_SKIP() << "needs a process of its own (ctest runs each test alone)";
  app_context context = build_context();
  context.package.identifier = "com.vorn.todo.quittest";
  shell::application app(context);
  // Lives on this function's stack and is shared by the two callbacks below; that works because
  // run does not return before the loop has ended.
  struct run_state {
    shell::application* app;
    bool timed_out = false;
    bool panel_hidden = false;
  } state{&app};
  // Queued before the loop runs and called once it turns. If the shell is missing or its page does
  // not become ready, the callback gives up and main stays open, which leaves it to the watchdog
  // to end the run.
  g_idle_add(
      [](gpointer data) {
        auto* s = static_cast<run_state*>(data);
        auto* shell = s->app->shell();
        if (!shell || !wait_until([&] { return page_ready(shell->find_window("main")->view); })) return G_SOURCE_REMOVE;
        WebKitWebView* main = shell->find_window("main")->view;
        invoke(main, "open_focus_window", {{"taskId", "q"}, {"taskName", "Q"}});
        wait_until([&] { return shell->find_window("focus-q") && page_ready(shell->find_window("focus-q")->view); });
        invoke(shell->find_window("focus-q")->view, "exit_focus_mode", {{"taskId", "q"}});
        // Read before main is closed, because closing main should take the whole program down, the
        // panel included.
        s->panel_hidden = shell->find_window("focus-q") && !gtk_widget_get_visible(GTK_WIDGET(shell->find_window("focus-q")->window));
        gtk_window_close(shell->find_window("main")->window);
        return G_SOURCE_REMOVE;
      },
      &state);
  // Without it a program that keeps running would block the test forever; quitting after 60
  // seconds turns that into a failure.
  guint watchdog = g_timeout_add_seconds(
      60,
      [](gpointer data) {
        auto* s = static_cast<run_state*>(data);
        s->timed_out = true;
        g_application_quit(g_application_get_default());
        return G_SOURCE_REMOVE;
      },
      &state);
  // The argument list holds writable strings and ends in null, so a string literal would not do
  // for the name.
  char arg0[] = "vorn-do";
  char* argv[] = {arg0, nullptr};
  app.run(1, argv);
  // A watchdog that fired has removed its own source, and removing it again would make GLib
  // complain.
  if (!state.timed_out) g_source_remove(watchdog);
  EXPECT_TRUE(state.panel_hidden);
  EXPECT_FALSE(state.timed_out) << "the program kept running after its main window closed";
}

}  // namespace
}  // namespace vorn::testing

// The tests need their own main because the private desktop has to exist before they touch GTK.
// The window manager is started ahead of them too: placement, activation, window states and alt+F4
// depend on it.
int main(int argc, char** argv) {
  vorn::testing::run_tests_in_private_desktop(argc, argv, [](vorn::testing::desktop& desk) {
    desk.start_window_manager();
    return RUN_ALL_TESTS();
  });
}
