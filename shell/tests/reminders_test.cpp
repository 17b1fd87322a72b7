// The reminders commands: reading the helper's answers into records, running the helper
// (fake helpers that answer canned output, write to standard error, fail, die by a signal or
// echo their arguments), and the whole road with the real helper on a temporary store.
#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

#include "commands/reminders.h"
#include "platform/resource_dir.h"

namespace vorn::commands {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Reading the helper's answers

struct read_case {
  const char* name;
  const char* output;
  const char* expected;  // the page's JSON text, or "" when an error is expected
  const char* error;     // the error text, or its start when it ends in "..."
};

// Names the row in failure output; the default would print the raw bytes of four pointers.
void PrintTo(const read_case& c, std::ostream* out) { *out << c.name; }

// Decides between success and failure by whether the row gives an expected text. The ASSERT macros
// leave only this function, not the calling test, and they require it to return void.
void expect_answer(const answer& a, const read_case& c) {
  if (*c.expected != '\0') {
    ASSERT_FALSE(a.error) << *a.error;
    // The comparison is on serialised text, so the order of the members and the form of the
    // numbers count: a date read from 0 has to be written as 0.0.
    EXPECT_EQ(a.value.dump(), c.expected);
    return;
  }
  ASSERT_TRUE(a.error) << "answered " << a.value.dump();
  std::string error = c.error;
  // A trailing "..." is cut off and the remaining text has to be the start of the error. This is
  // for messages whose tail is not fixed here, such as the detail after "Failed to parse reminders
  // lists JSON: ".
  if (error.ends_with("..."))
    EXPECT_TRUE(a.error->starts_with(error.substr(0, error.size() - 3))) << *a.error;
  else
    EXPECT_EQ(*a.error, error);
}

class ListsAnswer : public ::testing::TestWithParam<read_case> {};

TEST_P(ListsAnswer, ReadsAsThePageExpects) {
  // The last argument is the label that error texts carry, here "reminders lists".
  expect_answer(read_record_list(GetParam().output, record_kind::list, "reminders lists"), GetParam());
}

// Records may be objects in any member order or arrays in the fixed order id, name, groupName,
// sourceName, with exactly four elements. The array of records may stand alone or under "lists" or
// "tasks", and "lists" wins: with {"tasks":5,"lists":[]} the bad "tasks" is not looked at. An
// "error" member counts only when it is text. A repeated member is refused in the record itself
// but tolerated inside a member that is ignored, so the check has to see repeats that an ordinary
// parse into a map would lose.
const read_case k_list_cases[] = {
    {"bare_array", R"([{"id":"a","name":"A"},{"name":"B","id":"b"}])" "\n",
     R"([{"id":"a","name":"A","groupName":null,"sourceName":null},{"id":"b","name":"B","groupName":null,"sourceName":null}])",
     ""},
    {"empty_array", "[]\n", "[]", ""},
    {"optional_members", R"([{"id":"a","name":"A","groupName":"G","sourceName":null,"colour":"red"}])",
     R"([{"id":"a","name":"A","groupName":"G","sourceName":null}])", ""},
    {"array_record", R"([["a","A",null,"iCloud"]])", R"([{"id":"a","name":"A","groupName":null,"sourceName":"iCloud"}])",
     ""},
    {"wrapped_in_lists", R"({"lists":[{"id":"a","name":"A"}]})",
     R"([{"id":"a","name":"A","groupName":null,"sourceName":null}])", ""},
    {"wrapped_in_tasks", R"({"tasks":[{"id":"a","name":"A"}]})",
     R"([{"id":"a","name":"A","groupName":null,"sourceName":null}])", ""},
    {"lists_before_tasks", R"({"tasks":5,"lists":[]})", "[]", ""},
    {"error_text", R"({"error":"Permission denied"})" "\n", "", "Ekbridge error: Permission denied"},
    {"error_not_text_with_lists", R"({"error":5,"lists":[]})", "[]", ""},
    {"error_not_text_alone", R"({"error":5})", "", "Unexpected reminders lists format from ekbridge"},
    {"lists_not_array", R"({"lists":{}})", "", "Unexpected reminders lists format from ekbridge"},
    {"scalar", "true", "", "Unexpected reminders lists format from ekbridge"},
    {"empty_output", "", "", "Failed to parse reminders lists JSON: ..."},
    {"trailing_text", "[] x", "", "Failed to parse reminders lists JSON: ..."},
    {"missing_name", R"([{"id":"a"}])", "", "Failed to parse reminders lists: missing member `name`"},
    {"repeated_member", R"([{"id":"a","name":"A","id":"b"}])", "", "Failed to parse reminders lists: a member occurs twice"},
    {"repeat_inside_ignored_member", R"([{"id":"a","name":"A","x":{"k":1,"k":2}}])",
     R"([{"id":"a","name":"A","groupName":null,"sourceName":null}])", ""},
    {"short_array_record", R"([["a","A",null]])", "", "Failed to parse reminders lists: an array of 3 elements, expected 4"},
    {"name_not_text", R"([{"id":"a","name":7}])", "", "Failed to parse reminders lists: member `name` is a number, expected a string"},
};
// The row's name becomes part of the test's name, so it has to be unique within the table and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ListsAnswer, ::testing::ValuesIn(k_list_cases),
                         [](const auto& info) { return std::string(info.param.name); });

