// The focus window commands against a recording shell: which windows they create, show, hide,
// move and close, in which order, and what they tell the pages.
#include <gtest/gtest.h>

#include "commands/focus_rules.h"
#include "commands/focus_windows.h"
#include "commands/window.h"
#include "fake_shell.h"

namespace vorn::testing {
namespace {

using nlohmann::json;

// Each test drives commands by name through the dispatcher and reads the effects back from the
// fake shell: its window map, its ordered operation log and its recorded events. The leading :: on
// the base class is required, because a bare testing:: inside vorn::testing would name this
// namespace.
class FocusCommands : public ::testing::Test {
 protected:
  // The three focus stores belong to the process rather than to the fixture, so a frame left by an
  // earlier test would change where the next panel opens. Expected positions are worked out from
  // main standing at (100, 50).
  void SetUp() override {
    add_own_commands(m_dispatcher, "2.2.2");
    commands::add_window_commands(m_dispatcher);
    focus::last_focus_panel_geometry().clear();
    focus::fullscreen_handoff_geometry().clear();
    focus::focus_window_tasks().clear();
    shell.add("main", {100, 50}, {450, 600});
  }

  // The from argument is the label of the calling window, which several commands use to decide
  // which window they act on. The reply is written into a local variable, so a command must answer
  // before dispatch returns for its result to be seen here.
  command_result call(const std::string& from, const std::string& name, json args = json::object()) {
    command_result result;
    bool handled = m_dispatcher.dispatch({name, std::move(args), from}, shell, [&](command_result r) { result = r; });
    EXPECT_TRUE(handled) << name;
    return result;
  }
  // Members of extra replace the default ones with the same key. A failed assertion ends this
  // helper but not the test that called it, since a fatal gtest assertion returns from its own
  // function.
  void open(const std::string& task, json extra = json::object()) {
    json args = {{"taskId", task}, {"taskName", "Task " + task}};
    args.update(extra);
    auto r = call("main", "open_focus_window", args);
    ASSERT_FALSE(r.error) << *r.error;
  }
  // Searches from the newest event backwards, so repeated events yield the latest payload. It
  // gives a null value when the name was not emitted, which looks the same as an event sent with a
  // null payload, as refresh-data is.
  json last_event(const std::string& name) {
    for (auto it = shell.events.rbegin(); it != shell.events.rend(); ++it)
      if (it->first == name) return it->second;
    return json();
  }
  void clear_records() {
    shell.log.clear();
    shell.events.clear();
  }

  fake_shell shell;

