/*
 * Starts programs as child processes with a chosen environment and input, and gives tests a
 * throwaway reminder store to run them on. SetUp creates the directories that the other fixture
 * methods build their paths from, make_list and put fill them, and TearDown deletes them. ekbridge
 * adds the program path and store location, hands over to run_process, checks the result and
 * returns the output line, which ekbridge_json then parses.
 */
#include "program.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>
#include <glib/gstdio.h>

namespace ekbridge_test {
namespace {

// Borrows the caller's function; g_spawn_sync returns only after the child has ended, so the
// pointer stays valid.
struct child_setup_data {
    const std::function<void()>* setup;
};

// Calling an empty std::function would throw, so both the pointer and the function are tested.
void child_setup_cb(gpointer data) {
    auto* d = static_cast<child_setup_data*>(data);
    if (d->setup != nullptr && *d->setup) (*d->setup)();
}

}  // namespace

process_result run_process(const std::vector<std::string>& argv, const process_options& options) {
    // The array borrows the strings in argv and must end with a null pointer.
    std::vector<gchar*> args;
    for (const std::string& a : argv) args.push_back(const_cast<gchar*>(a.c_str()));
    args.push_back(nullptr);

    // This is a copy, so the test's own environment stays as it is. Each edit may return a new
    // array, hence the reassignment.
    gchar** env = g_get_environ();
    for (const auto& [name, value] : options.env) {
        if (value)
            env = g_environ_setenv(env, name.c_str(), value->c_str(), TRUE);
        else
            env = g_environ_unsetenv(env, name.c_str());
    }

    // Standard input comes from a file so that nothing can block on a pipe.
    gchar* input_path = nullptr;
    gint input_fd = g_file_open_tmp("ekbridge-test-input-XXXXXX", &input_path, nullptr);
    EXPECT_GE(input_fd, 0);
    if (input_fd >= 0) {
        EXPECT_TRUE(g_file_set_contents(input_path, options.input.data(), static_cast<gssize>(options.input.size()),
                                        nullptr));
        close(input_fd);
    }

    // g_file_set_contents can replace the file by a rename, so it is opened again by path instead
    // of reading through the earlier descriptor.
    gint stdin_fd = open(input_path, O_RDONLY | O_CLOEXEC);
    child_setup_data data{&options.child_setup};
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint wait_status = 0;
    GError* error = nullptr;

    process_result result;
    // g_spawn_sync has no way to pass standard input, so the child setup
    // connects the prepared file.
    struct setup_with_input {
        child_setup_data* data;
        gint fd;
    } setup{&data, stdin_fd};
    // Runs in the child, where dup2 gives descriptor 0 a copy that stays open across exec. The
    // caller's setup comes second and can still change standard input.
    auto setup_cb = [](gpointer p) {
        auto* s = static_cast<setup_with_input*>(p);
        dup2(s->fd, 0);
        child_setup_cb(s->data);
    };
    gboolean ok = g_spawn_sync(nullptr, args.data(), env, G_SPAWN_DEFAULT, setup_cb, &setup, &out, &err,
                               &wait_status, &error);
    EXPECT_TRUE(ok) << (error != nullptr ? error->message : "");
    if (ok) {
        result.out = out != nullptr ? out : "";
        result.err = err != nullptr ? err : "";
        // A child ended by a signal has no exit status and reports exited false with -1, like one
        // that never started.
        result.exited = WIFEXITED(wait_status);
        result.exit_status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    }
    if (error != nullptr) g_error_free(error);
    g_free(out);
    g_free(err);
    g_strfreev(env);
    close(stdin_fd);
    g_unlink(input_path);
    g_free(input_path);
    return result;
}

// A file that can't be opened yields an empty string, the same as an empty file.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good()) << path;
}

std::vector<std::string> file_names(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

void store_fixture::SetUp() {
    gchar* base = g_dir_make_tmp("ekbridge-test-XXXXXX", nullptr);
    ASSERT_NE(base, nullptr);
    m_base = base;
    g_free(base);
    m_root = m_base / "reminders";
    std::filesystem::create_directory(m_root);
}

void store_fixture::TearDown() {
    // The error_code overload keeps a failed removal from throwing out of the teardown.
    std::error_code ignored;
    std::filesystem::remove_all(m_base, ignored);
}

void store_fixture::make_list(const std::string& list, const std::optional<std::string>& displayname) const {
    std::filesystem::create_directories(list_dir(list));
    if (displayname) write_file(list_dir(list) / "displayname", *displayname);
}

void store_fixture::put(const std::string& list, const std::string& href, const std::string& ics) const {
    std::filesystem::create_directories(list_dir(list));
    write_file(list_dir(list) / href, ics);
}

std::string store_fixture::ekbridge(const std::vector<std::string>& args, process_options options) const {
    std::vector<std::string> argv{EKBRIDGE_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    // An entry from the caller wins, even one without a value, which runs the program with the
    // variable unset.
    if (options.env.find("VORN_REMINDERS_DIR") == options.env.end())
        options.env["VORN_REMINDERS_DIR"] = m_root.string();
    process_result r = run_process(argv, options);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    // The first line feed must also be the last character, which rules out both a missing and a
    // second line.
    EXPECT_TRUE(!r.out.empty() && r.out.back() == '\n' && r.out.find('\n') == r.out.size() - 1)
        << "not one line: " << r.out;
    if (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
    return r.out;
}

nlohmann::json store_fixture::ekbridge_json(const std::vector<std::string>& args, process_options options) const {
    std::string out = ekbridge(args, std::move(options));
    // With exceptions off, bad JSON comes back as a discarded value and the output can be shown in
    // the failure.
    nlohmann::json parsed = nlohmann::json::parse(out, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << out;
    return parsed;
}

std::string vtodo(const std::string& body) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VTODO\r\n" + body +
           "END:VTODO\r\nEND:VCALENDAR\r\n";
}

}  // namespace ekbridge_test