class TasksAnswer : public ::testing::TestWithParam<read_case> {};

// Uses the same reader as the lists, with the record kind choosing which members are required and
// what type each has.
TEST_P(TasksAnswer, ReadsAsThePageExpects) {
  expect_answer(read_record_list(GetParam().output, record_kind::task, "reminders tasks"), GetParam());
}

// The array form has seven elements: id, name, completed, notes, then the creation, completion and
// last modified dates. Unlike a list's group and source, none of the members tested here may be
// left out or null. One bad record fails the whole answer, so the page does not get a partial list
// that looks complete.
const read_case k_task_cases[] = {
    {"whole_reminder",
     R"([{"lastModifiedDate":1700000100.5,"id":"l/a.ics","name":"Milk","completed":true,"notes":"2 l","creationDate":1700000000.25,"completionDate":0,"extra":1}])",
     R"([{"id":"l/a.ics","name":"Milk","completed":true,"notes":"2 l","creationDate":1700000000.25,"completionDate":0.0,"lastModifiedDate":1700000100.5}])",
     ""},
    {"array_record", R"([["x","X",false,"",0,0,0]])",
     R"([{"id":"x","name":"X","completed":false,"notes":"","creationDate":0.0,"completionDate":0.0,"lastModifiedDate":0.0}])",
     ""},
    {"missing_notes", R"([{"id":"x","name":"X","completed":false,"creationDate":0,"completionDate":0,"lastModifiedDate":0}])",
     "", "Failed to parse reminders tasks: missing member `notes`"},
    {"null_date", R"([{"id":"x","name":"X","completed":false,"notes":"","creationDate":null,"completionDate":0,"lastModifiedDate":0}])",
     "", "Failed to parse reminders tasks: member `creationDate` is null, expected a number"},
    {"text_completed", R"([{"id":"x","name":"X","completed":"true","notes":"","creationDate":0,"completionDate":0,"lastModifiedDate":0}])",
     "", "Failed to parse reminders tasks: member `completed` is a string, expected a boolean"},
    {"one_bad_of_two", R"([["x","X",false,"",0,0,0],{"id":"y"}])", "", "Failed to parse reminders tasks: ..."},
    {"list_not_found", R"({"error":"List not found"})", "", "Ekbridge error: List not found"},
    {"not_json", "{", "", "Failed to parse reminders tasks JSON: ..."},
};
INSTANTIATE_TEST_SUITE_P(Cases, TasksAnswer, ::testing::ValuesIn(k_task_cases),
                         [](const auto& info) { return std::string(info.param.name); });

class ChangeAnswer : public ::testing::TestWithParam<read_case> {};

// Changes have a reader of their own because their answer is a single result and not an array of
// records.
TEST_P(ChangeAnswer, ReadsAsThePageExpects) {
  expect_answer(read_change_result(GetParam().output, "create reminders task"), GetParam());
}

