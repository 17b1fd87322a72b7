/*
 * Pins down the rules that need no window: how task ids become window labels, how numbers and
 * launch parameters are written into a page address, where a new panel goes, what the event
 * payloads contain and how the two frame stores behave. The label, number and placement checks are
 * table driven, and each case's name becomes its test's name. The functions are called directly
 * with plain values and the stores are local objects, so the tests share no state.
 */
#include "commands/focus_rules.h"

#include <gtest/gtest.h>

#include <limits>

namespace vorn::focus {
namespace {

struct label_case {
  const char* name;
  std::string task_id;
  std::string panel;
  std::string fullscreen;
};

// gtest finds this through the argument's namespace and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const label_case& c, std::ostream* os) { *os << c.name; }

class Labels : public testing::TestWithParam<label_case> {};

// Each label must satisfy one predicate and fail the other: focusfs- does not match focus- because
// its sixth character is f and not a hyphen.
TEST_P(Labels, EncodeTheTaskIdWithUnderscores) {
  EXPECT_EQ(focus_window_label(GetParam().task_id), GetParam().panel);
  EXPECT_EQ(fullscreen_focus_window_label(GetParam().task_id), GetParam().fullscreen);
  EXPECT_TRUE(is_focus_panel_label(GetParam().panel));
  EXPECT_FALSE(is_fullscreen_label(GetParam().panel));
  EXPECT_TRUE(is_fullscreen_label(GetParam().fullscreen));
  EXPECT_FALSE(is_focus_panel_label(GetParam().fullscreen));
}

// The encoding works on bytes, with an underscore before two hex digits: a slash becomes _2F, and
// the bytes C3 A9 become _C3_A9. The underscore itself is not encoded, so labels cannot be turned
// back into ids: a_20b may come from two of them. An empty id gives the bare prefix, which still
// counts as a label of its kind.
INSTANTIATE_TEST_SUITE_P(
    Cases, Labels,
    testing::Values(label_case{"PlainId", "task_17", "focus-task_17", "focusfs-task_17"},
                    label_case{"Space", "a b", "focus-a_20b", "focusfs-a_20b"},
                    label_case{"LooksEncodedAlready", "a_20b", "focus-a_20b", "focusfs-a_20b"},
                    label_case{"TwoByteLetter", "\xC3\xA9", "focus-_C3_A9", "focusfs-_C3_A9"},
                    label_case{"KeptMarks", "a-b.c_d~e", "focus-a-b.c_d~e", "focusfs-a-b.c_d~e"},
                    label_case{"Slash", "x/y", "focus-x_2Fy", "focusfs-x_2Fy"},
                    label_case{"Empty", "", "focus-", "focusfs-"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LabelKinds, OnlyThePrefixesCount) {
  EXPECT_FALSE(is_focus_panel_label("main"));
  EXPECT_FALSE(is_focus_panel_label("focus"));
  EXPECT_FALSE(is_focus_panel_label("focusx-1"));
  EXPECT_FALSE(is_fullscreen_label("focusfs"));
  EXPECT_FALSE(is_fullscreen_label("focus-fs-1"));
  // A hyphen right after focus is enough: this is the panel of a task with the id fs-1.
  EXPECT_TRUE(is_focus_panel_label("focus-fs-1"));
}

struct number_case {
  const char* name;
  double value;
  const char* text;
};

void PrintTo(const number_case& c, std::ostream* os) { *os << c.name; }

class NumberText : public testing::TestWithParam<number_case> {};

TEST_P(NumberText, ShortestPlainDecimal) { EXPECT_EQ(number_text(GetParam().value), GetParam().text); }

// No exponent appears for very large or very small values, whole numbers get no decimal point, and
// an infinite value is written as 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberText,
    testing::Values(number_case{"Whole", 25, "25"}, number_case{"Half", 12.5, "12.5"},
                    number_case{"Thousands", 1500, "1500"}, number_case{"OneThousandth", 0.001, "0.001"},
                    number_case{"Zero", 0, "0"}, number_case{"Negative", -3, "-3"},
                    number_case{"NegativeFraction", -0.25, "-0.25"},
                    number_case{"NotExactInBinary", 0.1, "0.1"}, number_case{"Third", 1.0 / 3, "0.3333333333333333"},
                    number_case{"LargeWhole", 1e21, "1000000000000000000000"},
                    number_case{"Tiny", 1.5e-7, "0.00000015"},
                    number_case{"MillisecondsOfADay", 86400000, "86400000"},
                    number_case{"BigWithFraction", 123456.789, "123456.789"},
                    number_case{"NotFinite", std::numeric_limits<double>::infinity(), "0"}),
    [](const auto& info) { return std::string(info.param.name); });

// 0.1 + 0.2 is 0.30000000000000004, so rounding to fewer digits would already lose the exact
// match.
TEST(NumberText, ReadsBackAsTheSameValue) {
  for (double v : {0.1 + 0.2, 1e-10, 98765.4321, 2.5e15, 1.0 / 7})
    EXPECT_EQ(std::stod(number_text(v)), v) << number_text(v);
}

TEST(PageAddress, PanelAndFullScreenLaunchParameters) {
  EXPECT_EQ(focus_page_address("task_1", "Write report", 25, 1500, false),
            "index.html?focus=1&taskId=task_1&taskName=Write%20report&duration=25&timeSpent=1500");
  // Missing numbers become 0 in the address, while the event payload below keeps a missing
  // duration as null.
  EXPECT_EQ(focus_page_address("task_1", "Write", std::nullopt, std::nullopt, true),
            "index.html?focus=1&fullscreen=1&taskId=task_1&taskName=Write&duration=0&timeSpent=0");
  // Texts that would end or split a query parameter, and letters beyond ASCII, arrive intact.
  EXPECT_EQ(focus_page_address("a b", "Tom & Jerry = caf\xC3\xA9?#", 12.5, 0.001, false),
            "index.html?focus=1&taskId=a%20b&taskName=Tom%20%26%20Jerry%20%3D%20caf%C3%A9%3F%23&duration=12.5"
            "&timeSpent=0.001");
}

struct placement_case {
  const char* name;
  placement_input in;
  point expected;
};

void PrintTo(const placement_case& c, std::ostream* os) { *os << c.name; }

class Placement : public testing::TestWithParam<placement_case> {};

// With both side anchors the panel starts 12 pixels inside the button: 100 + 300 + 12 = 412, and
// 50 + 200 = 250 down. With main at x 1000 it would run from 1312 to 1672, past 1440, so it ends
// at 1312 instead: 1312 - 360 = 952. It is also kept from going left of the monitor: -500 + 312 =
// -188 becomes 0.
TEST_P(Placement, FollowsTheButton) {
  EXPECT_EQ(place_focus_panel(GetParam().in), GetParam().expected);
}

const frame k_monitor{0, 0, 1440, 900};

// With a side anchor missing, the panel goes 32 pixels in from main's corner plus 28 for each
// further panel, both ways: 100 + 32 + 56 = 188 and 50 + 32 + 56 = 138 for the third. Without main
// the start is 120, so the third is at 176, and a count of 0 gives the same place as a first
// panel. An unknown width is taken as 320: 1412 - 320 = 1092.
INSTANTIATE_TEST_SUITE_P(
    Cases, Placement,
    testing::Values(
        // The first panel of a task whose button is at 300..324, 200 down, in a main window at
        // (100, 50).
        placement_case{"BesideTheButton", {1, point{100, 50}, 360, 300, 324, 200, k_monitor}, {412, 250}},
        // Too far right for the monitor: the panel ends 12 pixels inside the button's right edge.
        placement_case{"FlipsLeftAtTheMonitorEdge", {1, point{1000, 50}, 360, 300, 324, 200, k_monitor}, {952, 250}},
        placement_case{"ClampedToTheMonitorsLeftEdge",
                       {1, point{-500, 50}, 360, 300, 324, 200, k_monitor},
                       {0, 250}},
        placement_case{"MonitorNarrowerThanThePanel",
                       {1, point{0, 0}, 360, 10, 30, 5, frame{100, 0, 200, 900}},
                       {100, 5}},
        placement_case{"SecondMonitorToTheRight",
                       {1, point{1500, 50}, 360, 300, 324, 200, frame{1440, 0, 1920, 1080}},
                       {1812, 250}},
        // Three panels: each further one 28 pixels lower (and, away from a button, further right).
        placement_case{"ThirdPanelStaggersDown", {3, point{100, 50}, 360, 300, 324, 200, k_monitor}, {412, 306}},
        placement_case{"NoAnchors", {3, point{100, 50}, 360, std::nullopt, std::nullopt, 200, k_monitor}, {188, 138}},
        placement_case{"OnlyOneAnchor", {1, point{100, 50}, 360, 300, std::nullopt, 200, k_monitor}, {132, 82}},
        placement_case{"NoMainWindow", {3, std::nullopt, 360, 300, 324, 200, k_monitor}, {176, 176}},
        placement_case{"NoPanelsCounted", {0, std::nullopt, 360, 300, 324, 200, k_monitor}, {120, 120}},
        placement_case{"NoAnchorTop", {1, point{100, 50}, 360, 300, 324, std::nullopt, k_monitor}, {412, 82}},
        placement_case{"UnknownWidthCounts320", {1, point{1100, 50}, std::nullopt, 300, 324, 200, k_monitor}, {1092, 250}},
        // Without a monitor the panel ends inside the button whenever it is wider than the button.
        placement_case{"NoMonitor", {1, point{100, 50}, 360, 300, 324, 200, std::nullopt}, {52, 250}},
        placement_case{"NoMonitorNarrowPanel", {1, point{100, 50}, 10, 300, 324, 200, std::nullopt}, {412, 250}}),
    [](const auto& info) { return std::string(info.param.name); });

// Comparing the dumped text also fixes number types: 25 goes in and 25.0 comes out, as the value
// is held as a double. A missing flag leaves its member out, whereas a missing duration stays in
// as null.
TEST(Payloads, MembersInAlphabeticalOrder) {
  EXPECT_EQ(enter_focus_mode_payload("t1", "Name", 25, 1500, false).dump(),
            R"({"duration":25.0,"initialTimeSpent":1500.0,"preserveWindowGeometry":false,"taskId":"t1","taskName":"Name"})");
  EXPECT_EQ(enter_focus_mode_payload("t1", "Name", std::nullopt, std::nullopt, std::nullopt).dump(),
            R"({"duration":null,"initialTimeSpent":0.0,"taskId":"t1","taskName":"Name"})");
  EXPECT_EQ(focus_opened_payload("t1").dump(), R"({"activeTaskId":"t1","openedTaskId":"t1"})");
  EXPECT_EQ(focus_closed_payload(std::nullopt).dump(), R"({"activeTaskId":null,"closedTaskId":null})");
  EXPECT_EQ(focus_closed_payload("t1").dump(), R"({"activeTaskId":null,"closedTaskId":"t1"})");
  EXPECT_EQ(focus_active_payload(std::nullopt).dump(), R"({"activeTaskId":null})");
  EXPECT_EQ(focus_home_payload("t1", true, 90000).dump(),
            R"({"activeTaskId":null,"closedTaskId":"t1","completeOnHome":true,"elapsedMs":90000.0})");
  EXPECT_EQ(focus_home_payload("t1", false, std::nullopt).dump(),
            R"({"activeTaskId":null,"closedTaskId":"t1","completeOnHome":false,"elapsedMs":null})");
}

// Reading leaves the frame in place, so later panels can open from it until another replaces it.
TEST(FrameStores, LastFrameIsReplacedAndKept) {
  last_panel_frame_store store;
  EXPECT_EQ(store.get(), std::nullopt);
  store.put({1, 2, 3, 4});
  store.put({5, 6, 7, 8});
  EXPECT_EQ(store.get(), (frame{5, 6, 7, 8}));
  EXPECT_EQ(store.get(), (frame{5, 6, 7, 8}));
}

// Taking removes the frame and affects that task alone; an unknown task gives an empty result, not
// an error.
TEST(FrameStores, HandoffFramesAreTakenOncePerTask) {
  handoff_frame_store store;
  store.put("a", {1, 2, 3, 4});
  store.put("a", {5, 6, 7, 8});
  store.put("b", {9, 9, 9, 9});
  EXPECT_EQ(store.take("a"), (frame{5, 6, 7, 8}));
  EXPECT_EQ(store.take("a"), std::nullopt);
  EXPECT_EQ(store.take("b"), (frame{9, 9, 9, 9}));
  EXPECT_EQ(store.take("missing"), std::nullopt);
}

}  // namespace
}  // namespace vorn::focus
