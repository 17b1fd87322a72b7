#include "platform/shell_rules.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>

namespace vorn::shell {
namespace {

TEST(ShellRules, PageAddressUsesTheOwnSchemeOnLocalhost) {
  EXPECT_EQ(page_address("index.html"), "vorn://localhost/index.html");
  EXPECT_EQ(page_address("index.html?focus=1"), "vorn://localhost/index.html?focus=1");
}

TEST(ShellRules, DataDirectoryPrefersTheOverride) {
  EXPECT_EQ(data_directory(nullptr, "/home/u/.local/share"), "/home/u/.local/share/vorn-do");
  EXPECT_EQ(data_directory("", "/home/u/.local/share"), "/home/u/.local/share/vorn-do");
  EXPECT_EQ(data_directory("/tmp/x", "/home/u/.local/share"), "/tmp/x");
}

TEST(ShellRules, MacosUserAgentUnlessPlatformIsLinux) {
  EXPECT_TRUE(use_macos_user_agent(nullptr));
  EXPECT_TRUE(use_macos_user_agent(""));
  EXPECT_TRUE(use_macos_user_agent("macos"));
  EXPECT_TRUE(use_macos_user_agent("Linux"));
  EXPECT_FALSE(use_macos_user_agent("linux"));
  EXPECT_NE(std::string(k_macos_user_agent).find("Macintosh"), std::string::npos);
}

struct zoom_case {
  const char* name;
  double current;
  zoom_step step;
  double expected;
};

void PrintTo(const zoom_case& c, std::ostream* out) { *out << c.name; }

class ZoomSteps : public testing::TestWithParam<zoom_case> {};

TEST_P(ZoomSteps, MoveAlongTheLevels) {
  EXPECT_DOUBLE_EQ(next_zoom_level(GetParam().current, GetParam().step), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZoomSteps,
    testing::Values(zoom_case{"InFromNormal", 1.0, zoom_step::in, 1.1},
                    zoom_case{"OutFromNormal", 1.0, zoom_step::out, 0.9},
                    zoom_case{"InStopsAtTheTop", 3.0, zoom_step::in, 3.0},
                    zoom_case{"OutStopsAtTheBottom", 0.5, zoom_step::out, 0.5},
                    zoom_case{"InFromBetweenLevels", 1.3, zoom_step::in, 1.5},
                    zoom_case{"OutFromBetweenLevels", 1.3, zoom_step::out, 1.25},
                    zoom_case{"ResetFromAnywhere", 2.5, zoom_step::reset, 1.0},
                    zoom_case{"InFromBelowTheBottom", 0.3, zoom_step::in, 0.5}),
    [](const auto& info) { return std::string(info.param.name); });

// ctest lists each case with its printed parameter: the name, not the struct's bytes.
TEST(ShellRules, ZoomCasesPrintAsTheirNames) {
  EXPECT_EQ(testing::PrintToString(zoom_case{"InFromNormal", 1.0, zoom_step::in, 1.1}), "InFromNormal");
}

TEST(ShellRules, PortalColorSchemeMapsToPreferDark) {
  EXPECT_EQ(prefer_dark_for_color_scheme(0), false);
  EXPECT_EQ(prefer_dark_for_color_scheme(1), true);
  EXPECT_EQ(prefer_dark_for_color_scheme(2), false);
  EXPECT_EQ(prefer_dark_for_color_scheme(3), std::nullopt);
}

}  // namespace
}  // namespace vorn::shell

namespace vorn::shell {
namespace {

TEST(ShellRules, DownloadNamesArePlainFileNames) {
  EXPECT_EQ(safe_download_name("vorn-do-backup-2026-12-17.json"), "vorn-do-backup-2026-12-17.json");
  EXPECT_EQ(safe_download_name("../../.bashrc"), "bashrc");
  EXPECT_EQ(safe_download_name("a/b\\c.txt"), "c.txt");
  EXPECT_EQ(safe_download_name(".hidden"), "hidden");
  EXPECT_EQ(safe_download_name(""), "download");
  EXPECT_EQ(safe_download_name("line\nbreak"), "line_break");
}

TEST(ShellRules, TakenDownloadNamesAreNumbered) {
  std::set<std::string> taken{"b.json", "b (2).json", "noext"};
  auto is_taken = [&](const std::string& n) { return taken.contains(n); };
  EXPECT_EQ(unique_download_name("a.json", is_taken), "a.json");
  EXPECT_EQ(unique_download_name("b.json", is_taken), "b (3).json");
  EXPECT_EQ(unique_download_name("noext", is_taken), "noext (2)");
}

}  // namespace
}  // namespace vorn::shell
