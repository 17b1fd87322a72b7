// The real program under Xvfb: the embedded page loads, keeps its document across restarts,
// and its theme follows the desktop's colour scheme.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app_harness.h"

namespace vorn::testing {
namespace {

using nlohmann::json;

// A point of the window that shows the page's background colour token once the page has
// painted: light #f0f4f8, dark a near-black.
constexpr int k_probe_x = 20;
constexpr int k_probe_y = 300;

bool is_light_background(rgb px) { return px.r == 0xf0 && px.g == 0xf4 && px.b == 0xf8; }
bool is_dark_background(rgb px) { return px.r < 0x30 && px.g < 0x30 && px.b < 0x30; }

std::optional<json> stored_document(const desktop& desk) {
  auto text = read_local_storage(desk.data_dir(), "vorn-todo-data");
  if (!text) return std::nullopt;
  return json::parse(*text, nullptr, false);
}

// Shows what the program wrote to standard error when a check fails.
class App : public ::testing::Test {
 protected:
  void TearDown() override {
    if (!HasFailure()) return;
    gchar* text = nullptr;
    if (g_file_get_contents((desk.home() / "vorn-do.log").c_str(), &text, nullptr, nullptr))
      std::fprintf(stderr, "--- vorn-do said:\n%s\n", text);
    g_free(text);
  }
  desktop desk;
};

TEST_F(App, FirstRunDocumentSurvivesARestart) {
  auto app = launch_app(desk);
  ASSERT_TRUE(wait_until([&] { return stored_document(desk).has_value(); })) << "the page never saved its document";
  ASSERT_TRUE(wait_until([&] { return is_light_background(desk.pixel_at(k_probe_x, k_probe_y)); }))
      << "the page never painted";
  json first = *stored_document(desk);
  ASSERT_EQ(first["tabs"].size(), 1u);
  EXPECT_EQ(first["tabs"].begin().value()["name"], "Tasks");
  ASSERT_EQ(first["groups"].size(), 1u);
  EXPECT_EQ(first["groups"].begin().value()["name"], "General");
  app->terminate();
  EXPECT_EQ(app->wait(), 0);

  // Add a task behind the program's back; the next run must show the same document.
  json changed = first;
  std::string list_id = changed["tabs"].begin().key();
  changed["tabs"][list_id]["tasks"].push_back({{"id", "task_1"},
                                              {"text", "Survives a restart"},
                                              {"completed", false},
                                              {"isFavourite", false},
                                              {"createdAt", "2026-12-17T08:00:00.000Z"},
                                              {"expectedDuration", nullptr},
                                              {"actualDuration", nullptr},
                                              {"basecampId", nullptr}});
  changed["taskCounter"] = 1;
  ASSERT_TRUE(write_local_storage(desk.data_dir(), "vorn-todo-data", changed.dump()));

  app = launch_app(desk);
  ASSERT_TRUE(wait_until([&] { return is_light_background(desk.pixel_at(k_probe_x, k_probe_y)); }));
  auto second = stored_document(desk);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ((*second)["tabs"], changed["tabs"]);
  EXPECT_EQ((*second)["currentTabId"], first["currentTabId"]);
  if (g_getenv("VORN_TEST_SHOTS")) desk.screenshot(std::string(g_getenv("VORN_TEST_SHOTS")) + "/restart.png");
  app->terminate();
  EXPECT_EQ(app->wait(), 0);
}

// The macOS paths have native window buttons over the page's top-left corner; the Linux
// paths leave that corner to the page, which draws its own controls at the right.
TEST_F(App, OverlayWindowButtonsOnlyOnTheMacosPaths) {
  constexpr int close_x = 24, close_y = 24;
  auto is_close_red = [](rgb px) { return px.r > 200 && px.g < 130 && px.b < 130; };
  auto app = launch_app(desk);
  ASSERT_TRUE(wait_until([&] { return is_light_background(desk.pixel_at(k_probe_x, k_probe_y)); }));
  EXPECT_TRUE(is_close_red(desk.pixel_at(close_x, close_y)));
  if (g_getenv("VORN_TEST_SHOTS")) desk.screenshot(std::string(g_getenv("VORN_TEST_SHOTS")) + "/macos-paths.png");
  app->terminate();
  ASSERT_EQ(app->wait(), 0);

  app = launch_app(desk, {{"VORN_DO_PLATFORM", "linux"}});
  ASSERT_TRUE(wait_until([&] { return is_light_background(desk.pixel_at(k_probe_x, k_probe_y)); }));
  EXPECT_FALSE(is_close_red(desk.pixel_at(close_x, close_y)));
  if (g_getenv("VORN_TEST_SHOTS")) desk.screenshot(std::string(g_getenv("VORN_TEST_SHOTS")) + "/linux-paths.png");
  app->terminate();
  EXPECT_EQ(app->wait(), 0);
}

// The main window's top-left corner on the screen, as the window manager placed it.
struct point {
  int x = -1, y = -1;
  bool operator==(const point&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const point& p) { return out << p.x << "," << p.y; }
};

// Searched again until found: a search can end early with nothing when a window it looks at goes away
// meanwhile (the last test's window closing), which xdotool's own waiting does not survive.
std::string main_window_id(const desktop& desk) {
  std::string id;
  wait_until([&] {
    id = desk.run({"xdotool", "search", "--onlyvisible", "--name", "^Vorn Do$"});
    id = id.substr(0, id.find('\n'));
    return !id.empty();
  });
  return id;
}

point window_position(const desktop& desk, const std::string& id) {
  // "WINDOW=..\nX=12\nY=34\nWIDTH=..\nHEIGHT=..\n..."
  std::string out = desk.run({"xdotool", "getwindowgeometry", "--shell", id});
  point p;
  auto field = [&](const std::string& name) {
    auto at = out.find("\n" + name + "=");
    return at == std::string::npos ? -1 : std::stoi(out.substr(at + name.size() + 2));
  };
  p.x = field("X");
  p.y = field("Y");
  return p;
}

// A tap on the page's title bar (press and release at once, as a touchpad gives) must not
// leave the window stuck to the pointer; pressing, moving and releasing still moves it.
TEST_F(App, QuickClickOnTheTitleBarLeavesTheWindowWhereItIs) {
  desk.start_window_manager();
  for (const char* platform : {"macos", "linux"}) {
    SCOPED_TRACE(platform);
    std::map<std::string, std::string> env;
    if (std::string(platform) == "linux") env["VORN_DO_PLATFORM"] = "linux";
    auto app = launch_app(desk, env);
    std::string id = main_window_id(desk);
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(wait_until([&] {
      point at = window_position(desk, id);
      return at.x >= 0 && is_light_background(desk.pixel_at(at.x + k_probe_x, at.y + k_probe_y));
    })) << "the page never painted";
    // An empty part of the title bar, right of the macOS window buttons.
    point start = window_position(desk, id);
    std::string x = std::to_string(start.x + 120), y = std::to_string(start.y + 20);
    desk.run({"xdotool", "mousemove", "--sync", x, y, "click", "1"});
    desk.run({"xdotool", "mousemove", "--sync", std::to_string(start.x + 320), std::to_string(start.y + 220)});
    // The move would follow the pointer within a few frames; give it time to show.
    wait_until([] { return false; }, 800ms);
    EXPECT_EQ(window_position(desk, id), start) << "the window followed the pointer after a quick click";
    if (g_getenv("VORN_TEST_SHOTS"))
      desk.screenshot(std::string(g_getenv("VORN_TEST_SHOTS")) + "/quick-click-" + platform + ".png");

    // A real drag moves the window by what the pointer moved.
    desk.run({"xdotool", "mousemove", "--sync", x, y, "mousedown", "1"});
    for (int step = 1; step <= 5; ++step) {
      desk.run({"xdotool", "mousemove", "--sync", std::to_string(start.x + 120 + step * 10),
                std::to_string(start.y + 20 + step * 8)});
    }
    desk.run({"xdotool", "mouseup", "1"});
    EXPECT_TRUE(wait_until([&] { return window_position(desk, id) == point{start.x + 50, start.y + 40}; }, 30s))
        << "a drag from " << start << " ended at " << window_position(desk, id);
    app->terminate();
    EXPECT_EQ(app->wait(), 0);
  }
}

// The app's dark theme on a light desktop: the window's frame around the page is dark too.
TEST_F(App, DarkThemeOnALightDesktopHasNoLightFrame) {
  desk.start_window_manager();
  auto app = launch_app(desk);
  ASSERT_TRUE(wait_until([&] { return stored_document(desk).has_value(); }));
  app->terminate();
  ASSERT_EQ(app->wait(), 0);
  ASSERT_TRUE(write_local_storage(desk.data_dir(), "theme", "dark"));

  app = launch_app(desk);
  std::string id = main_window_id(desk);
  ASSERT_FALSE(id.empty());
  point at;
  ASSERT_TRUE(wait_until([&] {
    at = window_position(desk, id);
    return at.x >= 0 && is_dark_background(desk.pixel_at(at.x + k_probe_x, at.y + k_probe_y));
  })) << "the page never turned dark";
  // Give the frame time to follow the page's theme, then look at the window's edges.
  wait_until([] { return false; }, 500ms);
  if (g_getenv("VORN_TEST_SHOTS")) desk.screenshot(std::string(g_getenv("VORN_TEST_SHOTS")) + "/dark-frame.png");
  for (int inset = 0; inset < 6; ++inset) {
    SCOPED_TRACE(inset);
    for (rgb px : {desk.pixel_at(at.x + inset, at.y + 300), desk.pixel_at(at.x + 300, at.y + inset)}) {
      EXPECT_LT(px.r + px.g + px.b, 3 * 0x60) << "a light frame pixel: " << px.r << "," << px.g << "," << px.b;
    }
  }
  app->terminate();
  EXPECT_EQ(app->wait(), 0);
}

class ThemeFollowsDesktop : public App {
 protected:
  void start_portal(int scheme) {
    auto env = desk.environment();
    m_portal = std::make_unique<child_process>(
        std::vector<std::string>{FAKE_PORTAL_BIN, std::to_string(scheme)}, env,
        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE));
    ASSERT_EQ(m_portal->read_line(), "ready");
  }
  void set_scheme(int scheme) {
    m_portal->write_line(std::to_string(scheme));
    ASSERT_EQ(m_portal->read_line(), "changed " + std::to_string(scheme));
  }
  rgb probe() { return desk.pixel_at(k_probe_x, k_probe_y); }