// All three members are optional and come out as null when left out, so the created answer
// {"id":"X"} has a null success. A success of false is passed on as a value, and only an error
// text makes the command fail. An error that is not text is a parse failure here, whereas the list
// reader ignores it. The array form is success, error, id, and needs all three elements.
const read_case k_change_cases[] = {
    {"success", R"({"success":true})" "\n", R"({"success":true,"error":null,"id":null})", ""},
    {"created", R"({"id":"X"})", R"({"success":null,"error":null,"id":"X"})", ""},
    {"not_successful_is_no_error", R"({"success":false})", R"({"success":false,"error":null,"id":null})", ""},
    {"empty_object", "{}", R"({"success":null,"error":null,"id":null})", ""},
    {"array_form", R"([true,null,"X"])", R"({"success":true,"error":null,"id":"X"})", ""},
    {"error_text", R"({"error":"Task not found"})", "", "Ekbridge error: Task not found"},
    {"error_not_text", R"({"error":5})", "", "Failed to parse create reminders task: member `error` is a number, expected a string"},
    {"id_not_text", R"({"id":5})", "", "Failed to parse create reminders task: member `id` is a number, expected a string"},
    {"repeated_member", R"({"id":"a","id":"b"})", "", "Failed to parse create reminders task: a member occurs twice"},
    {"array_of_two", R"([true,null])", "", "Failed to parse create reminders task: an array of 2 elements, expected 3"},
    {"scalar", "5", "", "Failed to parse create reminders task: ..."},
    {"nothing", "  \n", "", "Failed to parse create reminders task JSON: ..."},
};
INSTANTIATE_TEST_SUITE_P(Cases, ChangeAnswer, ::testing::ValuesIn(k_change_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReminderTexts, PathsAreQuotedWithEscapes) {
  EXPECT_EQ(quoted_path("/opt/vorn do/ekbridge"), "\"/opt/vorn do/ekbridge\"");
  EXPECT_EQ(quoted_path("a\"b\\c\nd\te\x1b"), "\"a\\\"b\\\\c\\nd\\te\\u{1b}\"");
}

TEST(ReminderTexts, Utf8IsCheckedAndRepaired) {
  EXPECT_FALSE(utf8_fault("plain, æøå, \xe2\x80\xa2"));
  // The length is given because a view made from the bare literal would end at the zero byte, and
  // the test is that such a byte is valid.
  EXPECT_FALSE(utf8_fault(std::string_view("a\0b", 3)));
  auto fault = utf8_fault("ab\xff");
  ASSERT_TRUE(fault);
  // The position counts from zero: "a" is byte 0, "b" is byte 1 and the bad 0xff is byte 2.
  EXPECT_EQ(*fault, "invalid UTF-8 sequence at byte 2");
  // The bad byte is replaced by U+FFFD, whose UTF-8 form is ef bf bd, and the text around it is
  // kept.
  EXPECT_EQ(lossy_utf8("bad \xff byte"), "bad \xef\xbf\xbd byte");
}

// ---------------------------------------------------------------------------
// Running the helper: fake helper programs in a temporary resource directory

class null_shell final : public shell_api {
 public:
  // Dispatching needs a shell, but these tests look only at the command results. This one has no
  // windows and reports success for every request without doing anything.
  bool window_exists(std::string_view) override { return false; }
  shell_error emit(std::string_view, const nlohmann::json&) override { return std::nullopt; }
  shell_error focus_window(std::string_view) override { return std::nullopt; }
  shell_error minimize_window(std::string_view) override { return std::nullopt; }
  shell_error toggle_maximize_window(std::string_view) override { return std::nullopt; }
  shell_error close_window(std::string_view) override { return std::nullopt; }
};

// Gives each test its own temporary resource directory and a dispatcher with the reminders
// commands pointed at it. A test places a program called ekbridge there and then runs commands
// through call(), which takes them along the same path as a page's call.
class RemindersCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // GLib fills in the X characters and returns a string that the caller owns, so it is copied
    // into m_dir and then freed.
    gchar* dir = g_dir_make_tmp("vorn-reminders-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    m_dir = dir;
    g_free(dir);
    // The callback captures the fixture and reads m_dir when it is called. That is sound because
    // the dispatcher holding it is a member of the same fixture.
    add_reminders_commands(m_commands, [this] { return resource_dir_answer{m_dir.string(), std::nullopt}; });
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // A helper program made of shell lines.
  void fake_helper(const std::string& body, fs::perms mode = fs::perms::owner_all) {
    // The temporary stream is closed at the end of this statement. The script is then completely
    // written before it can run, and a file still open for writing may be refused by exec. Writing
    // again replaces the earlier helper.
    std::ofstream(m_dir / "ekbridge") << "#!/bin/sh\n" << body << "\n";
    fs::permissions(m_dir / "ekbridge", mode);
  }
  // A helper that answers exactly these bytes on standard output.
  void canned_helper(const std::string& output) {
    // The bytes go into a file of their own and are sent with cat, so the shell does not get to
    // interpret quotes or backslashes in them.
    std::ofstream(m_dir / "canned", std::ios::binary) << output;
    fake_helper("cat '" + (m_dir / "canned").string() + "'");
  }

  // Sends one command as the window "main" and returns its answer.
  command_result call(const std::string& name, json args = json::object()) {
    command_result result;
    // The reply callback writes to a local variable, so the answer has to arrive before dispatch
    // returns. A command that answered later would leave the result empty and write to a variable
    // that is gone.
    bool handled = m_commands.dispatch({name, std::move(args), "main"}, m_shell,
                                       [&](command_result r) { result = std::move(r); });
    EXPECT_TRUE(handled);
    return result;
  }

  // Reads back what the recording helper wrote, one zero byte after each argument: "tasks\0l l\0"
  // gives {"tasks", "l l"}. Because the byte ends an argument instead of separating two, an empty
  // argument is still counted.
  std::vector<std::string> echoed_args() {
    std::ifstream in(m_dir / "args", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::vector<std::string> args;
    std::string all = s.str(), arg;
    for (char c : all) {
      if (c == '\0') {
        args.push_back(arg);
        arg.clear();
      } else {
        arg += c;
      }
    }
    return args;
  }

  fs::path m_dir;
  dispatcher m_commands;
  null_shell m_shell;
};

TEST_F(RemindersCommands, CannedAnswersBecomeRecords) {
  canned_helper(R"([{"id":"l1","name":"Home"}])" "\n");
  auto r = call("fetch_reminders_lists");
  ASSERT_FALSE(r.error) << *r.error;
  EXPECT_EQ(r.value.dump(), R"([{"id":"l1","name":"Home","groupName":null,"sourceName":null}])");

  // This replaces the helper at the same path, so the second call shows that the program is run
  // anew and that no earlier answer is reused.
  canned_helper(R"({"id":"l1/new.ics"})" "\n");
  r = call("create_reminders_task", {{"listId", "l1"}, {"title", "New"}});
  ASSERT_FALSE(r.error) << *r.error;
  EXPECT_EQ(r.value.dump(), R"({"success":null,"error":null,"id":"l1/new.ics"})");
}

TEST_F(RemindersCommands, StandardErrorIsIgnoredOnSuccess) {
  // The helper writes to both streams and exits with 0; only what is on standard output may shape
  // the answer.
  fake_helper("echo 'a warning' >&2\necho '{\"success\":true}'");
  auto r = call("delete_reminders_task", {{"taskId", "l/x.ics"}});
  ASSERT_FALSE(r.error) << *r.error;
  EXPECT_EQ(r.value.dump(), R"({"success":true,"error":null,"id":null})");
}

TEST_F(RemindersCommands, FailuresOfTheHelperAreErrorTexts) {
  struct failure_case {
    const char* name;
    const char* body;
    const char* error;
  };
  // The two streams are treated differently. Standard error is repaired, so its byte 0xff becomes
  // U+FFFD, but the same byte on standard output is an error, at byte 2 after the bracket and the
  // quote. The first two helpers print a valid "[]" before failing, which shows that output is
  // disregarded when the exit is not clean. The killed one says nothing on standard error, so its
  // text ends after the prefix.
  const failure_case cases[] = {
      {"non-zero exit", "echo '[]'\nprintf 'it broke \\377' >&2\nexit 3", "Ekbridge error: it broke \xef\xbf\xbd"},
      {"killed by a signal", "echo '[]'\nkill -KILL $$", "Ekbridge error: "},
      {"not UTF-8", "printf '[\"\\377\"]'", "Invalid UTF-8 output: invalid UTF-8 sequence at byte 2"},
      {"error answer", "echo '{\"error\":\"Permission denied\"}'", "Ekbridge error: Permission denied"},
      {"nothing said", "true", "Failed to parse reminders lists JSON: ..."},
  };
  for (const auto& c : cases) {
    // The rows share one test, so the trace is what names the row in a failure message.
    SCOPED_TRACE(c.name);
    fake_helper(c.body);
    auto r = call("fetch_reminders_lists");
    ASSERT_TRUE(r.error) << r.value.dump();
    std::string expected = c.error;
    if (expected.ends_with("..."))
      EXPECT_TRUE(r.error->starts_with(expected.substr(0, expected.size() - 3))) << *r.error;
    else
      EXPECT_EQ(*r.error, expected);
  }
}

TEST_F(RemindersCommands, MissingOrUnstartableHelper) {
  // The quotes are added by hand, which matches the command's own quoting as long as the temporary
  // path has no characters that need escaping.
  const std::string missing = "Ekbridge not found at: \"" + (m_dir / "ekbridge").string() + "\"";
  // Reading lists, reading tasks and changing a task all have to report the absent helper in the
  // same words. Each command gets complete arguments, so the helper is the only thing that can be
  // at fault.
  for (auto [name, args] : std::vector<std::pair<std::string, json>>{
           {"fetch_reminders_lists", json::object()},
           {"fetch_reminders_tasks", {{"listId", "l"}}},
           {"update_reminders_title", {{"taskId", "x"}, {"title", "y"}}}}) {
    SCOPED_TRACE(name);
    auto r = call(name, args);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(*r.error, missing);
  }

  // The file now exists but may not be executed, so it is found and then fails to start, which has
  // an error text of its own. The end of that text is left open.
  fake_helper("echo '[]'", fs::perms::owner_read | fs::perms::owner_write);
  auto r = call("fetch_reminders_lists");
  ASSERT_TRUE(r.error);
  EXPECT_TRUE(r.error->starts_with("Failed to execute ekbridge: ")) << *r.error;
}

TEST_F(RemindersCommands, NoResourceDirectoryIsTheShellsError) {
  // A dispatcher of its own is needed because the fixture's commands are already tied to a
  // directory that exists.
  dispatcher d;
  add_reminders_commands(d, [] { return resource_dir_answer{{}, "no resource directory"}; });
  command_result result;
  d.dispatch({"fetch_reminders_lists", json::object(), "main"}, m_shell, [&](command_result r) { result = r; });
  ASSERT_TRUE(result.error);
  // The directory's error comes through unchanged, without the helper's prefix.
  EXPECT_EQ(*result.error, "no resource directory");
}

TEST_F(RemindersCommands, ArgumentsReachTheHelperByteForByte) {
  // The quoted "$@" keeps each argument whole, and printf repeats its format for each one, ending
  // it with a zero byte, which no argument can contain. The script then prints a success answer so
  // that the change commands have something to read.
  fake_helper("printf '%s\\0' \"$@\" > '" + (m_dir / "args").string() + "'\necho '{\"success\":true}'");
  // Has a leading dash, quotes, a variable, backticks, a star, a backslash and a line break.
  // Passing through a shell would change it, as would splitting it at spaces or reading it as an
  // option.
  const std::string title = "-n \"quoted\" $HOME `x` ; rm -rf / * \\ 'single'\nsecond line";
  struct arg_case {
    const char* command;
    json args;
    std::vector<std::string> expected;
  };
  // The first expected element is the helper's own verb, and booleans follow as the words "true"
  // and "false". An id of "--help" has to arrive as an ordinary argument.
  const arg_case cases[] = {
      {"update_reminders_status", {{"taskId", "l/a.ics"}, {"completed", false}}, {"update-status", "l/a.ics", "false"}},
      {"update_reminders_status", {{"taskId", "l/a.ics"}, {"completed", true}}, {"update-status", "l/a.ics", "true"}},
      {"update_reminders_title", {{"taskId", "l/a.ics"}, {"title", title}}, {"update-title", "l/a.ics", title}},
      {"update_reminders_notes", {{"taskId", "l/a.ics"}, {"notes", ""}}, {"update-notes", "l/a.ics", ""}},
      {"delete_reminders_task", {{"taskId", "--help"}}, {"delete-task", "--help"}},
      {"create_reminders_task", {{"listId", "l"}, {"title", title}}, {"create-task", "l", title}},
      {"fetch_reminders_tasks", {{"listId", "l l"}}, {"tasks", "l l"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    auto r = call(c.command, c.args);
    // The recording helper answers with an object that is no list of tasks, so this one command
    // ends in an error. Its arguments were written before that and can still be compared.
    if (std::string(c.command) != "fetch_reminders_tasks") ASSERT_FALSE(r.error) << *r.error;
    // The helper's redirection empties the file on each run, so this holds the current row's
    // arguments alone.
    EXPECT_EQ(echoed_args(), c.expected);
  }
}

TEST_F(RemindersCommands, AMistypedArgumentRunsNoHelper) {
  // The helper leaves a file behind when it runs, which makes it visible whether it was started at
  // all.
  fake_helper("touch '" + (m_dir / "ran").string() + "'\necho '{\"success\":true}'");
  // The word "true" as text is not accepted for a boolean and is not converted.
  auto r = call("update_reminders_status", {{"taskId", "x"}, {"completed", "true"}});
  ASSERT_TRUE(r.error);
  EXPECT_EQ(*r.error, "invalid args `completed` for command `update_reminders_status`: invalid type: string, expected a boolean");
  // Shows that arguments are checked before the helper starts, so a bad call cannot change the
  // store.
  EXPECT_FALSE(fs::exists(m_dir / "ran"));
}

TEST_F(RemindersCommands, LargeAnswersAreReadWhole) {
  // Far more than a pipe holds, on both streams at once.
  fake_helper("printf '[' ; i=0; while [ $i -lt 20000 ]; do printf '[\"l%d\",\"List %d\",null,null],' $i $i; "
              "printf 'noise %d\\n' $i >&2; i=$((i+1)); done; echo '[\"last\",\"Last\",null,null]]'");
  // The noise alone is about 229,000 bytes, while a Linux pipe holds 64 KiB by default. If one
  // stream were read to its end before the other, the helper would block on the full one and
  // neither side would go on.
  auto r = call("fetch_reminders_lists");
  ASSERT_FALSE(r.error) << *r.error;
  // The loop makes 20000 records, each followed by a comma, and the final echo adds one more and
  // closes the array.
  ASSERT_EQ(r.value.size(), 20001u);
  EXPECT_EQ(r.value.back()["id"], "last");
}

// The program file itself is never created: the choice depends on its path and on which folders
// exist.
TEST(ResourceDir, InstalledProgramsUseLibVornDoAndTheBuildTreeItsOwnFolder) {
  gchar* tmp = g_dir_make_tmp("vorn-prefix-XXXXXX", nullptr);
  fs::path prefix(tmp);
  g_free(tmp);
  fs::create_directories(prefix / "bin");
  // With no lib/vorn-do beside bin, the program's own folder is the answer, as in a build tree.
  EXPECT_EQ(shell::resource_dir_for((prefix / "bin" / "vorn-do").string()), (prefix / "bin").string());
  fs::create_directories(prefix / "lib" / "vorn-do");
  // The same path now gives the installed folder, so its existence is what decides.
  EXPECT_EQ(shell::resource_dir_for((prefix / "bin" / "vorn-do").string()), (prefix / "lib" / "vorn-do").string());
  fs::remove_all(prefix);
}

TEST(StoreFolder, FollowsTheHelpersRulesAndShowsTheNearestExistingFolder) {
  const char* saved = g_getenv("VORN_REMINDERS_DIR");
  // The value is copied because the pointer from g_getenv may become invalid once the variable is
  // set again below.
  std::string saved_value = saved ? saved : "";
  g_setenv("VORN_REMINDERS_DIR", "/tmp/somewhere/else", TRUE);
  // The folder named by the variable is returned as it stands, without having to exist.
  EXPECT_EQ(reminders_store_folder(), "/tmp/somewhere/else");
  g_setenv("VORN_REMINDERS_DIR", "", TRUE);
  EXPECT_EQ(reminders_store_folder(), std::string(g_get_user_data_dir()) + "/vorn-do/reminders");
  // A variable that was not set before is removed again instead of being given a value, so later
  // tests see the environment as it was.
  if (saved)
    g_setenv("VORN_REMINDERS_DIR", saved_value.c_str(), TRUE);
  else
    g_unsetenv("VORN_REMINDERS_DIR");
  // The search climbs from b to a to no-such-folder-for-vorn, none of which exist, and stops at
  // /tmp.
  EXPECT_EQ(existing_folder_for("/tmp/no-such-folder-for-vorn/a/b"), "/tmp");
  // The root is its own parent, so the climb has to end there.
  EXPECT_EQ(existing_folder_for("/"), "/");
}

// ---------------------------------------------------------------------------
// The real helper on a temporary store

class RealHelper : public RemindersCommands {
 protected:
  // The base fixture goes first because it creates the directory that the link and the store are
  // placed in.
  void SetUp() override {
    RemindersCommands::SetUp();
    // The commands look for the name ekbridge in the resource directory, so a link there makes
    // them run the built helper in place of a fake.
    fs::create_symlink(EKBRIDGE_PATH, m_dir / "ekbridge");
    // The helper inherits this variable. With the store inside the temporary directory, the tests
    // leave the user's own reminders alone and the store is removed along with the rest.
    g_setenv("VORN_REMINDERS_DIR", (m_dir / "store").c_str(), TRUE);
  }
  void TearDown() override {
    // Cleared before the directory goes, so that later tests are not pointed at a store that no
    // longer exists.
    g_unsetenv("VORN_REMINDERS_DIR");
    RemindersCommands::TearDown();
  }
};

// Each step works on what the one before it left in the store, and each command starts the helper
// again, so the steps also show that changes last between runs.
TEST_F(RealHelper, AReminderGoesThroughItsWholeLife) {
  auto lists = call("fetch_reminders_lists");
  ASSERT_FALSE(lists.error) << *lists.error;
  // A fresh store comes with one list, as a new system store does.
  ASSERT_EQ(lists.value.size(), 1u) << lists.value.dump();
  EXPECT_EQ(lists.value[0]["name"], "Reminders");
  // The id is taken from the answer and not assumed, as are the ids used later.
  std::string list = lists.value[0]["id"];

  // Starts with a dash and has shell characters, so it also tests that the real helper takes the
  // title as plain text.
  const std::string title = "-x \"Buy\" $milk; `now`";
  auto created = call("create_reminders_task", {{"listId", list}, {"title", title}});
  ASSERT_FALSE(created.error) << *created.error;
  std::string id = created.value["id"];
  ASSERT_FALSE(call("update_reminders_status", {{"taskId", id}, {"completed", true}}).error);
  ASSERT_FALSE(call("update_reminders_notes", {{"taskId", id}, {"notes", "2 litres\nskimmed"}}).error);

  // The changes are checked by reading the list again, not from the answers to the updates.
  auto tasks = call("fetch_reminders_tasks", {{"listId", list}});
  ASSERT_FALSE(tasks.error) << *tasks.error;
  ASSERT_EQ(tasks.value.size(), 1u);
  const auto& task = tasks.value[0];
  EXPECT_EQ(task["id"], id);
  EXPECT_EQ(task["name"], title);
  EXPECT_EQ(task["completed"], true);
  EXPECT_EQ(task["notes"], "2 litres\nskimmed");
  // The exact time cannot be known here, so the test only asks that completing the reminder has
  // set a date above zero.
  EXPECT_GT(task["completionDate"].get<double>(), 0);
  EXPECT_GT(task["lastModifiedDate"].get<double>(), 0);

  auto deleted = call("delete_reminders_task", {{"taskId", id}});
  ASSERT_FALSE(deleted.error) << *deleted.error;
  EXPECT_EQ(deleted.value.dump(), R"({"success":true,"error":null,"id":null})");
  // The list is still there and reads as an empty array, which is a different answer from the
  // error for an unknown list below.
  EXPECT_EQ(call("fetch_reminders_tasks", {{"listId", list}}).value.dump(), "[]");

  auto missing = call("fetch_reminders_tasks", {{"listId", "no-such-list"}});
  ASSERT_TRUE(missing.error);
  EXPECT_EQ(*missing.error, "Ekbridge error: List not found");
  // The id belonged to the reminder just deleted, so a title change has to fail and must not bring
  // the reminder back.
  auto gone = call("update_reminders_title", {{"taskId", id}, {"title", "x"}});
  ASSERT_TRUE(gone.error);
  EXPECT_EQ(*gone.error, "Ekbridge error: Task not found");
}

}  // namespace
}  // namespace vorn::commands
