/*
 * Gives each test a private desktop: a temporary home, an X server on a display number of its own,
 * a session bus and, on request, a window manager. The desktop's constructor brings these up in
 * order and waits for each to report itself, and the resulting display and bus address go into the
 * environment that later programs are started with. Child processes are wrapped so that destroying
 * the wrapper stops the program. Waiting is done by polling while the GLib main loop runs, so
 * asynchronous callbacks arrive on the test's own thread. The last functions read and write the
 * web view's local storage directly in its SQLite file.
 */
#include "app_harness.h"

#include <gio/gunixinputstream.h>
#include <X11/Xlib.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <stdexcept>
#include <thread>

namespace vorn::testing {

namespace fs = std::filesystem;

// Runs all pending main loop work before each check, so a condition can depend on GLib callbacks.
// The condition is tested before the clock, which means at least one check even with a zero
// timeout, and one more after the final sleep.
bool wait_until(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (true) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (cond()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(50ms);
  }
}

namespace {

// Children end with the test process, also when it is killed for running too long.
void end_with_parent(gpointer) { prctl(PR_SET_PDEATHSIG, SIGKILL); }

// The given variables are laid over the inherited environment, replacing those of the same name.
// The caller owns the returned launcher.
GSubprocessLauncher* make_launcher(const std::map<std::string, std::string>& env, GSubprocessFlags flags) {
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(flags);
  g_subprocess_launcher_set_child_setup(launcher, end_with_parent, nullptr, nullptr);
  for (const auto& [key, value] : env) g_subprocess_launcher_setenv(launcher, key.c_str(), value.c_str(), TRUE);
  return launcher;
}

// The pointers borrow from argv, which must stay alive and unchanged while the result is in use.
// The closing null is what the spawn call takes as the end of the list.
std::vector<const char*> c_argv(const std::vector<std::string>& argv) {
  std::vector<const char*> out;
  for (const auto& a : argv) out.push_back(a.c_str());
  out.push_back(nullptr);
  return out;
}

// Blocks until the program ends and returns its standard output. A program that cannot be started
// gives an empty string, and the exit status is not looked at, so a failed run looks like one that
// printed little or nothing.
std::string run_capture(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
  GSubprocessLauncher* launcher =
      make_launcher(env, static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
  auto args = c_argv(argv);
  GSubprocess* process = g_subprocess_launcher_spawnv(launcher, args.data(), nullptr);
  g_object_unref(launcher);
  if (!process) return {};
  char* out = nullptr;
  g_subprocess_communicate_utf8(process, nullptr, nullptr, &out, nullptr, nullptr);
  std::string text = out ? out : "";
  g_free(out);
  g_object_unref(process);
  return text;
}

}  // namespace

child_process::child_process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                             GSubprocessFlags flags) {
  GSubprocessLauncher* launcher = make_launcher(env, flags);
  start(argv, launcher);
  g_object_unref(launcher);
}

// The launcher stays the caller's, to release after construction.
child_process::child_process(const std::vector<std::string>& argv, GSubprocessLauncher* launcher) {
  start(argv, launcher);
}

// A failed start throws out of the constructor, so the destructor never runs without a process.
void child_process::start(const std::vector<std::string>& argv, GSubprocessLauncher* launcher) {
  GError* error = nullptr;
  auto args = c_argv(argv);
  m_process = g_subprocess_launcher_spawnv(launcher, args.data(), &error);
  if (!m_process) {
    std::string message = error->message;
    g_error_free(error);
    throw std::runtime_error("cannot start " + argv[0] + ": " + message);
  }
  // There is a pipe only when the launcher was made with the stdout pipe flag; without one
  // m_stdout is left unset and read_line() returns empty strings.
  if (GInputStream* out = g_subprocess_get_stdout_pipe(m_process)) m_stdout = g_data_input_stream_new(out);
}

child_process::~child_process() {
  if (running()) {
    terminate();
    // A negative result means the five seconds ran out, so a program that ignores SIGTERM is
    // killed outright.
    if (wait(5s) < 0) {
      g_subprocess_force_exit(m_process);
      wait(5s);
    }
  }
  if (m_stdout) g_object_unref(m_stdout);
  g_object_unref(m_process);
}

// Blocks without running the main loop. An empty result can mean a blank line, the end of the
// output or no pipe at all.
std::string child_process::read_line() {
  if (!m_stdout) return {};
  gsize length = 0;
  char* line = g_data_input_stream_read_line_utf8(m_stdout, &length, nullptr, nullptr);
  std::string out = line ? line : "";
  g_free(line);
  return out;
}

// Needs a process started with a stdin pipe. The flush makes the line reach the program now rather
// than with later writes.
void child_process::write_line(const std::string& line) {
  GOutputStream* in = g_subprocess_get_stdin_pipe(m_process);
  std::string data = line + "\n";
  g_output_stream_write_all(in, data.data(), data.size(), nullptr, nullptr, nullptr);
  g_output_stream_flush(in, nullptr, nullptr);
}

void child_process::terminate() { g_subprocess_send_signal(m_process, SIGTERM); }

bool child_process::running() {
  // GLib reaps the child on its own; the identifier is gone once it has ended.
  return g_subprocess_get_identifier(m_process) != nullptr;
}

int child_process::wait(std::chrono::milliseconds timeout) {
  bool done = false;
  g_subprocess_wait_async(
      m_process, nullptr, [](GObject*, GAsyncResult*, gpointer flag) { *static_cast<bool*>(flag) = true; }, &done);
  if (!wait_until([&] { return done; }, timeout)) return -1;
  if (g_subprocess_get_if_exited(m_process)) return g_subprocess_get_exit_status(m_process);
  // Follows the shell's convention for deaths by signal: SIGTERM is 15, so a terminated program
  // gives 143.
  return 128 + g_subprocess_get_term_sig(m_process);
}

desktop::desktop() {
  char tmpl[] = "/tmp/vorn-test-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("cannot make a temporary home");
  m_home = tmpl;
  for (const char* sub : {".local/share", ".config", ".cache", "runtime", "vorn-data"})
    fs::create_directories(m_home / sub);
  // The runtime directory is expected to be accessible to its owner alone, and programs may refuse
  // one with wider permissions.
  fs::permissions(m_home / "runtime", fs::perms::owner_all);

  // Xvfb tells the display it took on a pipe, so parallel tests never collide. It must not
  // reset when its last client leaves: a reset writes to the pipe again, which is closed by then.
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(
      G_SUBPROCESS_FLAGS_STDOUT_SILENCE);
  g_subprocess_launcher_set_child_setup(launcher, end_with_parent, nullptr, nullptr);
  g_subprocess_launcher_set_stderr_file_path(launcher, (m_home / "xvfb.log").c_str());
  // Descriptor 3 in the child is the one named by -displayfd below. The launcher now owns the
  // write end and closes it when it is released.
  g_subprocess_launcher_take_fd(launcher, fds[1], 3);
  m_xvfb = std::make_unique<child_process>(
      std::vector<std::string>{"Xvfb", "-displayfd", "3", "-noreset", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
      launcher);
  // This closes our copy of the write end. If Xvfb dies early, the read below then meets the end
  // of the pipe instead of blocking forever.
  g_object_unref(launcher);
  // Xvfb writes the number and the newline separately and dies if the pipe closes between them.
  std::string number;
  char c = 0;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not report a display");
  m_display = ":" + number;
  // A reported number alone does not prove that clients can connect, so real connections are tried
  // until one succeeds.
  bool up = wait_until(
      [&] {
        Display* d = XOpenDisplay(m_display.c_str());
        if (d) XCloseDisplay(d);
        return d != nullptr;
      },
      30s);
  if (!up) {
    // The server's own log goes into the exception, since the temporary home may be gone by the
    // time someone looks.
    std::string log;
    gchar* text = nullptr;
    if (g_file_get_contents((m_home / "xvfb.log").c_str(), &text, nullptr, nullptr)) log = text;
    g_free(text);
    throw std::runtime_error("Xvfb on " + m_display + " does not accept connections: " + log);
  }

  // A bus with no service directories: nothing of the machine's own gets activated on it.
  auto config = m_home / "session-bus.conf";
  if (FILE* f = std::fopen(config.c_str(), "w")) {
    std::fprintf(f,
                 "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                 "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    std::fclose(f);
  }
  m_dbus = std::make_unique<child_process>(
      std::vector<std::string>{"dbus-daemon", "--config-file=" + config.string(), "--nofork", "--print-address=1"},
      std::map<std::string, std::string>{}, G_SUBPROCESS_FLAGS_STDOUT_PIPE);
  // The daemon prints its address on descriptor 1, the piped stdout, so this read also waits until
  // the bus has been set up.
  m_bus = m_dbus->read_line();
  if (m_bus.empty()) throw std::runtime_error("dbus-daemon did not report an address");
}

desktop::~desktop() {
  // Both servers are stopped before the home is removed, because the X server's log and the bus
  // configuration lie inside it.
  m_dbus.reset();
  m_xvfb.reset();
  // With an error code remove_all() reports failure without throwing, which matters inside a
  // destructor.
  std::error_code ec;
  if (!g_getenv("VORN_KEEP_TEST_HOME")) fs::remove_all(m_home, ec);
}

// Usable once the constructor has filled in the display and bus address. The home and XDG paths
// all point into the temporary directory, and the memory backend keeps settings changes off the
// disk.
std::map<std::string, std::string> desktop::environment() const {
  return {{"DISPLAY", m_display},
          {"DBUS_SESSION_BUS_ADDRESS", m_bus},
          {"HOME", m_home.string()},
          {"XDG_DATA_HOME", (m_home / ".local/share").string()},
          {"XDG_CONFIG_HOME", (m_home / ".config").string()},
          {"XDG_CACHE_HOME", (m_home / ".cache").string()},
          {"XDG_RUNTIME_DIR", (m_home / "runtime").string()},
          {"VORN_DO_DATA_DIR", data_dir().string()},
          {"GDK_BACKEND", "x11"},
          {"NO_AT_BRIDGE", "1"},
          {"GTK_A11Y", "none"},
          {"GSETTINGS_BACKEND", "memory"}};
}

void desktop::start_window_manager() {
  m_wm = std::make_unique<child_process>(std::vector<std::string>{"openbox", "--sm-disable"}, environment(),
                                         G_SUBPROCESS_FLAGS_STDERR_SILENCE);
  // A window manager announces itself by taking the WM_S0 selection once it manages the screen.
  Display* d = XOpenDisplay(m_display.c_str());
  if (!d) throw std::runtime_error("cannot open " + m_display);
  Atom wm_selection = XInternAtom(d, "WM_S0", False);
  bool managing = wait_until([&] { return XGetSelectionOwner(d, wm_selection) != None; });
  XCloseDisplay(d);
  if (!managing) throw std::runtime_error("the window manager did not start on " + m_display);
}

// Captures a single pixel of the root window, so the result is what is on screen, whichever window
// drew it. If the capture fails, all three channels stay at -1, which no real colour has.
rgb desktop::pixel_at(int x, int y) const {
  std::string out = run_capture({"import", "-silent", "-display", m_display, "-window", "root", "-crop",
                                 "1x1+" + std::to_string(x) + "+" + std::to_string(y), "-depth", "8", "txt:-"},
                                environment());
  // "0,0: (240,244,248)  #F0F4F8  srgb(240,244,248)"; the last '#' starts the colour.
  rgb px{-1, -1, -1};
  auto hash = out.rfind('#');
  // Six digits must follow the '#'. For "#F0F4F8" the pairs start 1, 3 and 5 places after it and
  // give 240, 244 and 248.
  if (hash != std::string::npos && out.size() >= hash + 7 && g_ascii_isxdigit(out[hash + 1])) {
    px.r = std::stoi(out.substr(hash + 1, 2), nullptr, 16);
    px.g = std::stoi(out.substr(hash + 3, 2), nullptr, 16);
    px.b = std::stoi(out.substr(hash + 5, 2), nullptr, 16);
  }
  return px;
}

std::string desktop::run(const std::vector<std::string>& argv) const { return run_capture(argv, environment()); }

// The image format follows from the file name's extension. A failed capture is not reported; the
// file is then simply missing.
void desktop::screenshot(const fs::path& file) const {
  run_capture({"import", "-silent", "-display", m_display, "-window", "root", file.string()}, environment());
}

std::unique_ptr<child_process> launch_app(const desktop& desk, const std::map<std::string, std::string>& extra_env,
                                          const std::vector<std::string>& args) {
  auto env = desk.environment();
  // Applied last, so a test can override any of the desktop's own variables.
  for (const auto& [k, v] : extra_env) env[k] = v;
  std::vector<std::string> argv{VORN_DO_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  // What the program says goes to the test's home, for reading after a failure.
  GSubprocessLauncher* launcher = make_launcher(env, G_SUBPROCESS_FLAGS_NONE);
  g_subprocess_launcher_set_stderr_file_path(launcher, (desk.home() / "vorn-do.log").c_str());
  auto process = std::make_unique<child_process>(argv, launcher);
  g_object_unref(launcher);
  return process;
}

namespace {

fs::path storage_file(const fs::path& data_dir) { return data_dir / "localstorage" / "vorn_localhost_0.localstorage"; }

// WebKit stores keys as text and values as UTF-16LE blobs.
std::string utf16le_to_utf8(const void* data, int bytes) {
  // The length is counted in 16-bit units, so a blob of 4 bytes holds two. Text that cannot be
  // converted comes back as an empty string.
  gchar* text = g_utf16_to_utf8(static_cast<const gunichar2*>(data), bytes / 2, nullptr, nullptr, nullptr);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

}  // namespace

// Gives no value when the file is missing, cannot be opened or has no such key; a stored empty
// string is still a value.
std::optional<std::string> read_local_storage(const fs::path& data_dir, const std::string& key) {
  auto file = storage_file(data_dir);
  if (!fs::exists(file)) return std::nullopt;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails, and it has to be closed as well.
    sqlite3_close(db);
    return std::nullopt;
  }
  sqlite3_busy_timeout(db, 2000);
  std::optional<std::string> value;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT value FROM ItemTable WHERE key = ?", -1, &stmt, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(stmt, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(stmt) == SQLITE_ROW)
      value = utf16le_to_utf8(sqlite3_column_blob(stmt, 0), sqlite3_column_bytes(stmt, 0));
  }
  // The statement goes before the connection, since sqlite3_close() refuses to close while one is
  // open. The value was already copied out, as the column's memory belongs to the statement.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return value;
}

// The database must already exist, because the open flags do not include creating it; a fresh data
// directory therefore gives false.
bool write_local_storage(const fs::path& data_dir, const std::string& key, const std::string& value) {
  auto file = storage_file(data_dir);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return false;
  }
  // The web engine's storage process may still be closing the database.
  sqlite3_busy_timeout(db, 5000);
  glong items = 0;
  gunichar2* utf16 = g_utf8_to_utf16(value.c_str(), -1, nullptr, &items, nullptr);
  sqlite3_stmt* stmt = nullptr;
  bool ok = sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO ItemTable (key, value) VALUES (?, ?)", -1, &stmt,
                               nullptr) == SQLITE_OK;
  if (ok) {
    sqlite3_bind_text(stmt, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    // The size is in bytes and leaves out the terminator: "on" is 2 units, so 4 bytes are stored,
    // matching what read_local_storage() decodes.
    sqlite3_bind_blob(stmt, 2, utf16, static_cast<int>(items * 2), SQLITE_TRANSIENT);
    // An insert returns no rows, so SQLITE_DONE is the success result; a lock held past the busy
    // timeout ends up as false.
    ok = sqlite3_step(stmt) == SQLITE_DONE;
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  g_free(utf16);
  return ok;
}

}  // namespace vorn::testing
