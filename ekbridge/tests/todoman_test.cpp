// The store must be one that other Linux tools share: reminders we write are
// read by todoman, and todoman's are read and changed by us.
#include <glib.h>

#include "program.h"

namespace ekbridge_test {
namespace {

using json = nlohmann::json;

class todoman_interop : public store_fixture {
protected:
    void SetUp() override {
        store_fixture::SetUp();
        gchar* found = g_find_program_in_path("todoman");
        // The command may be installed under either name, so the longer and less ambiguous one is
        // tried first.
        if (found == nullptr) found = g_find_program_in_path("todo");
        ASSERT_NE(found, nullptr) << "todoman is not installed (Debian package todoman)";
        // The path is copied into the string before g_free, because GLib hands over memory that
        // the caller must release.
        m_todoman = found;
        g_free(found);

        // todoman reads its configuration from the user's config home; a
        // private one keeps the user's real tasks out of the test.
        std::filesystem::create_directories(m_base / "config" / "todoman");
        write_file(m_base / "config" / "todoman" / "config.py",
                   "path = \"" + m_root.string() + "/*\"\n"
                   "date_format = \"%Y-%m-%d\"\n"
                   "time_format = \"%H:%M\"\n");
        m_env.env["HOME"] = (m_base / "home").string();
        m_env.env["XDG_CONFIG_HOME"] = (m_base / "config").string();
        m_env.env["XDG_CACHE_HOME"] = (m_base / "cache").string();
        m_env.env["XDG_DATA_HOME"] = (m_base / "data").string();
        m_env.env["LC_ALL"] = "C.UTF-8";
        m_env.env["TZ"] = "UTC";
    }

    json todoman(std::vector<std::string> args, const std::string& input = "") {
        // Both go in front of the caller's arguments, since --porcelain is an option of the
        // program and has to precede the subcommand.
        args.insert(args.begin(), {m_todoman, "--porcelain"});
        // Works on a copy, so input given to one call does not leak into the next.
        process_options options = m_env;
        options.input = input;
        process_result r = run_process(args, options);
        EXPECT_EQ(r.exit_status, 0) << r.err;
        json parsed = json::parse(r.out, nullptr, false);
        EXPECT_FALSE(parsed.is_discarded()) << r.out << r.err;
        return parsed;
    }

    json todoman_by_summary() {
        json all = todoman({"list", "--status", "ANY"});
        json by_summary = json::object();
        for (const json& t : all) by_summary[t["summary"].get<std::string>()] = t;
        return by_summary;
    }

    json ours_by_name(const std::string& list) {
        json by_name = json::object();
        for (const json& t : ekbridge_json({"tasks", list})) by_name[t["name"].get<std::string>()] = t;
        return by_name;
    }

    std::string m_todoman;
    process_options m_env;
};

TEST_F(todoman_interop, reads_what_we_write_and_we_see_its_changes) {
    make_list("work", "Work");
    std::string milk = ekbridge_json({"create-task", "work", "Buy milk"})["id"];
    std::string ann = ekbridge_json({"create-task", "work", "Call Ann"})["id"];
    ASSERT_EQ(ekbridge({"update-notes", ann, "Number is in the phone book"}), R"({"success":true})");
    ASSERT_EQ(ekbridge({"update-status", milk, "true"}), R"({"success":true})");

    json theirs = todoman_by_summary();
    ASSERT_EQ(theirs.size(), 2u) << theirs;
    EXPECT_EQ(theirs["Buy milk"]["completed"], true);
    EXPECT_EQ(theirs["Buy milk"]["list"], "Work");
    EXPECT_EQ(theirs["Call Ann"]["completed"], false);
    EXPECT_EQ(theirs["Call Ann"]["description"], "Number is in the phone book");

    // todoman completes Call Ann; we see it completed.
    todoman({"done", std::to_string(theirs["Call Ann"]["id"].get<int>())});
    json ours = ours_by_name("work");
    EXPECT_EQ(ours["Call Ann"]["completed"], true);
    EXPECT_GT(ours["Call Ann"]["completionDate"].get<double>(), 0.0);
    EXPECT_EQ(ours["Call Ann"]["notes"], "Number is in the phone book");
}

TEST_F(todoman_interop, we_read_and_change_what_it_writes) {
    make_list("home");
    // The text on standard input becomes the description, and its final line break is kept, as the
    // checks on notes expect.
    json made = todoman({"new", "-l", "home", "--priority", "0", "-r", "Paint the fence"}, "Use the green paint\n");
    // Has to hold before the comparison with gate["due"] further down: a missing key would read as
    // null on both sides, and the check would pass without proving anything.
    ASSERT_TRUE(made.contains("due")) << made;

    json ours = ours_by_name("home");
    ASSERT_EQ(ours.size(), 1u) << ours;
    json fence = ours["Paint the fence"];
    EXPECT_EQ(fence["completed"], false);
    EXPECT_EQ(fence["notes"], "Use the green paint\n");
    EXPECT_GT(fence["creationDate"].get<double>(), 0.0);
    EXPECT_GT(fence["lastModifiedDate"].get<double>(), 0.0);

    std::string id = fence["id"];
    ASSERT_EQ(ekbridge({"update-title", id, "Paint the gate"}), R"({"success":true})");
    // A second change on top of the first, so the due date and description have to survive two
    // rewrites by us.
    ASSERT_EQ(ekbridge({"update-status", id, "true"}), R"({"success":true})");

    json theirs = todoman_by_summary();
    ASSERT_EQ(theirs.size(), 1u) << theirs;
    json gate = theirs["Paint the gate"];
    EXPECT_EQ(gate["completed"], true);
    EXPECT_EQ(gate["percent"], 100);
    EXPECT_EQ(gate["due"], made["due"]) << "a property we do not know was lost";
    EXPECT_EQ(gate["description"], "Use the green paint\n");

    ASSERT_EQ(ekbridge({"delete-task", id}), R"({"success":true})");
    // Asked for with status ANY, as the reminder was completed and a plain list would be empty
    // even if the file were still there.
    EXPECT_TRUE(todoman({"list", "--status", "ANY"}).empty());
}

}  // namespace
}  // namespace ekbridge_test
