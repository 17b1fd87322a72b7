#pragma once
// The pure rules of the focus windows: their labels, their page addresses, where a new panel
// goes, the payloads of the focus events, and the two frame stores shared by the commands.
// Positions and sizes are logical pixels throughout.
#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::focus {

inline constexpr std::string_view k_panel_prefix = "focus-";
inline constexpr std::string_view k_fullscreen_prefix = "focusfs-";

// Percent-encoding of UTF-8 bytes: ASCII letters, digits and "-._~" stay, every other byte is
// "%" and two uppercase hexadecimal digits.
std::string percent_encode(std::string_view text);

// "focus-" / "focusfs-" and the encoded task id with every "%" turned into "_", so the label is
// a plain word the permission patterns match. Different ids may share a label ("a b", "a_20b").
std::string focus_window_label(std::string_view task_id);
std::string fullscreen_focus_window_label(std::string_view task_id);

bool is_focus_panel_label(std::string_view label);
bool is_fullscreen_label(std::string_view label);
inline bool is_focus_window_label(std::string_view label) {
  return is_focus_panel_label(label) || is_fullscreen_label(label);
}

// The shortest decimal text that reads back as the same double, never with an exponent and
// without a fraction for whole values: 25, 12.5, 0.001, -3. Not finite values write "0".
std::string number_text(double value);

// The page address of a focus window, with the launch parameters it starts from.
std::string focus_page_address(std::string_view task_id, std::string_view task_name, std::optional<double> duration,
                               std::optional<double> time_spent, bool fullscreen);

struct point {
  double x = 0;
  double y = 0;
  bool operator==(const point&) const = default;
};

struct size {
  double width = 0;
  double height = 0;
  bool operator==(const size&) const = default;
};

struct frame {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const frame&) const = default;
};

// What the placement of a new or re-shown panel depends on.
struct placement_input {
  int focus_panel_count = 0;            // every focus-panel window, hidden ones and this one included
  std::optional<point> main_position;   // the main window's top-left, when there is one
  std::optional<double> panel_width;    // the panel's own width, when it can be read
  std::optional<double> anchor_left;    // the task's focus button in the main window's page
  std::optional<double> anchor_right;
  std::optional<double> anchor_top;
  std::optional<frame> monitor;         // the main window's monitor, when it can be read
};

// Beside the focus button: 12 pixels in from its left edge, or ending 12 pixels in from its
// right edge when that would run off the monitor; each further panel 28 pixels lower (and, away
// from a button, further right).
point place_focus_panel(const placement_input& in);

// Event payloads. JSON objects keep their members in key order, which is the alphabetical order
// the pages expect.
nlohmann::json enter_focus_mode_payload(std::string_view task_id, std::string_view task_name,
                                        std::optional<double> duration, std::optional<double> time_spent,
                                        std::optional<bool> preserve_window_geometry);
nlohmann::json focus_opened_payload(std::string_view task_id);
nlohmann::json focus_closed_payload(const std::optional<std::string>& task_id);
nlohmann::json focus_active_payload(const std::optional<std::string>& task_id);
nlohmann::json focus_home_payload(std::string_view task_id, bool complete_on_home, std::optional<double> elapsed_ms);

// The frame of the focus panel closed last. Process-wide, behind its own lock, never saved.
class last_panel_frame_store {
 public:
  void put(const frame& f);
  std::optional<frame> get() const;
  void clear();  // for tests

 private:
  mutable std::mutex m_lock;
  std::optional<frame> m_frame;
};

// Per task id, the frame of the panel that handed its task to a full-screen window.
class handoff_frame_store {
 public:
  void put(const std::string& task_id, const frame& f);
  std::optional<frame> take(const std::string& task_id);
  void clear();  // for tests

 private:
  std::mutex m_lock;
  std::map<std::string, frame> m_frames;
};

last_panel_frame_store& last_focus_panel_geometry();
handoff_frame_store& fullscreen_handoff_geometry();

// The task each focus window shows, as far as the commands have been told: the task a window
// was opened for, changed by a task switch in that window. Used to leave focus properly when the
// window manager closes a focus window.
class window_task_map {
 public:
  void put(const std::string& label, const std::string& task_id);
  std::optional<std::string> get(const std::string& label) const;
  void forget(const std::string& label);
  void clear();

 private:
  mutable std::mutex m_lock;
  std::map<std::string, std::string> m_tasks;
};

window_task_map& focus_window_tasks();

}  // namespace vorn::focus
