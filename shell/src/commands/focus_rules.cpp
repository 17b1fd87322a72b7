/*
 * Works out the window labels, page addresses, panel positions and JSON payloads of focus mode,
 * and keeps the state that its windows share. A task id passes through percent_encode on its way
 * to a label or an address, so neither carries its raw reserved bytes. The functions that build
 * labels, addresses, positions and payloads depend on their arguments alone. State lives in the
 * stores and the map at the end, which lock on each call and are reached through functions that
 * hand out one instance for the whole process.
 */
#include "commands/focus_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vorn::focus {

namespace {

// The ranges are spelled out in ASCII, so the answer doesn't change with the locale as isalnum's
// could.
bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Percent-encodes the id, then turns each '%' into '_': "a b" becomes "a%20b" and ends as the
// prefix plus "a_20b". The result holds only letters, digits and "-._~" after the prefix.
std::string label_with_prefix(std::string_view prefix, std::string_view task_id) {
  std::string encoded = percent_encode(task_id);
  std::replace(encoded.begin(), encoded.end(), '%', '_');
  std::string label(prefix);
  label += encoded;
  return label;
}

// Window placement constants: a panel sits 12 pixels inside the button's edge, 32 pixels into
// the main window away from a button, and each further panel 28 pixels further along.
constexpr double k_anchor_inset = 12;
constexpr double k_main_offset = 32;
// Used for both x and y when the main window's position is not known.
constexpr double k_no_main_position = 120;
constexpr double k_stagger = 28;
constexpr double k_default_panel_width = 320;

}  // namespace

// Works byte by byte, so a UTF-8 "é" gives "%C3%A9" and a space gives "%20", not "+".
std::string percent_encode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Where char is signed, a byte above 0x7F would be negative and index outside hex without this
    // cast.
    auto c = static_cast<unsigned char>(ch);
    if (unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    }
  }
  return out;
}

std::string focus_window_label(std::string_view task_id) { return label_with_prefix(k_panel_prefix, task_id); }

std::string fullscreen_focus_window_label(std::string_view task_id) {
  return label_with_prefix(k_fullscreen_prefix, task_id);
}

// A label that carries both prefixes counts as fullscreen, so the two kinds never overlap.
bool is_focus_panel_label(std::string_view label) {
  return label.starts_with(k_panel_prefix) && !is_fullscreen_label(label);
}

bool is_fullscreen_label(std::string_view label) { return label.starts_with(k_fullscreen_prefix); }

// Writes a double without an exponent, whatever its size. Infinity and NaN give "0".
std::string number_text(double value) {
  if (!std::isfinite(value)) return "0";
  // The shortest digits that read back as the same value, as d.ddde±x; then written out in
  // plain decimal.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  if (ec != std::errc()) return "0";
  std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  auto e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  int exponent = 0;
  // from_chars doesn't accept a leading '+', so it is stepped over; a '-' is left for it to read.
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
  // The value is 0.digits × 10^(exponent + 1): the decimal point goes after point_at digits.
  int point_at = exponent + 1;
  std::string out;
  // Three cases by where the point falls: 0.05 has digits "5" and point_at -1, giving "0.05"; 1500
  // has "15" and 4, giving "1500"; 12.5 has "125" and 2, giving "12.5".
  if (point_at <= 0) {
    out = "0." + std::string(static_cast<std::size_t>(-point_at), '0') + digits;
  } else if (static_cast<std::size_t>(point_at) >= digits.size()) {
    out = digits + std::string(static_cast<std::size_t>(point_at) - digits.size(), '0');
  } else {
    out = digits.substr(0, static_cast<std::size_t>(point_at)) + "." + digits.substr(static_cast<std::size_t>(point_at));
  }
  return negative ? "-" + out : out;
}

// A missing duration or time spent is written as 0, so the address always has both parameters.
std::string focus_page_address(std::string_view task_id, std::string_view task_name, std::optional<double> duration,
                               std::optional<double> time_spent, bool fullscreen) {
  std::string page = "index.html?focus=1";
  if (fullscreen) page += "&fullscreen=1";
  page += "&taskId=" + percent_encode(task_id);
  page += "&taskName=" + percent_encode(task_name);
  page += "&duration=" + number_text(duration.value_or(0));
  page += "&timeSpent=" + number_text(time_spent.value_or(0));
  return page;
}

