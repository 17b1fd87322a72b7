/*
 * Pins down the shell's small decision functions: page addresses, the data directory, the user
 * agent, zoom steps, dark mode, the font stack and download names. Each test passes its inputs
 * directly, and facts about the machine, such as installed fonts or names already taken, come in
 * as lambdas over a local set. The exception is the comparison with the page's style sheet, which
 * reads src/styles.css below VORN_SOURCE_DIR. The tests share no mutable state, so they can run in
 * any order.
 */
#include "platform/shell_rules.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <sstream>

namespace vorn::shell {
namespace {

TEST(ShellRules, PageAddressUsesTheOwnSchemeOnLocalhost) {
  EXPECT_EQ(page_address("index.html"), "vorn://localhost/index.html");
  EXPECT_EQ(page_address("index.html?focus=1"), "vorn://localhost/index.html?focus=1");
}

// An empty override counts as none, just like null. The fallback gets "vorn-do" appended, while an
// override is used exactly as given.
TEST(ShellRules, DataDirectoryPrefersTheOverride) {
  EXPECT_EQ(data_directory(nullptr, "/home/u/.local/share"), "/home/u/.local/share/vorn-do");
  EXPECT_EQ(data_directory("", "/home/u/.local/share"), "/home/u/.local/share/vorn-do");
  EXPECT_EQ(data_directory("/tmp/x", "/home/u/.local/share"), "/tmp/x");
}

// The match is exact and case-sensitive: "Linux" still selects the macOS agent, as do null and the
// empty string.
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

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// zoom_case.
void PrintTo(const zoom_case& c, std::ostream* out) { *out << c.name; }

class ZoomSteps : public testing::TestWithParam<zoom_case> {};

TEST_P(ZoomSteps, MoveAlongTheLevels) {
  EXPECT_DOUBLE_EQ(next_zoom_level(GetParam().current, GetParam().step), GetParam().expected);
}

// The current zoom need not be a level itself: from 1.3, in goes to 1.5 and out to 1.25, the
// nearest neighbours. At either end a step leaves the value alone. The names become part of the
// test names, so they must be unique and hold no spaces.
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

// An unknown value such as 3 must give nullopt, not false, so callers can tell "no answer" from
// "light".
TEST(ShellRules, PortalColorSchemeMapsToPreferDark) {
  EXPECT_EQ(prefer_dark_for_color_scheme(0), false);
  EXPECT_EQ(prefer_dark_for_color_scheme(1), true);
  EXPECT_EQ(prefer_dark_for_color_scheme(2), false);
  EXPECT_EQ(prefer_dark_for_color_scheme(3), std::nullopt);
}

TEST(ShellRules, TheDesktopFontStackKeepsOnlyInstalledFamiliesInOrder) {
  struct font_case {
    std::set<std::string_view> installed;
    std::string stack;
  };
  // "Lato" is installed but missing from the result, because installed families outside the
  // shell's own list are not added. With nothing installed, only the generic family remains.
  const font_case cases[] = {
      {{}, "sans-serif"},
      {{"Cantarell"}, "\"Cantarell\", sans-serif"},
      {{"Ubuntu", "Roboto"}, "\"Roboto\", \"Ubuntu\", sans-serif"},
      {{"Segoe UI", "Lato"}, "\"Segoe UI\", sans-serif"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(installed_font_stack([&](std::string_view family) { return c.installed.contains(family); }), c.stack);
  }
  EXPECT_EQ(desktop_font_style_sheet("sans-serif"), ":root { --desktop-font-stack: sans-serif; }");
}

// The shell's copy of the stack must be the one the page's style sheet declares, or the page's font
// would depend on whether it runs in the shell.
TEST(ShellRules, TheShellsFontStackIsThePagesOwn) {
  std::ifstream file(VORN_SOURCE_DIR "/src/styles.css");
  ASSERT_TRUE(file) << "src/styles.css not found";
  // The empty braces become an end-of-stream iterator, so the whole file is read.
  std::string css((std::istreambuf_iterator<char>(file)), {});
  const std::string_view lead = "font-family: var(--desktop-font-stack, ";
  auto at = css.find(lead);
  ASSERT_NE(at, std::string::npos) << "the body's font stack does not use --desktop-font-stack";
  auto end = css.find(");", at);
  ASSERT_NE(end, std::string::npos);
  std::vector<std::string> declared;
  std::stringstream list(css.substr(at + lead.size(), end - at - lead.size()));
  for (std::string family; std::getline(list, family, ',');) {
    // Splitting at commas leaves a leading space on each family. A blank entry is erased entirely,
    // which is why front() is guarded by the empty check. Dropping the first and last characters
    // then turns 'Segoe UI' into Segoe UI.
    family.erase(0, family.find_first_not_of(' '));
    if (!family.empty() && (family.front() == '\'' || family.front() == '"')) family = family.substr(1, family.size() - 2);
    declared.push_back(family);
  }
  // Comparing vectors checks order as well as content, with the generic family last.
  std::vector<std::string> shells(k_page_font_families.begin(), k_page_font_families.end());
  shells.emplace_back(k_page_generic_font);
  EXPECT_EQ(declared, shells);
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

// Numbering starts at 2 and goes before the extension: b.json and b (2).json are taken, so the
// result is b (3).json. Without an extension the number goes at the end.
TEST(ShellRules, TakenDownloadNamesAreNumbered) {
  std::set<std::string> taken{"b.json", "b (2).json", "noext"};
  auto is_taken = [&](const std::string& n) { return taken.contains(n); };
  EXPECT_EQ(unique_download_name("a.json", is_taken), "a.json");
  EXPECT_EQ(unique_download_name("b.json", is_taken), "b (3).json");
  EXPECT_EQ(unique_download_name("noext", is_taken), "noext (2)");
}

}  // namespace
}  // namespace vorn::shell
