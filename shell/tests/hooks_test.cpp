// Deep links: the matcher of second-launch arguments, the start-up hook and the second-launch
// callback, against a shell that records what it is asked to do.
#include "lib/hooks.h"

#include <gtest/gtest.h>

#include <ostream>

#include "lib/deep_link.h"

namespace vorn {
namespace {

using nlohmann::json;

// Emits and focuses go into one list, so a single comparison checks what was asked and in which
// order. The three window operations no hook should need answer with an error text and leave no
// entry in the list.
class recording_shell final : public shell_api {
 public:
  bool has_main = true;
  std::vector<std::string> actions;

  // "main" is the sole label that can exist, and setting has_main to false models a shell whose
  // main window is gone.
  bool window_exists(std::string_view label) override { return has_main && label == "main"; }
  shell_error emit(std::string_view event, const json& payload) override {
    actions.push_back("emit " + std::string(event) + " " + payload.dump());
    return std::nullopt;
  }
  shell_error focus_window(std::string_view label) override {
    actions.push_back("focus " + std::string(label));
    return std::nullopt;
  }
  shell_error minimize_window(std::string_view) override { return "not expected"; }
  shell_error toggle_maximize_window(std::string_view) override { return "not expected"; }
  shell_error close_window(std::string_view) override { return "not expected"; }
};

struct link_case {
  const char* name;
  std::vector<std::string> args;
  std::optional<std::string> expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// link_case. A failure then shows the case name instead of raw bytes.
void PrintTo(const link_case& c, std::ostream* out) { *out << c.name; }

class DeepLinkMatcher : public testing::TestWithParam<link_case> {};

TEST_P(DeepLinkMatcher, TakesTheFirstPrefixedArgument) { EXPECT_EQ(first_deep_link(GetParam().args), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, DeepLinkMatcher,
    testing::Values(link_case{"SignInCallback", {"vorn-do", "vorndo://oauth-callback"}, "vorndo://oauth-callback"},
                    link_case{"FirstOfTwo", {"vorn-do", "--x", "vorndo://a", "vorndo://b"}, "vorndo://a"},
                    link_case{"ExactlyThePrefix", {"vorn-do", "vorndo://"}, "vorndo://"},
                    link_case{"Capitals", {"vorn-do", "VORNDO://x"}, std::nullopt},
                    link_case{"LeadingSpace", {"vorn-do", " vorndo://x"}, std::nullopt},
                    link_case{"OneSlash", {"vorn-do", "vorndo:/x"}, std::nullopt},
                    link_case{"ShorterThanThePrefix", {"vorn-do", "vorndo:"}, std::nullopt},
                    link_case{"NoArguments", {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct hook_case {
  const char* name;
  bool second_launch;  // else the start-up hook
  // For start-up, nullopt (no list at all) and an empty list are separate cases. Rows with
  // second_launch set must hold a list, because the test dereferences it without checking.
  std::optional<std::vector<std::string>> input;
  bool has_main;
  std::vector<std::string> expected;
};

void PrintTo(const hook_case& c, std::ostream* out) { *out << c.name; }

class DeepLinkHooks : public testing::TestWithParam<hook_case> {};

TEST_P(DeepLinkHooks, ForwardToThePages) {
  recording_shell shell;
  shell.has_main = GetParam().has_main;
  if (GetParam().second_launch)
    on_second_launch(shell, *GetParam().input);
  else
    run_startup_hook(shell, GetParam().input);
  // The whole list is compared, so a missing, additional or reordered action fails the case.
  EXPECT_EQ(shell.actions, GetParam().expected);
}

// Start-up forwards both addresses of its list in order and focuses nothing. A second launch
// forwards the first link alone and then focuses the window. Without a link, or without the main
// window, neither hook leaves a trace.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeepLinkHooks,
    testing::Values(
        hook_case{"StartUpWithTwoAddressesInOrder", false,
                  std::vector<std::string>{"vorndo://one", "vorndo://two?x=1"}, true,
                  {R"(emit deep-link-received "vorndo://one")", R"(emit deep-link-received "vorndo://two?x=1")"}},
        hook_case{"StartUpWithoutAList", false, std::nullopt, true, {}},
        hook_case{"StartUpWithAnEmptyList", false, std::vector<std::string>{}, true, {}},
        hook_case{"StartUpWithoutTheMainWindow", false, std::vector<std::string>{"vorndo://one"}, false, {}},
        hook_case{"SecondLaunchForwardsAndFocuses", true,
                  std::vector<std::string>{"vorn-do", "vorndo://oauth-callback?code=1"}, true,
                  {R"(emit deep-link-received "vorndo://oauth-callback?code=1")", "focus main"}},
        hook_case{"SecondLaunchOnlyTheFirst", true, std::vector<std::string>{"vorn-do", "vorndo://a", "vorndo://b"},
                  true, {R"(emit deep-link-received "vorndo://a")", "focus main"}},
        hook_case{"SecondLaunchWithoutALinkDoesNothing", true, std::vector<std::string>{"vorn-do", "--new"}, true, {}},
        hook_case{"SecondLaunchWithoutTheMainWindow", true, std::vector<std::string>{"vorn-do", "vorndo://a"}, false,
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The cut is made at "?" in the first address and at "#" in the second, since either part can
// carry a token.
TEST(DeepLink, LogLinesLeaveTheQueryOut) {
  EXPECT_EQ(without_query("vorndo://oauth-callback?access_token=secret"), "vorndo://oauth-callback");
  EXPECT_EQ(without_query("https://a.example/x#token"), "https://a.example/x");
}

TEST(DeepLink, LaunchAddressesAsWrittenBack) {
  using list = std::vector<std::string>;
  // The https address is dropped because its scheme is not in the list passed as second argument.
  // When nothing qualifies, the result is nullopt and not an empty list.
  EXPECT_EQ(launch_addresses({"vorn-do", "--flag", "vorndo://host/a", "https://a.example/"}, {"vorndo"}),
            list{"vorndo://host/a"});
  EXPECT_EQ(launch_addresses({"vorn-do", "--flag"}, {"vorndo"}), std::nullopt);
  // GLib cannot write this one back (a path of "//first" and no host); it is skipped, not a crash.
  EXPECT_EQ(launch_addresses({"vorn-do", "vorndo:/.//first", "vorndo://second"}, {"vorndo"}),
            list{"vorndo://second"});
  // Skipping the only candidate must give the same nullopt as finding none.
  EXPECT_EQ(launch_addresses({"vorn-do", "vorndo:/.//first"}, {"vorndo"}), std::nullopt);
}

}  // namespace
}  // namespace vorn
