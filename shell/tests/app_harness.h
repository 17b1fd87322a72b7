#pragma once
// Runs the real program for tests: a private X server (Xvfb), a private session bus, a
// throwaway home with its own XDG directories, and readers for what the program leaves in
// its storage and on the screen.
#include <gio/gio.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorn::testing {

using namespace std::chrono_literals;

// Polls cond (running the default main context in between) until it holds or time runs out.
bool wait_until(const std::function<bool()>& cond, std::chrono::milliseconds timeout = 90s);

class child_process {
 public:
  child_process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                GSubprocessFlags flags);
  child_process(const std::vector<std::string>& argv, GSubprocessLauncher* launcher);
  ~child_process();
  child_process(const child_process&) = delete;
  child_process& operator=(const child_process&) = delete;

  std::string read_line();            // from standard output (flags must pipe it)
  void write_line(const std::string& line);  // to standard input (flags must pipe it)
  void terminate();
  // Waits for the exit; the exit status, or -1 when it did not end in time.
  int wait(std::chrono::milliseconds timeout = 60s);
  bool running();

 private:
  void start(const std::vector<std::string>& argv, GSubprocessLauncher* launcher);
  GSubprocess* m_process;
  GDataInputStream* m_stdout = nullptr;
};

struct rgb {
  int r, g, b;
};

class desktop {
 public:
  desktop();
  ~desktop();
  const std::string& display() const { return m_display; }
  const std::string& bus_address() const { return m_bus; }
  const std::filesystem::path& home() const { return m_home; }
  std::filesystem::path data_dir() const { return m_home / "vorn-data"; }
  // The environment a program of this desktop runs with.
  std::map<std::string, std::string> environment() const;
  // Starts openbox and waits until it manages the screen.
  void start_window_manager();
  rgb pixel_at(int x, int y) const;
  void screenshot(const std::filesystem::path& file) const;
  // Runs a tool (xdotool, xprop) on this desktop and answers what it printed.
  std::string run(const std::vector<std::string>& argv) const;

 private:
  std::filesystem::path m_home;
  std::string m_display;
  std::string m_bus;
  std::unique_ptr<child_process> m_xvfb, m_dbus, m_wm;
};

std::unique_ptr<child_process> launch_app(const desktop& desk, const std::map<std::string, std::string>& extra_env = {},
                                          const std::vector<std::string>& args = {});

// The page's localStorage as WebKit keeps it on disk for the shell's origin.
std::optional<std::string> read_local_storage(const std::filesystem::path& data_dir, const std::string& key);
bool write_local_storage(const std::filesystem::path& data_dir, const std::string& key, const std::string& value);

}  // namespace vorn::testing
