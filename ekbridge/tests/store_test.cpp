// The vdir store as the real program sees it: lists, ordering, what is and
// is not a reminder, ids that try to leave the root, writes that are atomic,
// and files that cannot be read.
#include <ctime>
#include <sys/resource.h>
#include <sys/stat.h>
#include <csignal>

#include "program.h"

namespace ekbridge_test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Adds nothing to store_fixture; it gives the tests the suite name store, and malformed_files and
// outside_ids derive from it to get the same helpers.
class store : public store_fixture {};

// ---------------------------------------------------------------------------
// Lists

TEST_F(store, lists_are_directories_named_by_displayname_in_name_order) {
    // The ids run against the names on purpose: sorted by id, a-id would come first. Sorted by raw
    // bytes, "Banana" would precede "apple", because a capital B is smaller than a lower-case a,
    // so the expected answer needs an order that ignores case.
    make_list("b-id", "apple");
    make_list("a-id", "Banana\n");  // a trailing line break is not part of the name
    make_list("zeta");
    // An empty display name counts as none, so the id stands in for it, as it does for zeta above.
    make_list("empty-name", "");
    // From here on nothing may appear in the answer: a hidden directory, a plain file lying in the
    // root, and a link to a directory outside the root, even though the link resolves to a real
    // directory.
    make_list(".hidden");
    write_file(m_root / "stray.ics", vtodo("UID:s\r\n"));
    fs::create_directory(m_base / "outside");
    fs::create_directory_symlink(m_base / "outside", m_root / "linked");
    EXPECT_EQ(ekbridge({"lists"}), R"([{"id":"b-id","name":"apple"},{"id":"a-id","name":"Banana"},)"
                                   R"({"id":"empty-name","name":"empty-name"},{"id":"zeta","name":"zeta"}])");
}

TEST_F(store, lists_with_the_same_name_are_ordered_by_id) {
    // Made in the reverse of the expected order, so that an answer which merely follows creation
    // order does not pass.
    make_list("2", "Same");
    make_list("1", "Same");
    EXPECT_EQ(ekbridge({"lists"}), R"([{"id":"1","name":"Same"},{"id":"2","name":"Same"}])");
}

TEST_F(store, an_empty_store_has_no_lists) { EXPECT_EQ(ekbridge({"lists"}), "[]"); }

// ---------------------------------------------------------------------------
// Reminders in a list

TEST_F(store, an_empty_list_has_no_reminders) {
    // An existing list without reminders answers with an empty array, which is different from the
    // "List not found" error that outside_lists expects.
    make_list("work");
    EXPECT_EQ(ekbridge({"tasks", "work"}), "[]");
}

// An undated reminder has creation date 0 and so sorts before all dated ones: z comes first, then
// b from 1 January. Files a and c share 2 January, and there the id decides, which puts a before c
// although c was written first.
TEST_F(store, reminders_are_ordered_by_creation_then_id) {
    put("work", "c.ics", vtodo("UID:c\r\nSUMMARY:second\r\nCREATED:20240102T000000Z\r\n"));
    put("work", "b.ics", vtodo("UID:b\r\nSUMMARY:first\r\nCREATED:20240101T000000Z\r\n"));
    put("work", "a.ics", vtodo("UID:a\r\nSUMMARY:same time as c\r\nCREATED:20240102T000000Z\r\n"));
    put("work", "z.ics", vtodo("UID:z\r\nSUMMARY:undated\r\n"));
    json ids = json::array();
    for (const json& t : ekbridge_json({"tasks", "work"})) ids.push_back(t["id"]);
    EXPECT_EQ(ids, json({"work/z.ics", "work/b.ics", "work/a.ics", "work/c.ics"}));
}