  std::unique_ptr<child_process> m_portal;
};

TEST_F(ThemeFollowsDesktop, AutoFollowsAFlipLiveAndLightDoesNot) {
  start_portal(1);
  auto app = launch_app(desk);
  ASSERT_TRUE(wait_until([&] { return is_dark_background(probe()); })) << "Auto did not start dark on a dark desktop";
  set_scheme(2);
  ASSERT_TRUE(wait_until([&] { return is_light_background(probe()); })) << "Auto did not follow the flip to light";
  set_scheme(1);
  ASSERT_TRUE(wait_until([&] { return is_dark_background(probe()); })) << "Auto did not follow the flip to dark";
  app->terminate();
  ASSERT_EQ(app->wait(), 0);

  ASSERT_TRUE(write_local_storage(desk.data_dir(), "theme", "light"));
  app = launch_app(desk);
  ASSERT_TRUE(wait_until([&] { return is_light_background(probe()); })) << "Light did not stay light";
  set_scheme(2);
  set_scheme(1);
  // Give a wrong follow time to happen, then check the page is still light.
  wait_until([] { return false; }, 1500ms);
  EXPECT_TRUE(is_light_background(probe()));
  app->terminate();
  EXPECT_EQ(app->wait(), 0);
}

}  // namespace
}  // namespace vorn::testing
