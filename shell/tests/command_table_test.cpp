// The argument decoder over the command table: what each kind accepts and the exact texts of
// what it refuses.
#include "lib/command_table.h"

#include <gtest/gtest.h>

#include <ostream>

#include "lib/dispatcher.h"

namespace vorn {
namespace {

using nlohmann::json;

// One row for the decoder. The arguments can be JSON of any shape, since some rows pass null or an
// array where an object is expected. An empty object has to be written json::object(), because
// bare braces would make a null value.
struct decode_case {
  const char* name;
  const char* command;
  json args;
  json expected;  // the decoded values, or {"error": text}
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// decode_case. A failing row is then shown by its name.
void PrintTo(const decode_case& c, std::ostream* out) { *out << c.name; }

class DecodeArgs : public testing::TestWithParam<decode_case> {};

TEST_P(DecodeArgs, AsTheTableSays) {
  const auto& c = GetParam();
  const command_spec* command = find_command(c.command);
  // A fatal check, because the next step dereferences the pointer.
  ASSERT_NE(command, nullptr);
  auto decoded = decode_args(*command, c.args);
  // Success and refusal are folded into one JSON value, so a single comparison covers both. The
  // error text is read only when no arguments came back.
  json got = decoded.args ? decoded.args->values : json{{"error", decoded.error}};
  // Objects compare by key, so the order in which a row writes its keys has no effect. Numbers
  // compare by value, so 320 equals 320.0.
  EXPECT_EQ(got, c.expected);
}

// The outer part says which argument of which command failed, the rest says why. A value of the
// wrong type keeps the same outer part but ends in the type found and the type expected.
const std::string k_missing_text = "invalid args `text` for command `task_updated`: command task_updated missing required key text";

// Only the first failing argument is reported: with taskId 1 and text 2, the text names taskId
// alone. Input that is not an object is refused as a whole by a command without arguments, while a
// command with arguments reports its first one as missing. An absent or null optional decodes to
// null under its own key, so open_focus_window with two texts and a null duration yields eight
// keys, six of them null. Row names become test name suffixes, so they must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeArgs,
    testing::Values(
        decode_case{"NoArgumentsFromAnEmptyObject", "get_app_version", json::object(), json::object()},
        decode_case{"UnknownKeysAreIgnored", "get_app_version", {{"x", 1}}, json::object()},
        decode_case{"NoArgumentsButNull", "get_app_version", nullptr,
                    {{"error", "invalid args for command `get_app_version`: invalid type: null, expected a map"}}},
        decode_case{"NoArgumentsButAnArray", "window_close", json::array(),
                    {{"error", "invalid args for command `window_close`: invalid type: sequence, expected a map"}}},
        decode_case{"TextsInOrder", "task_updated", {{"text", "b"}, {"taskId", "a"}}, {{"taskId", "a"}, {"text", "b"}}},
        decode_case{"MissingRequiredText", "task_updated", {{"taskId", "a"}}, {{"error", k_missing_text}}},
        decode_case{"NullRequiredText", "task_updated", {{"taskId", "a"}, {"text", nullptr}},
                    {{"error", "invalid args `text` for command `task_updated`: invalid type: null, expected a string"}}},
        decode_case{"FirstFailingArgumentWins", "task_updated", {{"taskId", 1}, {"text", 2}},
                    {{"error", "invalid args `taskId` for command `task_updated`: invalid type: integer, expected a string"}}},
        decode_case{"ArgumentsNotAnObject", "task_updated", json::array({"a", "b"}),
                    {{"error", "invalid args `taskId` for command `task_updated`: command task_updated missing required key taskId"}}},
        decode_case{"IntegerIsANumber", "set_focus_window_height", {{"height", 320}}, {{"height", 320.0}}},
        decode_case{"FractionIsANumber", "set_focus_window_size", {{"width", 320.5}}, {{"width", 320.5}}},
        decode_case{"NullRequiredNumber", "set_focus_window_height", {{"height", nullptr}},
                    {{"error", "invalid args `height` for command `set_focus_window_height`: invalid type: null, "
                               "expected f64"}}},
        decode_case{"DigitsAreNotANumber", "open_focus_window", {{"taskId", "t"}, {"taskName", "n"}, {"duration", "25"}},
                    {{"error", "invalid args `duration` for command `open_focus_window`: invalid type: string, expected f64"}}},
        decode_case{"OptionalsAbsentOrNullAreNotGiven", "open_focus_window",
                    {{"taskId", "t"}, {"taskName", "n"}, {"duration", nullptr}},
                    {{"taskId", "t"}, {"taskName", "n"}, {"duration", nullptr}, {"timeSpent", nullptr},
                     {"anchorLeft", nullptr}, {"anchorRight", nullptr}, {"anchorTop", nullptr},
                     {"preserveWindowGeometry", nullptr}}},
        decode_case{"TextIsNotAYesNo", "update_reminders_status", {{"taskId", "r"}, {"completed", "true"}},
                    {{"error", "invalid args `completed` for command `update_reminders_status`: invalid type: string, "
                               "expected a boolean"}}},
        decode_case{"YesNo", "set_focus_mode_window_state", {{"enabled", false}}, {{"enabled", false}}},
        decode_case{"WrongTypeOfOptional", "exit_fullscreen_focus_to_home",
                    {{"taskId", "t"}, {"completeOnHome", json::array()}},
                    {{"error", "invalid args `completeOnHome` for command `exit_fullscreen_focus_to_home`: invalid "
                               "type: sequence, expected a boolean"}}},
        decode_case{"OptionalsWithoutAnObject", "focus_status_changed", nullptr,
                    {{"error", "invalid args `activeTaskId` for command `focus_status_changed`: command "
                               "focus_status_changed missing required key activeTaskId"}}},
        decode_case{"MapIsNotAText", "fetch_reminders_tasks", {{"listId", {{"a", 1}}}},
                    {{"error", "invalid args `listId` for command `fetch_reminders_tasks`: invalid type: map, expected a string"}}},
        decode_case{"FalseIsNamed", "fetch_reminders_tasks", {{"listId", false}},
                    {{"error", "invalid args `listId` for command `fetch_reminders_tasks`: invalid type: boolean "
                               "`false`, expected a string"}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct name_case {
  const char* name;
  const char* command;
  bool found;
};

void PrintTo(const name_case& c, std::ostream* out) { *out << c.name; }

class CommandNames : public testing::TestWithParam<name_case> {};

// Only found or not found is compared here; that the right entry comes back is checked over the
// whole table further down.
TEST_P(CommandNames, MatchExactly) { EXPECT_EQ(find_command(GetParam().command) != nullptr, GetParam().found); }

INSTANTIATE_TEST_SUITE_P(Cases, CommandNames,
                         testing::Values(name_case{"Exact", "get_app_version", true},
                                         name_case{"Longest", "open_reminders_privacy_settings", true},
                                         name_case{"CapitalFirstLetter", "Get_app_version", false},
                                         name_case{"TrailingSpace", "get_app_version ", false},
                                         name_case{"LastLetterMissing", "get_app_versio", false},
                                         name_case{"PageApiOperation", "brael:event.listen", false},
                                         name_case{"Empty", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The page's twenty-eight commands, the four that keep Basecamp's secrets in the keyring, and the
// two that let the page tell the shell its theme and open the downloads folder.
TEST(CommandTable, HasTheThirtyFourCommandsOnce) {
  auto table = command_table();
  EXPECT_EQ(table.size(), 34u);
  // The addresses must match, so command_table() has to give a view of the same entries that
  // find_command searches; a copied table would fail. If two entries shared a name, the lookup
  // could return only one of them and the other comparison would fail, so this loop also proves
  // the names unique.
  for (const auto& command : table) EXPECT_EQ(find_command(command.name), &command) << command.name;
  EXPECT_EQ(command_not_found("Get_app_version"), "Command Get_app_version not found");
}

}  // namespace
}  // namespace vorn