TEST_F(store, only_ics_files_holding_a_vtodo_are_reminders) {
    put("work", "todo.ics", vtodo("UID:t\r\nSUMMARY:real\r\n"));
    put("work", "event.ics",
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:e\r\nSUMMARY:meeting\r\n"
        "DTSTART:20240101T120000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    put("work", "notes.txt", vtodo("UID:n\r\n"));
    put("work", ".hidden.ics", vtodo("UID:h\r\n"));
    put("work", ".ekbridge-leftover.tmp", vtodo("UID:l\r\n"));
    put("work", "todo.ics.tmp", vtodo("UID:x\r\n"));
    fs::create_directory(list_dir("work") / "sub.ics");
    write_file(m_base / "outside.ics", vtodo("UID:o\r\nSUMMARY:outside\r\n"));
    fs::create_symlink(m_base / "outside.ics", list_dir("work") / "link.ics");
    json tasks = ekbridge_json({"tasks", "work"});
    ASSERT_EQ(tasks.size(), 1u) << tasks;
    EXPECT_EQ(tasks[0]["id"], "work/todo.ics");
    EXPECT_EQ(tasks[0]["name"], "real");

    // An id naming an event is not a task, and the event stays as it was.
    std::string event = read_file(list_dir("work") / "event.ics");
    // The event is a well-formed calendar file, so the answer is that there is no such task, not
    // that the file is unreadable.
    EXPECT_EQ(ekbridge({"update-status", "work/event.ics", "true"}), R"({"error":"Task not found"})");
    EXPECT_EQ(ekbridge({"delete-task", "work/event.ics"}), R"({"error":"Task not found"})");
    EXPECT_EQ(read_file(list_dir("work") / "event.ics"), event);
}

TEST_F(store, large_files_are_read_whole) {
    // Long enough to need many reads if the reader works in small blocks, so a reader that stops
    // after the first block loses the tail of the notes.
    std::string notes(40000, 'n');
    std::string folded;
    // Builds a folded iCalendar value: each piece after the first is preceded by a line break and
    // one space, which the reader has to remove again. 40000 characters in steps of 60 give 667
    // pieces, the last one 40 long.
    for (std::size_t i = 0; i < notes.size(); i += 60) folded += (i == 0 ? "" : "\r\n ") + notes.substr(i, 60);
    put("work", "big.ics", vtodo("UID:big\r\nSUMMARY:big\r\nDESCRIPTION:" + folded + "\r\n"));
    EXPECT_EQ(ekbridge_json({"tasks", "work"})[0]["notes"], notes);
    // A change to the title rewrites the file, so the long notes must survive being parsed and
    // written out as well as being read.
    ASSERT_EQ(ekbridge({"update-title", "work/big.ics", "still big"}), R"({"success":true})");
    EXPECT_EQ(ekbridge_json({"tasks", "work"})[0]["notes"], notes);
}

TEST_F(store, a_file_without_title_or_dates_reads_with_defaults) {
    put("work", "bare.ics", vtodo("UID:bare\r\n"));
    // Compared as raw text, which also fixes the order of the keys and that a missing date is
    // written as 0. A missing title becomes "No Title", while missing notes stay empty.
    EXPECT_EQ(ekbridge({"tasks", "work"}), R"([{"id":"work/bare.ics","name":"No Title","completed":false,)"
                                           R"("notes":"","creationDate":0,"completionDate":0,"lastModifiedDate":0}])");
}

TEST_F(store, dates_with_zones_are_resolved_and_floating_ones_are_local) {
    // All three stamps say 12:00 on the same day but mean different instants. Berlin is at UTC+1
    // in January, giving 11:00 UTC or 1704106800; Tokyo is at UTC+9, giving 03:00 UTC or
    // 1704078000. COMPLETED has neither a zone nor a Z, so it follows the local zone.
    put("work", "z.ics",
        vtodo("UID:z\r\nCREATED;TZID=Europe/Berlin:20240101T120000\r\nCOMPLETED:20240101T120000\r\n"
              "LAST-MODIFIED;TZID=Asia/Tokyo:20240101T120000\r\n"));
    process_options zone;
    // The local zone is fixed for the program, because the result for the floating time would
    // otherwise depend on the machine. New York is at UTC-5, so 12:00 there is 17:00 UTC, or
    // 1704128400.
    zone.env["TZ"] = "America/New_York";
    json t = ekbridge_json({"tasks", "work"}, zone)[0];
    EXPECT_EQ(t["creationDate"], 1704106800.0);
    EXPECT_EQ(t["completionDate"], 1704128400.0);
    EXPECT_EQ(t["lastModifiedDate"], 1704078000.0);
}

TEST_F(store, invalid_utf8_is_replaced_so_the_answer_still_reads) {
    // The bytes e9 and e8 are accented letters in Latin-1 but not valid UTF-8 in these places.
    // Each one is replaced by U+FFFD, whose UTF-8 form is ef bf bd, and the text around them is
    // kept.
    put("work", "latin1.ics", vtodo("UID:l\r\nSUMMARY:Caf\xe9 cr\xe8me\r\n"));
    std::string out = ekbridge({"tasks", "work"});
    // With exceptions turned off, a parse error yields a discarded value, so the assertion below
    // can print the raw answer.
    json parsed = json::parse(out, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << out;
    EXPECT_EQ(parsed[0]["name"], "Caf\xef\xbf\xbd cr\xef\xbf\xbdme");

    // The same rule holds for text from the command line, and there the replacement goes into the
    // file too, not just into the answer.
    json created = ekbridge_json({"create-task", "work", "bad \xff byte"});
    ASSERT_TRUE(created.contains("id"));
    // Drops the five characters of "work/", leaving the file name.
    std::string href = created["id"].get<std::string>().substr(5);
    // The new reminder is at index 1 because latin1.ics has no creation date and therefore sorts
    // first.
    EXPECT_EQ(ekbridge_json({"tasks", "work"})[1]["name"], "bad \xef\xbf\xbd byte");
    std::string file = read_file(list_dir("work") / href);
    EXPECT_NE(file.find("SUMMARY:bad \xef\xbf\xbd byte"), std::string::npos) << file;
}

// ---------------------------------------------------------------------------
// Files that cannot be read never shorten a list

struct malformed_case {
    // Becomes the last part of the test's name, so it must be unique within the suite and consist
    // of letters, digits and underscores.
    const char* name;
    std::string text;
};

// Joins the store fixture with a parameter, so that every malformed text runs as a test of its own
// in a fresh store.
class malformed_files : public store, public ::testing::WithParamInterface<malformed_case> {};

TEST_P(malformed_files, fail_the_whole_list_and_are_left_alone) {
    // A readable neighbour in the same list: an answer holding just this one would look complete
    // while hiding that a reminder is missing, so the error has to replace the whole list and name
    // the file.
    put("work", "good.ics", vtodo("UID:g\r\nSUMMARY:good\r\n"));
    put("work", "bad.ics", GetParam().text);
    EXPECT_EQ(ekbridge({"tasks", "work"}), R"({"error":"Unreadable reminder file: work/bad.ics"})");

    // A change would have to guess at the content, so nothing is written.
    EXPECT_EQ(ekbridge({"update-title", "work/bad.ics", "x"}),
              R"({"error":"Failed to save: Unreadable reminder file: work/bad.ics"})");
    // Deleting is refused as well, since the program cannot tell what the file holds.
    EXPECT_EQ(ekbridge({"delete-task", "work/bad.ics"}),
              R"({"error":"Failed to delete: Unreadable reminder file: work/bad.ics"})");
    EXPECT_EQ(read_file(list_dir("work") / "bad.ics"), GetParam().text);
}

// The texts fail at different levels: no calendar at all, a calendar that never ends, a single bad
// property, and a reminder without its enclosing calendar. The text for nul_byte is given its
// length of 20 because a plain literal would end at the NUL: 7 bytes for the UID line, 9 up to
// "a", then the NUL, "b" and the line break.
INSTANTIATE_TEST_SUITE_P(
    store, malformed_files,
    ::testing::Values(malformed_case{"empty", ""}, malformed_case{"not_icalendar", "just some text\n"},
                      malformed_case{"cut_short", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTODO\r\nUID:x\r\n"},
                      malformed_case{"bad_date", vtodo("UID:x\r\nSUMMARY:a\r\nCREATED:tomorrow\r\n")},
                      malformed_case{"bad_status", vtodo("UID:x\r\nSUMMARY:a\r\nSTATUS\r\n")},
                      malformed_case{"nul_byte", vtodo(std::string("UID:x\r\nSUMMARY:a\0b\r\n", 20))},
                      malformed_case{"vtodo_outside_a_calendar", "BEGIN:VTODO\r\nUID:x\r\nEND:VTODO\r\n"}),
    [](const ::testing::TestParamInfo<malformed_case>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A file holding several reminders is read, never changed or deleted

TEST_F(store, a_file_with_two_reminders_reads_as_the_first_and_refuses_changes) {
    // The two reminders have different UIDs, which is what sets them apart from a recurring
    // reminder and its instances in the next test.
    const std::string two =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other Tool//EN\r\n"
        "BEGIN:VTODO\r\nUID:one\r\nSUMMARY:First\r\nEND:VTODO\r\n"
        "BEGIN:VTODO\r\nUID:two\r\nSUMMARY:Never shown\r\nEND:VTODO\r\n"
        "END:VCALENDAR\r\n";
    put("work", "two.ics", two);
    json tasks = ekbridge_json({"tasks", "work"});
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0]["name"], "First");

    const std::string refused =
        "the reminder's file holds more than one reminder, so it is left as it is; change it in the app that made it";
    struct call {
        std::vector<std::string> args;
        std::string prefix;
    };
    // Covers each command that changes a reminder. Just the prefix differs, by whether the command
    // saves or deletes; the reason after it is the same.
    for (const call& c : {call{{"update-title", "work/two.ics", "x"}, "Failed to save: "},
                          call{{"update-status", "work/two.ics", "true"}, "Failed to save: "},
                          call{{"update-notes", "work/two.ics", "n"}, "Failed to save: "},
                          call{{"delete-task", "work/two.ics"}, "Failed to delete: "}}) {
        // Names the command in a failure message, since the checks below are shared by all four.
        SCOPED_TRACE(c.args[0]);
        // The inner pair of key and value makes nlohmann::json build an object here, not an array.
        EXPECT_EQ(ekbridge_json(c.args), json({{"error", c.prefix + refused}}));
        EXPECT_EQ(read_file(list_dir("work") / "two.ics"), two);
    }
}

TEST_F(store, a_recurring_reminder_with_its_instances_is_still_one_reminder) {
    // The text closes the component that vtodo opened and opens a second one for vtodo to close,
    // so the file holds two VTODOs. They share the UID r and the second has a RECURRENCE-ID, so it
    // is an exception to the series and changes are allowed.
    put("work", "r.ics",
        vtodo("UID:r\r\nSUMMARY:Every week\r\nRRULE:FREQ=WEEKLY\r\nEND:VTODO\r\n"
              "BEGIN:VTODO\r\nUID:r\r\nRECURRENCE-ID:20240108T090000Z\r\nSUMMARY:This week only\r\n"));
    EXPECT_EQ(ekbridge({"update-title", "work/r.ics", "Every Monday"}), R"({"success":true})");
    EXPECT_NE(read_file(list_dir("work") / "r.ics").find("SUMMARY:Every Monday"), std::string::npos);
    EXPECT_EQ(ekbridge({"delete-task", "work/r.ics"}), R"({"success":true})");
    EXPECT_FALSE(fs::exists(list_dir("work") / "r.ics"));
}

// ---------------------------------------------------------------------------
// Ids never leave the root

struct id_case {
    // Used as the test's name suffix, under the same rules as in malformed_case.
    const char* name;
    std::string id;
};

// Sets up files that an escaping id would hit, and a check that none of them was touched. The base
// for outside_lists too, so a change to the setup affects both suites.
class outside_ids : public store, public ::testing::WithParamInterface<id_case> {
protected:
    void SetUp() override {
        // GoogleTest calls just the most derived SetUp, so the base setup has to be run from here,
        // before anything is placed in the store.
        store::SetUp();
        // A reminder file outside the root, reachable by every trick below.
        fs::create_directories(m_base / "outside");
        // One victim lies in a sibling directory of the root and one directly beside the root, so
        // that both "../outside/victim.ics" and "../victim.ics" would reach a real file if dots
        // were followed.
        write_file(m_base / "outside" / "victim.ics", victim);
        write_file(m_base / "victim.ics", victim);
        // A proper reminder, so that ids such as "work/own" and "/work/own.ics" are refused for
        // their form and not because nothing is there. It also has to come before the links, as it
        // brings the work directory into being.
        put("work", "own.ics", vtodo("UID:own\r\n"));
        fs::create_symlink(m_base / "outside" / "victim.ics", list_dir("work") / "link.ics");
        fs::create_directory_symlink(m_base / "outside", m_root / "linkdir");
    }
    // Checks contents, the link and the directory listing, because each catches something else: a
    // write through the link changes the victim, a replace or delete on the link removes the link
    // itself, and a new or temporary file shows up in the listing.
    void expect_untouched() {
        EXPECT_EQ(read_file(m_base / "outside" / "victim.ics"), victim);
        EXPECT_EQ(read_file(m_base / "victim.ics"), victim);
        EXPECT_TRUE(fs::is_symlink(list_dir("work") / "link.ics"));
        EXPECT_EQ(file_names(m_base / "outside"), std::vector<std::string>{"victim.ics"});
    }
    // Initialised with the fixture object, hence ready when SetUp writes it to disk.
    const std::string victim = vtodo("UID:victim\r\nSUMMARY:not yours\r\n");
};

// The answer is the same as for a task that does not exist, so it does not reveal that something
// lies at the path. Deletion comes last, so that the updates before it still face the files as
// they were set up.
TEST_P(outside_ids, are_not_found_and_change_nothing) {
    const std::string& id = GetParam().id;
    EXPECT_EQ(ekbridge({"update-status", id, "true"}), R"({"error":"Task not found"})");
    EXPECT_EQ(ekbridge({"update-title", id, "pwned"}), R"({"error":"Task not found"})");
    EXPECT_EQ(ekbridge({"update-notes", id, "pwned"}), R"({"error":"Task not found"})");
    EXPECT_EQ(ekbridge({"delete-task", id}), R"({"error":"Task not found"})");
    expect_untouched();
}

// Some ids climb out with dots or start at a slash, some pass through a link, and the rest do not
// have the form of one list name, one slash and one visible .ics file name.
// "work/../../victim.ics" starts in a real list and would end at the victim beside the root.
INSTANTIATE_TEST_SUITE_P(
    store, outside_ids,
    ::testing::Values(id_case{"parent_file", "../victim.ics"}, id_case{"parent_list", "../outside/victim.ics"},
                      id_case{"dot_dot_inside", "work/../../victim.ics"},
                      id_case{"absolute", (fs::temp_directory_path() / "victim.ics").string()},
                      id_case{"root_relative", "/work/own.ics"}, id_case{"deeper", "work/sub/own.ics"},
                      id_case{"symlinked_file", "work/link.ics"}, id_case{"symlinked_list", "linkdir/victim.ics"},
                      id_case{"dot_list", "./own.ics"}, id_case{"hidden", "work/.own.ics"},
                      id_case{"not_ics", "work/own"}, id_case{"list_only", "work"}, id_case{"trailing_slash", "work/"},
                      id_case{"empty", ""}),
    [](const ::testing::TestParamInfo<id_case>& info) { return std::string(info.param.name); });

// Reuses the setup and the check of outside_ids for ids that stand for a list instead of a
// reminder; as a class of its own it takes its own set of values.
class outside_lists : public outside_ids {};

TEST_P(outside_lists, are_not_found_and_get_nothing) {
    EXPECT_EQ(ekbridge({"tasks", GetParam().id}), R"({"error":"List not found"})");
    // Creating is the dangerous case, since it would put a new file into whatever directory the id
    // resolves to.
    EXPECT_EQ(ekbridge({"create-task", GetParam().id, "pwned"}), R"({"error":"List not found"})");
    expect_untouched();
    // With the id ".." a new file would land beside the root, where expect_untouched does not
    // look. The extra parentheses keep the macro from splitting its arguments at the commas inside
    // the braces.
    EXPECT_EQ(file_names(m_base), (std::vector<std::string>{"outside", "reminders", "victim.ics"}));
}

// "." is refused although it stays inside, because the root itself is not a list; "work/sub" is
// refused because lists do not nest.
INSTANTIATE_TEST_SUITE_P(store, outside_lists,
                         ::testing::Values(id_case{"parent", ".."}, id_case{"self", "."},
                                           id_case{"parent_path", "../outside"},
                                           id_case{"absolute", (fs::temp_directory_path()).string()},
                                           id_case{"nested", "work/sub"}, id_case{"symlinked", "linkdir"},
                                           id_case{"empty", ""}),
                         [](const ::testing::TestParamInfo<id_case>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Writes

const std::string foreign_file =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other Tool//EN\r\n"
    "BEGIN:VTIMEZONE\r\nTZID:Europe/Copenhagen\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
    "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
    "BEGIN:VTODO\r\nUID:foreign\r\nSUMMARY:Old title\r\nDUE;TZID=Europe/Copenhagen:20240301T090000\r\n"
    "X-OTHER-TOOL-ORDER:7\r\nFUTURE-PROPERTY;X-P=1:kept\r\nSEQUENCE:3\r\n"
    "X-VERY-LONG:0123456789012345678901234567890123456789012345678901234567890123456789\r\n 0123456789\r\n"
    "LAST-MODIFIED:20200101T000000Z\r\nDTSTAMP:20200101T000000Z\r\n"
    "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Reminder\r\nTRIGGER:-PT10M\r\nEND:VALARM\r\n"
    "END:VTODO\r\nEND:VCALENDAR\r\n";

// Returns the text minus the lines that start with one of the prefixes, so two files can be
// compared byte for byte apart from properties that are meant to differ. It works on physical
// lines: a folded property would lose its first line and keep the continuation, so the properties
// dropped must fit on one line.
std::string without(std::string text, const std::vector<std::string>& prefixes) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        // Takes the line break along, so line endings are part of the comparison. For "A\nB" the
        // first round takes "A\n" and moves to 2, and the second finds no break and takes "B" up
        // to the end.
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl + 1 - pos);
        bool drop = false;
        // Searching backwards from position 0 can match nowhere but at the start, which makes this
        // a starts-with test.
        for (const std::string& p : prefixes) drop = drop || line.rfind(p, 0) == 0;
        if (!drop) out += line;
        pos = nl == std::string::npos ? text.size() : nl + 1;
    }
    return out;
}

TEST_F(store, an_update_replaces_the_file_whole_and_keeps_what_others_wrote) {
    put("work", "f.ics", foreign_file);
    // A mode narrower than the usual default, so a replacement file that is created without
    // copying the old mode is noticed.
    fs::permissions(list_dir("work") / "f.ics", fs::perms::owner_read | fs::perms::owner_write);
    struct stat before {};
    ASSERT_EQ(stat((list_dir("work") / "f.ics").c_str(), &before), 0);
    // Taken before the update and in whole seconds, like the stamps in the file, so a change
    // within the same second still satisfies the lower bound below.
    std::time_t started = std::time(nullptr);

    EXPECT_EQ(ekbridge({"update-title", "work/f.ics", "New title"}), R"({"success":true})");

    struct stat after {};
    ASSERT_EQ(stat((list_dir("work") / "f.ics").c_str(), &after), 0);
    // When a new file is renamed over the old one, both exist for a moment and so cannot share an
    // inode number; an equal number means the old file was opened and overwritten, which a crash
    // could leave half done.
    EXPECT_NE(after.st_ino, before.st_ino) << "the file was rewritten in place, not replaced";
    EXPECT_EQ(after.st_mode & 0777, 0600u);
    EXPECT_EQ(file_names(list_dir("work")), std::vector<std::string>{"f.ics"}) << "a temporary file was left";

    std::string text = read_file(list_dir("work") / "f.ics");
    // Everything else must come back unchanged and in the same order, including the time zone, the
    // alarm, the unknown properties, the place where the long line is folded, and SEQUENCE.
    EXPECT_EQ(without(text, {"SUMMARY", "LAST-MODIFIED", "DTSTAMP"}),
              without(foreign_file, {"SUMMARY", "LAST-MODIFIED", "DTSTAMP"}));
    EXPECT_NE(text.find("SUMMARY:New title\r\n"), std::string::npos);

    json t = ekbridge_json({"tasks", "work"})[0];
    EXPECT_EQ(t["name"], "New title");
    EXPECT_GE(t["lastModifiedDate"].get<double>(), static_cast<double>(started));
    EXPECT_LE(t["lastModifiedDate"].get<double>(), static_cast<double>(std::time(nullptr)));
}

TEST_F(store, completing_and_reopening_set_the_completion_properties_together) {
    put("work", "f.ics", foreign_file);
    ASSERT_EQ(ekbridge({"update-status", "work/f.ics", "true"}), R"({"success":true})");
    std::string done = read_file(list_dir("work") / "f.ics");
    EXPECT_NE(done.find("STATUS:COMPLETED\r\n"), std::string::npos);
    EXPECT_NE(done.find("PERCENT-COMPLETE:100\r\n"), std::string::npos);
    // The line break in front ties the match to the start of a line, so it finds the COMPLETED
    // property itself.
    EXPECT_NE(done.find("\r\nCOMPLETED:"), std::string::npos);
    json t = ekbridge_json({"tasks", "work"})[0];
    EXPECT_EQ(t["completed"], true);
    EXPECT_GT(t["completionDate"].get<double>(), 0.0);

    ASSERT_EQ(ekbridge({"update-status", "work/f.ics", "false"}), R"({"success":true})");
    std::string open = read_file(list_dir("work") / "f.ics");
    EXPECT_NE(open.find("STATUS:NEEDS-ACTION\r\n"), std::string::npos);
    EXPECT_EQ(open.find("PERCENT-COMPLETE"), std::string::npos);
    EXPECT_EQ(open.find("\r\nCOMPLETED:"), std::string::npos);
    // The original has no STATUS, so reopening adds that line and it is left out of the
    // comparison. All else equals the original, which shows that completing left nothing behind.
    EXPECT_EQ(without(open, {"STATUS", "LAST-MODIFIED", "DTSTAMP"}),
              without(foreign_file, {"STATUS", "LAST-MODIFIED", "DTSTAMP"}));
    EXPECT_EQ(ekbridge_json({"tasks", "work"})[0]["completionDate"], 0);
}

TEST_F(store, notes_are_set_and_cleared) {
    put("work", "f.ics", foreign_file);
    // A line break and a comma both have to be escaped in iCalendar text, so reading the same
    // notes back checks the escaping and its reversal together.
    ASSERT_EQ(ekbridge({"update-notes", "work/f.ics", "Line one\nLine two, with comma"}), R"({"success":true})");
    EXPECT_EQ(ekbridge_json({"tasks", "work"})[0]["notes"], "Line one\nLine two, with comma");
    ASSERT_EQ(ekbridge({"update-notes", "work/f.ics", ""}), R"({"success":true})");
    EXPECT_EQ(ekbridge_json({"tasks", "work"})[0]["notes"], "");
    // The alarm's own description is not the reminder's notes.
    EXPECT_NE(read_file(list_dir("work") / "f.ics").find("DESCRIPTION:Reminder\r\n"), std::string::npos);
}

TEST_F(store, a_created_reminder_is_a_new_file_with_everything_the_sync_needs) {
    make_list("work");
    std::time_t started = std::time(nullptr);
    // The extra argument must not alter the shape of the answer, which is an object with the id
    // alone.
    json created = ekbridge_json({"create-task", "work", "Fresh", "ignored"});
    ASSERT_TRUE(created.is_object() && created.size() == 1 && created.contains("id")) << created;
    std::string id = created["id"];
    ASSERT_EQ(id.rfind("work/", 0), 0u);
    std::string href = id.substr(5);
    EXPECT_EQ(file_names(list_dir("work")), std::vector<std::string>{href});

    std::string text = read_file(list_dir("work") / href);
    // Without its ".ics" the file name is the UID, and the loop below looks for that same value
    // inside the file.
    std::string uid = href.substr(0, href.size() - 4);
    // The stamps and PRODID are looked up by name alone, as their values vary or are the program's
    // own choice.
    for (const std::string& line : std::vector<std::string>{"VERSION:2.0\r\n", "PRODID:", "UID:" + uid + "\r\n", "CREATED:", "DTSTAMP:",
                                    "LAST-MODIFIED:", "SUMMARY:Fresh\r\n", "STATUS:NEEDS-ACTION\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " missing from\n" << text;

    json t = ekbridge_json({"tasks", "work"})[0];
    EXPECT_EQ(t["id"], id);
    EXPECT_EQ(t["completed"], false);
    EXPECT_GE(t["creationDate"].get<double>(), static_cast<double>(started));
    // Both dates have to be the same instant, so a new reminder does not look as if it had been
    // changed since.
    EXPECT_EQ(t["creationDate"], t["lastModifiedDate"]);

    EXPECT_EQ(ekbridge({"delete-task", id}), R"({"success":true})");
    EXPECT_TRUE(file_names(list_dir("work")).empty());
    // Deleting again reports a missing task, not success, because the first call really removed
    // the file.
    EXPECT_EQ(ekbridge({"delete-task", id}), R"({"error":"Task not found"})");
}

// A write that fails part-way must leave the old file and no debris. A file
// size limit makes every write fail, even for root.
process_options writes_fail() {
    process_options o;
    // Set through the child's options and not in the test itself, whose own files would otherwise
    // fall under the limit as well.
    o.child_setup = [] {
        // By default this signal kills the process. Ignored, which also survives an exec, it lets
        // the write fail with an error that the program can report.
        signal(SIGXFSZ, SIG_IGN);
        // The soft and hard limits are both one byte, not zero, so a first write can still store
        // something before the next one fails, which gives a real part-way failure.
        struct rlimit limit {1, 1};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
    return o;
}

TEST_F(store, a_failed_update_leaves_the_old_file) {
    put("work", "f.ics", foreign_file);
    std::string answer = ekbridge({"update-title", "work/f.ics", "never written"}, writes_fail());
    // Just the start is compared, since the rest of the message describes the underlying error.
    EXPECT_EQ(answer.rfind(R"({"error":"Failed to save: )", 0), 0u) << answer;
    EXPECT_EQ(read_file(list_dir("work") / "f.ics"), foreign_file);
    EXPECT_EQ(file_names(list_dir("work")), std::vector<std::string>{"f.ics"});
}

TEST_F(store, a_failed_creation_leaves_nothing) {
    make_list("work");
    std::string answer = ekbridge({"create-task", "work", "never written"}, writes_fail());
    EXPECT_EQ(answer.rfind(R"({"error":"Failed to create: )", 0), 0u) << answer;
    // Neither the reminder nor a temporary file may remain, otherwise another tool sharing the
    // directory could come across it.
    EXPECT_TRUE(file_names(list_dir("work")).empty());
}

}  // namespace
}  // namespace ekbridge_test