// Falls back in steps: a fixed spot without a main position, an offset into the main window
// without both anchor edges, else beside the anchor. A count of 0 or 1 gives no stagger; 3 gives
// 56.
point place_focus_panel(const placement_input& in) {
  double s = in.focus_panel_count > 0 ? k_stagger * (in.focus_panel_count - 1) : 0;
  if (!in.main_position) return {k_no_main_position + s, k_no_main_position + s};
  const point main = *in.main_position;
  if (!in.anchor_left || !in.anchor_right) return {main.x + k_main_offset + s, main.y + k_main_offset + s};

  double w = in.panel_width.value_or(k_default_panel_width);
  double left = main.x + *in.anchor_left + k_anchor_inset;
  // Puts the panel's right edge 12 pixels inside the anchor's right edge. With main.x 100, anchor
  // 200 to 300 and width 320, left is 312 and alternative is 68; on a monitor spanning 0 to 600,
  // 312 exceeds 280, so 68 is taken.
  double alternative = main.x + *in.anchor_right - k_anchor_inset - w;
  double x;
  if (in.monitor) {
    double monitor_left = in.monitor->x;
    double monitor_right = in.monitor->x + in.monitor->width;
    x = left > monitor_right - w ? alternative : left;
    // std::clamp needs its upper bound not below the lower one; the max ensures that when the
    // panel is wider than the monitor, which then pins it to the monitor's left edge.
    x = std::clamp(x, monitor_left, std::max(monitor_left, monitor_right - w));
  } else {
    // With no monitor known, the anchor's own right edge stands in as the limit.
    x = left + w > main.x + *in.anchor_right + k_anchor_inset ? alternative : left;
  }
  // Beside an anchor the stagger moves panels down only, so x stays lined up with the button.
  double y = main.y + in.anchor_top.value_or(k_main_offset) + s;
  return {x, y};
}

nlohmann::json enter_focus_mode_payload(std::string_view task_id, std::string_view task_name,
                                        std::optional<double> duration, std::optional<double> time_spent,
                                        std::optional<bool> preserve_window_geometry) {
  nlohmann::json payload = {{"taskId", std::string(task_id)},
                            {"taskName", std::string(task_name)},
                            {"duration", duration ? nlohmann::json(*duration) : nlohmann::json(nullptr)},
                            {"initialTimeSpent", time_spent.value_or(0)}};
  // Left out altogether when not given, unlike duration, which is sent as null.
  if (preserve_window_geometry) payload["preserveWindowGeometry"] = *preserve_window_geometry;
  return payload;
}

nlohmann::json focus_opened_payload(std::string_view task_id) {
  return {{"activeTaskId", std::string(task_id)}, {"openedTaskId", std::string(task_id)}};
}

// Without a task id the closedTaskId key is still present, holding null.
nlohmann::json focus_closed_payload(const std::optional<std::string>& task_id) {
  return {{"activeTaskId", nullptr}, {"closedTaskId", task_id ? nlohmann::json(*task_id) : nlohmann::json(nullptr)}};
}

nlohmann::json focus_active_payload(const std::optional<std::string>& task_id) {
  return {{"activeTaskId", task_id ? nlohmann::json(*task_id) : nlohmann::json(nullptr)}};
}

nlohmann::json focus_home_payload(std::string_view task_id, bool complete_on_home, std::optional<double> elapsed_ms) {
  return {{"activeTaskId", nullptr},
          {"closedTaskId", std::string(task_id)},
          {"completeOnHome", complete_on_home},
          {"elapsedMs", elapsed_ms ? nlohmann::json(*elapsed_ms) : nlohmann::json(nullptr)}};
}

void last_panel_frame_store::put(const frame& f) {
  std::lock_guard lock(m_lock);
  m_frame = f;
}

// Returns a copy made under the lock, so a later put or clear can't change what the caller holds.
std::optional<frame> last_panel_frame_store::get() const {
  std::lock_guard lock(m_lock);
  return m_frame;
}

void last_panel_frame_store::clear() {
  std::lock_guard lock(m_lock);
  m_frame.reset();
}

void handoff_frame_store::put(const std::string& task_id, const frame& f) {
  std::lock_guard lock(m_lock);
  m_frames.insert_or_assign(task_id, f);
}

// Finds and removes under one lock, so a stored frame is handed out once; a second take for the
// same task gives nullopt until another put.
std::optional<frame> handoff_frame_store::take(const std::string& task_id) {
  std::lock_guard lock(m_lock);
  auto it = m_frames.find(task_id);
  if (it == m_frames.end()) return std::nullopt;
  frame f = it->second;
  m_frames.erase(it);
  return f;
}

void handoff_frame_store::clear() {
  std::lock_guard lock(m_lock);
  m_frames.clear();
}

// Built on the first call, which C++ makes safe between threads, and shared by every caller after
// that.
last_panel_frame_store& last_focus_panel_geometry() {
  static last_panel_frame_store store;
  return store;
}

handoff_frame_store& fullscreen_handoff_geometry() {
  static handoff_frame_store store;
  return store;
}

// A label maps to one task: putting it again replaces the earlier task id.
void window_task_map::put(const std::string& label, const std::string& task_id) {
  std::lock_guard lock(m_lock);
  m_tasks.insert_or_assign(label, task_id);
}

std::optional<std::string> window_task_map::get(const std::string& label) const {
  std::lock_guard lock(m_lock);
  auto it = m_tasks.find(label);
  if (it == m_tasks.end()) return std::nullopt;
  return it->second;
}

// Forgetting a label that isn't in the map does nothing.
void window_task_map::forget(const std::string& label) {
  std::lock_guard lock(m_lock);
  m_tasks.erase(label);
}

void window_task_map::clear() {
  std::lock_guard lock(m_lock);
  m_tasks.clear();
}

window_task_map& focus_window_tasks() {
  static window_task_map map;
  return map;
}

}  // namespace vorn::focus
