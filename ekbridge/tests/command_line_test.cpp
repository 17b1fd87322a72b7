// The command line of the real program: operation words, argument counts,
// and the promises every run keeps (one JSON line, status 0, no stderr).
#include <sys/stat.h>

#include "program.h"

namespace ekbridge_test {
namespace {

using json = nlohmann::json;

// The store only takes hrefs that end in ".ics" and do not start with a dot, so this name has to
// keep that form for the tests to reach the file.
const std::string reminder_href = "r1.ics";
// An id is the list's directory name, a slash and the file name, here "work/r1.ics". It must stay
// below reminder_href: strings at namespace scope are initialised in the order they are defined,
// and this one reads the other.
const std::string reminder_id = "work/" + reminder_href;

// Gives each test a list "work" with one reminder in it. The list gets no displayname file here,
// so its name falls back to the directory name, which is why the "lists" answer shows "work"
// twice.
class command_line_store : public store_fixture {
protected:
    void SetUp() override {
        store_fixture::SetUp();
        // 20240101T120000Z is 1704067200 for midnight plus 43200 seconds, the 1704110400 that the
        // "tasks" case expects. COMPLETED and LAST-MODIFIED are left out, so those two dates print
        // as 0.
        put("work", reminder_href, vtodo("UID:r1\r\nSUMMARY:Existing\r\nCREATED:20240101T120000Z\r\n"));
    }
};

struct answer_case {
    const char* name;
    std::vector<std::string> args;
    std::string answer;
};

// SetUp runs again for each parameter, so the cases that change or delete the reminder do not
// depend on the order they run in.
class answers : public command_line_store, public ::testing::WithParamInterface<answer_case> {};

// The answer is compared as text, not as parsed JSON, so key order, spacing and number format
// count too: a date that is present prints as 1704110400.0, an absent one as 0.
TEST_P(answers, are_exact) { EXPECT_EQ(ekbridge(GetParam().args), GetParam().answer); }

// Cases with too few arguments name the existing list or reminder where they name one, so their
// error can only come from the argument count. "work/nope.ics" is a well-formed id in an existing
// list, so the lookup gets as far as the missing file. An empty notes text still counts as an
// argument and succeeds.
INSTANTIATE_TEST_SUITE_P(
    command_line, answers,
    ::testing::Values(
        answer_case{"no_operation", {}, R"({"error":"No command provided"})"},
        answer_case{"capitalised_operation", {"LISTS"}, R"({"error":"Unknown command"})"},
        answer_case{"mixed_case_operation", {"Tasks", "work"}, R"({"error":"Unknown command"})"},
        answer_case{"empty_operation", {""}, R"({"error":"Unknown command"})"},
        answer_case{"option_as_operation", {"--help"}, R"({"error":"Unknown command"})"},
        answer_case{"tasks_without_list", {"tasks"}, R"({"error":"List ID required"})"},
        answer_case{"update_status_without_arguments", {"update-status"}, R"({"error":"Task ID and status required"})"},
        answer_case{"update_status_without_status", {"update-status", reminder_id},
                    R"({"error":"Task ID and status required"})"},
        answer_case{"update_title_without_title", {"update-title", reminder_id},
                    R"({"error":"Task ID and title required"})"},
        answer_case{"update_notes_without_notes", {"update-notes", reminder_id},
                    R"({"error":"Task ID and notes required"})"},
        answer_case{"delete_without_task", {"delete-task"}, R"({"error":"Task ID required"})"},
        answer_case{"create_without_title", {"create-task", "work"}, R"({"error":"List ID and title required"})"},
        answer_case{"create_without_arguments", {"create-task"}, R"({"error":"List ID and title required"})"},
        answer_case{"tasks_of_unknown_list", {"tasks", "nope"}, R"({"error":"List not found"})"},
        answer_case{"create_in_unknown_list", {"create-task", "nope", "x"}, R"({"error":"List not found"})"},
        answer_case{"update_unknown_task", {"update-status", "work/nope.ics", "true"}, R"({"error":"Task not found"})"},
        answer_case{"title_of_unknown_task", {"update-title", "work/nope.ics", "t"}, R"({"error":"Task not found"})"},
        answer_case{"notes_of_unknown_task", {"update-notes", "work/nope.ics", "n"}, R"({"error":"Task not found"})"},
        answer_case{"delete_unknown_task", {"delete-task", "work/nope.ics"}, R"({"error":"Task not found"})"},
        answer_case{"update_status", {"update-status", reminder_id, "true"}, R"({"success":true})"},
        answer_case{"update_title", {"update-title", reminder_id, "t"}, R"({"success":true})"},
        answer_case{"update_notes", {"update-notes", reminder_id, ""}, R"({"success":true})"},
        answer_case{"delete", {"delete-task", reminder_id}, R"({"success":true})"},
        answer_case{"lists", {"lists"}, R"([{"id":"work","name":"work"}])"},
        answer_case{"extra_arguments_are_ignored", {"lists", "work", "--verbose"},
                    R"([{"id":"work","name":"work"}])"},
        answer_case{"tasks",
                    {"tasks", "work", "extra", "more"},
                    R"([{"id":"work/r1.ics","name":"Existing","completed":false,"notes":"",)"
                    R"("creationDate":1704110400.0,"completionDate":0,"lastModifiedDate":0}])"}),
    [](const ::testing::TestParamInfo<answer_case>& info) { return std::string(info.param.name); });

struct status_case {
    const char* name;
    std::string status;
    bool completed;
};

class status_argument : public command_line_store, public ::testing::WithParamInterface<status_case> {};

// For "TRUE" the first run completes the reminder and the second must make it open again. A
// program that accepted the word but left the file alone would fail here.
TEST_P(status_argument, completes_only_for_exactly_true) {
    // Start from the opposite state so that every case shows a change.
    ASSERT_EQ(ekbridge({"update-status", reminder_id, GetParam().completed ? "false" : "true"}), R"({"success":true})");
    // The extra argument must not alter the result or turn it into an error.
    ASSERT_EQ(ekbridge({"update-status", reminder_id, GetParam().status, "ignored"}), R"({"success":true})");
    // A separate run reads the state back from the store. Index 0 is the fixture's reminder, the
    // only one in the list.
    EXPECT_EQ(ekbridge_json({"tasks", "work"})[0]["completed"], GetParam().completed);
}

// Any word but the exact "true" means not completed and is no error: case, padding and the empty
// text are not smoothed over.
INSTANTIATE_TEST_SUITE_P(command_line, status_argument,
                         ::testing::Values(status_case{"true", "true", true}, status_case{"false", "false", false},
                                           status_case{"capitals", "TRUE", false},
                                           status_case{"title_case", "True", false},
                                           status_case{"digit", "1", false}, status_case{"yes", "yes", false},
                                           status_case{"empty", "", false},
                                           status_case{"padded", " true", false}),
                         [](const ::testing::TestParamInfo<status_case>& info) {
                             // GoogleTest builds the test's name from this, so case names must be
                             // unique and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

struct title_case {
    const char* name;
    std::string title;
};

class titles : public command_line_store, public ::testing::WithParamInterface<title_case> {};

// Sends the same text through all three ways in: the title of a new reminder, a changed title and
// changed notes. Each must come back unaltered.
TEST_P(titles, are_data_not_options) {
    json created = ekbridge_json({"create-task", "work", GetParam().title});
    ASSERT_TRUE(created.contains("id")) << created;
    json tasks = ekbridge_json({"tasks", "work"});
    // The list now holds two reminders, so the new one is found by its id and not by position.
    // Without the flag, a loop that matched nothing would pass.
    bool found = false;
    for (const json& t : tasks)
        if (t["id"] == created["id"]) {
            found = true;
            EXPECT_EQ(t["name"], GetParam().title);
        }
    EXPECT_TRUE(found);

    ASSERT_EQ(ekbridge({"update-title", reminder_id, GetParam().title}), R"({"success":true})");
    ASSERT_EQ(ekbridge({"update-notes", reminder_id, GetParam().title}), R"({"success":true})");
    json updated = ekbridge_json({"tasks", "work"});
    for (const json& t : updated)
        if (t["id"] == reminder_id) {
            EXPECT_EQ(t["name"], GetParam().title);
            EXPECT_EQ(t["notes"], GetParam().title);
        }
}

// "quotes_and_lines" holds a real line break and also a backslash followed by "n"; the two must
// stay distinct after iCalendar escaping. In "icalendar_syntax" an unescaped line break would
// start a new content line with BEGIN:VEVENT.
INSTANTIATE_TEST_SUITE_P(command_line, titles,
                         ::testing::Values(title_case{"double_dash", "--x"}, title_case{"dash", "-"},
                                           title_case{"help", "--help"}, title_case{"end_of_options", "--"},
                                           title_case{"shell_characters", "a; rm -rf / && $(echo x) `y` | *"},
                                           title_case{"quotes_and_lines", "\"quoted\" 'single'\nnext line\\n"},
                                           title_case{"icalendar_syntax", "X:END:VTODO\nBEGIN:VEVENT;X=\"a:b\""},
                                           title_case{"unicode", "Købmand 🛒 – 買い物"}),
                         [](const ::testing::TestParamInfo<title_case>& info) {
                             return std::string(info.param.name);
                         });

// An empty title is a value, not a missing argument, and no substitute name is shown for it.
TEST_F(command_line_store, empty_title_is_kept_empty) {
    ASSERT_EQ(ekbridge({"update-title", reminder_id, ""}), R"({"success":true})");
    EXPECT_EQ(ekbridge_json({"tasks", "work"})[0]["name"], "");
}

// ---------------------------------------------------------------------------
// Access to the store

class access : public store_fixture {};

// The argument lists include ones that would otherwise fail with their own errors, such as no
// operation or an unknown one. Getting the same answer for all of them shows that the store is
// opened first.
TEST_F(access, is_denied_before_anything_else_when_the_root_cannot_be_opened) {
    write_file(m_base / "a-file", "x");
    process_options blocked;
    // The path leads through a regular file, so opening it fails with ENOTDIR. The store creates a
    // root only after ENOENT, so it gives up here.
    blocked.env["VORN_REMINDERS_DIR"] = (m_base / "a-file" / "reminders").string();
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{}, {"lists"}, {"LISTS"}, {"tasks"}, {"create-task", "a", "b"}})
        EXPECT_EQ(ekbridge(args, blocked), R"({"error":"Permission denied"})");
}

TEST_F(access, creates_the_root_on_first_use_with_one_list) {
    process_options fresh;
    // Neither the root nor its parents exist. The store makes the parents first, then the root by
    // itself, so that it can tell whether this run created it.
    fresh.env["VORN_REMINDERS_DIR"] = (m_base / "new" / "nested" / "root").string();
    const std::string first = R"([{"id":"reminders","name":"Reminders"}])";
    EXPECT_EQ(ekbridge({"lists"}, fresh), first);
    EXPECT_TRUE(std::filesystem::is_directory(m_base / "new" / "nested" / "root"));
    // The name is written without a line break at the end.
    EXPECT_EQ(read_file(m_base / "new" / "nested" / "root" / "reminders" / "displayname"), "Reminders");
    // Only the run that makes the root adds it: a list the user removed stays removed.
    std::filesystem::remove_all(m_base / "new" / "nested" / "root" / "reminders");
    // The root exists by now, so it opens at once and no first list is added.
    EXPECT_EQ(ekbridge({"lists"}, fresh), "[]");
}

TEST_F(access, defaults_to_the_data_home) {
    process_options data_home;
    data_home.env["VORN_REMINDERS_DIR"] = std::nullopt;
    data_home.env["XDG_DATA_HOME"] = (m_base / "data").string();
    EXPECT_EQ(ekbridge({"lists"}, data_home), R"([{"id":"reminders","name":"Reminders"}])");
    // This is the root, not the list: the first list has the same directory name and lies one
    // level further down.
    EXPECT_TRUE(std::filesystem::is_directory(m_base / "data" / "vorn-do" / "reminders"));
}

TEST_F(access, falls_back_to_local_share_in_home) {
    process_options home;
    home.env["VORN_REMINDERS_DIR"] = std::nullopt;
    home.env["XDG_DATA_HOME"] = std::nullopt;
    // With no data home set, GLib falls back to .local/share under HOME. Pointing HOME into the
    // test's directory keeps the run out of the user's own reminders.
    home.env["HOME"] = (m_base / "home").string();
    EXPECT_EQ(ekbridge({"lists"}, home), R"([{"id":"reminders","name":"Reminders"}])");
    EXPECT_TRUE(std::filesystem::is_directory(m_base / "home" / ".local" / "share" / "vorn-do" / "reminders"));
}

TEST_F(access, empty_store_variable_means_the_default) {
    process_options empty;
    // Set but empty is treated like unset. Taken literally, an empty root cannot be opened, and
    // the answer would be an error.
    empty.env["VORN_REMINDERS_DIR"] = "";
    empty.env["XDG_DATA_HOME"] = (m_base / "data").string();
    EXPECT_EQ(ekbridge({"lists"}, empty), R"([{"id":"reminders","name":"Reminders"}])");
    EXPECT_TRUE(std::filesystem::is_directory(m_base / "data" / "vorn-do" / "reminders"));
}

}  // namespace
}  // namespace ekbridge_test