 private:
  dispatcher m_dispatcher;
};

// With main at (100, 50) this button covers 400 to 424 on the screen and its top is at 250, which
// puts a first panel at (412, 250), 12 pixels inside the button.
const json k_anchors = {{"anchorLeft", 300}, {"anchorRight", 324}, {"anchorTop", 200}};

TEST_F(FocusCommands, FirstFocusOpensAPanelBesideTheButtonAndHidesMain) {
  open("task_1", {{"duration", 25}, {"timeSpent", 1500}, {"anchorLeft", 300}, {"anchorRight", 324}, {"anchorTop", 200}});
  const auto& panel = shell.windows.at("focus-task_1");
  EXPECT_TRUE(panel.panel);
  EXPECT_TRUE(panel.visible);
  EXPECT_TRUE(panel.transparent);
  EXPECT_EQ(panel.hover_handlers, 1);
  EXPECT_EQ(panel.page, "index.html?focus=1&taskId=task_1&taskName=Task%20task_1&duration=25&timeSpent=1500");
  EXPECT_EQ(panel.position.x, 412);
  EXPECT_EQ(panel.position.y, 250);
  EXPECT_EQ(panel.size.width, 360);
  EXPECT_EQ(panel.size.height, 56);
  EXPECT_FALSE(shell.windows.at("main").visible);
  // A new panel starts from its address: no "enter-focus-mode".
  EXPECT_EQ(shell.event_names(), std::vector<std::string>{"focus-status-changed"});
  EXPECT_EQ(last_event("focus-status-changed"), (json{{"activeTaskId", "task_1"}, {"openedTaskId", "task_1"}}));
  // The panel is placed before it is shown, and main is hidden last, once the panel is up and the
  // event is out.
  EXPECT_EQ(shell.log, (std::vector<std::string>{"create-panel focus-task_1", "transparent focus-task_1",
                                                  "move focus-task_1", "hover focus-task_1", "show-panel focus-task_1",
                                                  "emit focus-status-changed", "hide main"}));
}

TEST_F(FocusCommands, OnlyOnePanelShowsAtATime) {
  open("a", k_anchors);
  open("b", k_anchors);
  EXPECT_FALSE(shell.windows.at("focus-a").visible);
  EXPECT_TRUE(shell.windows.contains("focus-a")) << "hidden, not closed";
  EXPECT_TRUE(shell.windows.at("focus-b").visible);
  // The second panel is counted with the first: 28 pixels lower.
  EXPECT_EQ(shell.windows.at("focus-b").position.y, 278);
}

TEST_F(FocusCommands, RefocusingATaskShowsItsHiddenPanelAgain) {
  open("a", k_anchors);
  open("b", k_anchors);
  // Wiped so that the 270 by 48 expected below must come from the second opening.
  shell.windows.at("focus-a").min_size = {0, 0};
  clear_records();
  open("a", k_anchors);
  const auto& panel = shell.windows.at("focus-a");
  EXPECT_TRUE(panel.visible);
  EXPECT_EQ(panel.min_size.width, 270);
  EXPECT_EQ(panel.min_size.height, 48);
  // Hover handling is set up on each opening, reused panels included: once at the creation and
  // once at this showing.
  EXPECT_EQ(panel.hover_handlers, 2);
  // The launch parameters in the address came with the panel's first opening, so on reuse the task
  // details reach the page as an event instead.
  EXPECT_EQ(shell.event_names(), (std::vector<std::string>{"enter-focus-mode", "focus-status-changed"}));
  // A missing duration travels as null, while a missing time spent becomes 0.
  EXPECT_EQ(last_event("enter-focus-mode"), (json{{"taskId", "a"},
                                                  {"taskName", "Task a"},
                                                  {"duration", nullptr},
                                                  {"initialTimeSpent", 0},
                                                  {"preserveWindowGeometry", false}}));
  EXPECT_EQ(std::count(shell.log.begin(), shell.log.end(), "create-panel focus-a"), 0);
}

// A space is encoded as _20 and an underscore is kept as it is, so both ids give focus-a_20b. The
// second opening therefore reuses the first panel, leaving two windows: main and that panel.
TEST_F(FocusCommands, TaskIdsWithTheSameLabelShareOnePanel) {
  open("a b", k_anchors);
  open("a_20b", k_anchors);
  EXPECT_EQ(shell.windows.count("focus-a_20b"), 1u);
  EXPECT_EQ(shell.windows.size(), 2u);
}

TEST_F(FocusCommands, LeavingFocusStoresThePanelFrameForEveryLaterPanel) {
  open("a", k_anchors);
  // Acts as a drag and a resize since the opening. The frame stored on leaving has to be this live
  // one, not the one the panel opened with.
  shell.windows.at("focus-a").position = {700, 420};
  shell.windows.at("focus-a").size = {400, 48};
  clear_records();
  ASSERT_FALSE(call("focus-a", "exit_focus_mode", {{"taskId", "a"}}).error);
  EXPECT_FALSE(shell.windows.at("focus-a").visible);
  EXPECT_TRUE(shell.windows.at("main").visible);
  EXPECT_EQ(last_event("focus-status-changed"), (json{{"activeTaskId", nullptr}, {"closedTaskId", "a"}}));
  EXPECT_EQ(shell.log, (std::vector<std::string>{"hide-panel focus-a", "hide focus-a", "emit focus-status-changed",
                                                  "show main", "focus main"}));

  // The anchors alone would give x 412 again. The stored frame wins over them, for a different
  // task and with its size as well.
  open("b", k_anchors);
  EXPECT_EQ(shell.windows.at("focus-b").position.x, 700);
  EXPECT_EQ(shell.windows.at("focus-b").position.y, 420);
  EXPECT_EQ(shell.windows.at("focus-b").size.width, 400);
  EXPECT_EQ(shell.windows.at("focus-b").size.height, 48);
}

TEST_F(FocusCommands, LeavingWithoutATaskId) {
  // From the main window: nothing at all.
  ASSERT_FALSE(call("main", "exit_focus_mode", {{"taskId", nullptr}, {"width", 300}}).error);
  EXPECT_TRUE(shell.log.empty());
  // From a panel: that panel's focus ends, with no task named.
  open("a", k_anchors);
  clear_records();
  ASSERT_FALSE(call("focus-a", "exit_focus_mode").error);
  EXPECT_FALSE(shell.windows.at("focus-a").visible);
  EXPECT_EQ(last_event("focus-status-changed"), (json{{"activeTaskId", nullptr}, {"closedTaskId", nullptr}}));
  // From a full-screen window: nothing.
  shell.add("focusfs-a");
  clear_records();
  // Compare LeavingFocusFromTheFullScreenWindow, where naming the task makes the same command
  // close the window.
  ASSERT_FALSE(call("focusfs-a", "exit_focus_mode").error);
  EXPECT_TRUE(shell.log.empty());
}

// Two things are told apart here: the calling window's label picks the panel to hide, and the
// given task id is what gets reported as closed. Deriving the panel from the id would act on
// focus-b and leave focus-a on screen.
TEST_F(FocusCommands, APanelThatSwitchedTasksStillMeansItself) {
  open("b", k_anchors);
  open("a", k_anchors);
  clear_records();
  ASSERT_FALSE(call("focus-a", "exit_focus_mode", {{"taskId", "b"}}).error);
  EXPECT_FALSE(shell.windows.at("focus-a").visible);
  EXPECT_EQ(std::count(shell.log.begin(), shell.log.end(), "hide focus-b"), 0);
  EXPECT_EQ(last_event("focus-status-changed")["closedTaskId"], "b");
}

TEST_F(FocusCommands, AFailedCreationChangesNothingElse) {
  open("a", k_anchors);
  ASSERT_FALSE(call("focus-a", "exit_focus_mode", {{"taskId", "a"}}).error);
  clear_records();
  shell.fail_creation = "Failed to create window";
  auto r = call("main", "open_focus_window", {{"taskId", "b"}, {"taskName", "B"}});
  EXPECT_EQ(r.error, "Failed to create window");
  // Hiding main is the last step of an opening, so a failed creation stops before it and the user
  // keeps a window.
  EXPECT_TRUE(shell.windows.at("main").visible);
  EXPECT_TRUE(shell.events.empty());
}

TEST_F(FocusCommands, WithoutAMainWindowNothingIsReported) {
  shell.windows.erase("main");
  open("a", k_anchors);
  EXPECT_TRUE(shell.events.empty());
  // The anchors are relative to main, so without it they are ignored and the first panel takes the
  // fixed starting point of 120.
  EXPECT_EQ(shell.windows.at("focus-a").position.x, 120);
  ASSERT_FALSE(call("focus-a", "exit_focus_mode", {{"taskId", "a"}}).error);
  EXPECT_TRUE(shell.events.empty());
}

TEST_F(FocusCommands, FullScreenAndBackRestoresThePanelFrame) {
  open("a", k_anchors);
  shell.windows.at("focus-a").position = {500, 300};
  clear_records();
  ASSERT_FALSE(call("focus-a", "enter_fullscreen_focus_handoff",
                    {{"taskId", "a"}, {"taskName", "A"}, {"duration", 30}, {"timeSpent", 61000}})
                   .error);
  const auto& fs = shell.windows.at("focusfs-a");
  EXPECT_TRUE(fs.fullscreen);
  EXPECT_EQ(fs.page, "index.html?focus=1&fullscreen=1&taskId=a&taskName=A&duration=30&timeSpent=61000");
  EXPECT_FALSE(shell.windows.at("focus-a").visible);
  EXPECT_FALSE(shell.windows.at("main").visible);
  // Unlike the message to a reused panel, this one has no preserveWindowGeometry member; the
  // comparison would fail even if it were there as false.
  EXPECT_EQ(last_event("enter-focus-mode"),
            (json{{"taskId", "a"}, {"taskName", "A"}, {"duration", 30}, {"initialTimeSpent", 61000}}));
  // The full-screen window exists and has focus before the panel is hidden, so the focus display
  // does not vanish in between. Main was already hidden when the panel opened and is not touched.
  EXPECT_EQ(shell.log, (std::vector<std::string>{"create-fullscreen focusfs-a", "emit enter-focus-mode",
                                                  "focus focusfs-a", "hide-panel focus-a", "hide focus-a"}));

  // Another panel closed elsewhere meanwhile: the return still uses this panel's own frame.
  open("b", k_anchors);
  // Leaving b stores (10, 10) as the last panel frame. The return of a must ignore that and take
  // the frame kept for its own task, at (500, 300).
  shell.windows.at("focus-b").position = {10, 10};
  ASSERT_FALSE(call("focus-b", "exit_focus_mode", {{"taskId", "b"}}).error);
  clear_records();
  ASSERT_FALSE(call("focusfs-a", "exit_fullscreen_focus_handoff",
                    {{"taskId", "a"}, {"taskName", "A"}, {"duration", 30}, {"timeSpent", 90000}})
                   .error);
  const auto& panel = shell.windows.at("focus-a");
  EXPECT_TRUE(panel.visible);
  EXPECT_EQ(panel.position.x, 500);
  EXPECT_EQ(panel.position.y, 300);
  EXPECT_EQ(panel.size.width, 360);
  EXPECT_EQ(panel.size.height, 56);
  EXPECT_FALSE(shell.windows.contains("focusfs-a"));
  // Leaving b had brought main back, so the return has to hide it again.
  EXPECT_FALSE(shell.windows.at("main").visible);
  EXPECT_EQ(last_event("enter-focus-mode")["preserveWindowGeometry"], true);
  EXPECT_EQ(last_event("enter-focus-mode")["initialTimeSpent"], 90000);
  EXPECT_EQ(last_event("focus-status-changed"), (json{{"activeTaskId", "a"}, {"openedTaskId", "a"}}));
  EXPECT_EQ(shell.log.back(), "close focusfs-a");
  EXPECT_EQ(focus::fullscreen_handoff_geometry().take("a"), std::nullopt);
}

TEST_F(FocusCommands, ASecondHandOverReusesTheFullScreenWindow) {
  open("a", k_anchors);
  ASSERT_FALSE(call("focus-a", "enter_fullscreen_focus_handoff", {{"taskId", "a"}, {"taskName", "A"}}).error);
  // A window left over from the first hand-over, neither full screen nor visible: the second must
  // restore both instead of creating another one under the same label.
  shell.windows.at("focusfs-a").fullscreen = false;
  shell.windows.at("focusfs-a").visible = false;
  shell.windows.at("focus-a").position = {640, 480};
  clear_records();
  ASSERT_FALSE(call("focus-a", "enter_fullscreen_focus_handoff", {{"taskId", "a"}, {"taskName", "A"}}).error);
  EXPECT_TRUE(shell.windows.at("focusfs-a").fullscreen);
  EXPECT_TRUE(shell.windows.at("focusfs-a").visible);
  EXPECT_EQ(shell.log, (std::vector<std::string>{"fullscreen focusfs-a", "show focusfs-a", "focus focusfs-a",
                                                  "emit enter-focus-mode", "hide-panel focus-a", "hide focus-a"}));
  // The second hand-over replaced the frame stored by the first; 360 by 56 is the size the panel
  // was opened with.
  EXPECT_EQ(focus::fullscreen_handoff_geometry().take("a"), (focus::frame{640, 480, 360, 56}));
}

TEST_F(FocusCommands, AFailedFullScreenWindowKeepsThePanel) {
  open("a", k_anchors);
  shell.fail_creation = "no window";
  EXPECT_EQ(call("focus-a", "enter_fullscreen_focus_handoff", {{"taskId", "a"}, {"taskName", "A"}}).error, "no window");
  EXPECT_TRUE(shell.windows.at("focus-a").visible);
  // The frame is stored before the window is created, so it stays behind when the creation fails.
  EXPECT_NE(focus::fullscreen_handoff_geometry().take("a"), std::nullopt);
}

TEST_F(FocusCommands, GoingHomeFromFullScreen) {
  open("a", k_anchors);
  ASSERT_FALSE(call("focus-a", "enter_fullscreen_focus_handoff", {{"taskId", "a"}, {"taskName", "A"}}).error);
  clear_records();
  ASSERT_FALSE(
      call("focusfs-a", "exit_fullscreen_focus_to_home", {{"taskId", "a"}, {"completeOnHome", true}, {"elapsedMs", 90000}})
          .error);
  EXPECT_FALSE(shell.windows.contains("focusfs-a"));
  EXPECT_FALSE(shell.windows.at("focus-a").visible);
  EXPECT_TRUE(shell.windows.at("main").visible);
  EXPECT_EQ(last_event("focus-status-changed"),
            (json{{"activeTaskId", nullptr}, {"closedTaskId", "a"}, {"completeOnHome", true}, {"elapsedMs", 90000}}));
  // No return to the panel follows, so the frame must go; a leftover could be taken by a later
  // return for the same task.
  EXPECT_EQ(focus::fullscreen_handoff_geometry().take("a"), std::nullopt);
  EXPECT_EQ(focus::last_focus_panel_geometry().get(), std::nullopt) << "going home records no panel frame";
}

TEST_F(FocusCommands, GoingHomeFromElsewhere) {
  open("a", k_anchors);
  ASSERT_FALSE(call("focus-a", "enter_fullscreen_focus_handoff", {{"taskId", "a"}, {"taskName", "A"}}).error);
  // From the main window: the task's full-screen window is closed by its label.
  ASSERT_FALSE(call("main", "exit_fullscreen_focus_to_home", {{"taskId", "a"}}).error);
  EXPECT_FALSE(shell.windows.contains("focusfs-a"));
  // Both optional members are still sent when the caller leaves them out, as false and null.
  EXPECT_EQ(last_event("focus-status-changed"),
            (json{{"activeTaskId", nullptr}, {"closedTaskId", "a"}, {"completeOnHome", false}, {"elapsedMs", nullptr}}));
  // A completion from the panel opened for a after its page switched to b hides that panel.
  open("b", k_anchors);
  open("a", k_anchors);
  clear_records();
  ASSERT_FALSE(call("focus-a", "exit_fullscreen_focus_to_home", {{"taskId", "b"}, {"completeOnHome", true}}).error);
  EXPECT_FALSE(shell.windows.at("focus-a").visible);
  EXPECT_EQ(std::count(shell.log.begin(), shell.log.end(), "hide focus-b"), 0);
  EXPECT_EQ(last_event("focus-status-changed")["closedTaskId"], "b");
}

// Given a task id, exit_focus_mode ends focus from the full-screen window too. The hand-over frame
// is dropped, as no return to the panel will collect it.
TEST_F(FocusCommands, LeavingFocusFromTheFullScreenWindow) {
  open("a", k_anchors);
  ASSERT_FALSE(call("focus-a", "enter_fullscreen_focus_handoff", {{"taskId", "a"}, {"taskName", "A"}}).error);
  ASSERT_FALSE(call("focusfs-a", "exit_focus_mode", {{"taskId", "a"}}).error);
  EXPECT_FALSE(shell.windows.contains("focusfs-a"));
  EXPECT_FALSE(shell.windows.at("focus-a").visible);
  EXPECT_TRUE(shell.windows.at("main").visible);
  EXPECT_EQ(focus::fullscreen_handoff_geometry().take("a"), std::nullopt);
}

TEST_F(FocusCommands, AWindowManagerCloseLeavesFocusForTheTaskShown) {
  open("a", k_anchors);
  ASSERT_FALSE(call("focus-a", "enter_fullscreen_focus_handoff", {{"taskId", "a"}, {"taskName", "A"}}).error);
  // The full-screen window switched to task b.
  ASSERT_FALSE(call("focusfs-a", "focus_status_changed", {{"activeTaskId", "b"}}).error);
  // The command recorded the task under the calling window's label, so a close that comes without
  // any page call can still name b, although the label was built from a.
  auto task = focus::focus_window_tasks().get("focusfs-a");
  EXPECT_EQ(task, "b");
  clear_records();
  // Called directly, since a close by the window manager does not arrive as a command from a page.
  ASSERT_FALSE(commands::leave_focus_from_window(shell, "focusfs-a", task).error);
  EXPECT_FALSE(shell.windows.contains("focusfs-a"));
  EXPECT_TRUE(shell.windows.at("main").visible);
  EXPECT_EQ(last_event("focus-status-changed"), (json{{"activeTaskId", nullptr}, {"closedTaskId", "b"}}));
}

TEST_F(FocusCommands, WindowSizes) {
  shell.add("focus-a", {5, 5}, {400, 200});
  // Giving only a width also resets the height to the bar's 48, here from 200.
  ASSERT_FALSE(call("focus-a", "set_focus_window_size", {{"width", 320}}).error);
  EXPECT_EQ(shell.windows.at("focus-a").size.width, 320);
  EXPECT_EQ(shell.windows.at("focus-a").size.height, 48);
  ASSERT_FALSE(call("focus-a", "set_focus_window_height", {{"height", 180.5}}).error);
  EXPECT_EQ(shell.windows.at("focus-a").size.width, 320);
  EXPECT_EQ(shell.windows.at("focus-a").size.height, 180.5);
  // Failures of the window operations are no failures of the command.
  EXPECT_FALSE(call("gone", "set_focus_window_size", {{"width", 320}}).error);
  EXPECT_FALSE(call("gone", "set_focus_window_height", {{"height", 320}}).error);
}

TEST_F(FocusCommands, InWindowFullScreenAndBack) {
  ASSERT_FALSE(call("main", "enter_fullscreen_focus").error);
  const auto& main = shell.windows.at("main");
  EXPECT_TRUE(main.on_top);
  EXPECT_TRUE(main.fullscreen);
  EXPECT_EQ(shell.log, (std::vector<std::string>{"resizable main", "on-top main", "fullscreen main"}));
  ASSERT_FALSE(call("main", "exit_fullscreen_focus").error);
  EXPECT_FALSE(main.fullscreen);
  EXPECT_FALSE(call("gone", "enter_fullscreen_focus").error);
}

TEST_F(FocusCommands, InWindowFocusModeState) {
  ASSERT_FALSE(call("main", "set_focus_mode_window_state", {{"enabled", true}}).error);
  EXPECT_TRUE(shell.windows.at("main").on_top);
  EXPECT_TRUE(shell.windows.at("main").sticky);
  EXPECT_EQ(shell.log.back(), "focus main");
  clear_records();
  ASSERT_FALSE(call("main", "set_focus_mode_window_state", {{"enabled", false}}).error);
  EXPECT_FALSE(shell.windows.at("main").on_top);
  EXPECT_FALSE(shell.windows.at("main").sticky);
  EXPECT_EQ(shell.log, (std::vector<std::string>{"not-on-top main", "not-sticky main"}));
  // Unlike the sizing commands above, this one does report a missing window.
  EXPECT_EQ(call("gone", "set_focus_mode_window_state", {{"enabled", true}}).error, "window not found");
}

TEST_F(FocusCommands, NotificationsBroadcast) {
  // No window named focus-a was added here: these notifications depend on main existing, not on
  // the caller.
  ASSERT_FALSE(call("focus-a", "refresh_main_window").error);
  ASSERT_FALSE(call("focus-a", "task_updated", {{"taskId", "a"}, {"text", "New"}}).error);
  ASSERT_FALSE(call("focus-a", "focus_status_changed", {{"activeTaskId", nullptr}}).error);
  ASSERT_EQ(shell.events.size(), 3u);
  EXPECT_EQ(shell.events[0], (std::pair<std::string, json>{"refresh-data", nullptr}));
  EXPECT_EQ(shell.events[1].second, (json{{"taskId", "a"}, {"text", "New"}}));
  EXPECT_EQ(shell.events[2].second, (json{{"activeTaskId", nullptr}}));
  shell.windows.erase("main");
  // Still a success with nobody to tell; the count stays at the three events sent before.
  ASSERT_FALSE(call("focus-a", "refresh_main_window").error);
  EXPECT_EQ(shell.events.size(), 3u);
}

}  // namespace
}  // namespace vorn::testing
