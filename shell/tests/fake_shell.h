/*
 * Implements shell_api in memory, as a map from label to window record. Most setters go through
 * change(), which refuses an unknown label, edits the record and then logs the call through
 * note(). Events go both to the log and, with their payload, to a separate list. A test prepares
 * windows with add(), runs its commands, then reads the records, the log and the events directly.
 */
#pragma once
// A shell that keeps its windows as plain records and writes down every change and event, so
// command sequences can be checked without a display.
#include <map>
#include <string>
#include <vector>

#include "lib/shell_api.h"

namespace vorn::testing {

struct fake_window {
  bool visible = true;
  bool panel = false;
  bool fullscreen = false;
  bool on_top = false;
  bool sticky = false;
  bool transparent = false;
  // A count and not a flag, so a handler installed twice for the same window shows up as 2.
  int hover_handlers = 0;
  std::string page;
  shell_api::point position{0, 0};
  shell_api::size size{360, 56};
  shell_api::size min_size{0, 0};
};

class fake_shell final : public shell_api {
 public:
  // The transparent comparator lets a string_view be looked up without building a string. The map
  // also fixes the order of window_labels(): sorted by label, not by creation.
  std::map<std::string, fake_window, std::less<>> windows;
  std::vector<std::string> log;  // window changes, in order
  std::vector<std::pair<std::string, nlohmann::json>> events;
  // Shared by all windows that exist; clear it to act out a window without a monitor.
  std::optional<rect> monitor = rect{0, 0, 1440, 900};
  // When set, both create functions return this text before they touch a record or the log.
  std::optional<std::string> fail_creation;

  // Sets up a window without a log entry. An existing label keeps its other fields, and the
  // returned reference stays valid until that window is erased, since map nodes do not move.
  fake_window& add(const std::string& label, point position = {0, 0}, size s = {360, 56}) {
    auto& w = windows[label];
    w.position = position;
    w.size = s;
    return w;
  }
  std::vector<std::string> event_names() const {
    std::vector<std::string> out;
    for (const auto& [name, payload] : events) out.push_back(name);
    return out;
  }

  bool window_exists(std::string_view label) override { return windows.contains(label); }
  shell_error emit(std::string_view event, const nlohmann::json& payload) override {
    events.emplace_back(std::string(event), payload);
    // Events share the log with window changes, so a test can check that an event came before or
    // after a change.
    return note("emit", event);
  }
  // Nothing in the record changes, so the log entry is the only trace.
  shell_error focus_window(std::string_view label) override { return change("focus", label, [](auto&) {}); }
  shell_error minimize_window(std::string_view label) override { return change("minimize", label, [](auto&) {}); }
  shell_error toggle_maximize_window(std::string_view label) override {
    return change("maximize", label, [](auto&) {});
  }
  shell_error close_window(std::string_view label) override {
    if (!windows.contains(label)) return "window not found";
    // Erased through an iterator, because erasing a map entry directly by string_view is not
    // possible in C++20.
    windows.erase(windows.find(label));
    return note("close", label);
  }
  std::vector<std::string> window_labels() override {
    std::vector<std::string> out;
    for (const auto& [label, w] : windows) out.push_back(label);
    return out;
  }
  std::optional<point> outer_position(std::string_view label) override {
    auto it = windows.find(label);
    return it == windows.end() ? std::nullopt : std::optional(it->second.position);
  }
  std::optional<size> outer_size(std::string_view label) override {
    auto it = windows.find(label);
    return it == windows.end() ? std::nullopt : std::optional(it->second.size);
  }
  std::optional<size> inner_size(std::string_view label) override { return outer_size(label); }
  std::optional<rect> current_monitor(std::string_view label) override {
    return windows.contains(label) ? monitor : std::nullopt;
  }
  shell_error set_size(std::string_view label, size s) override {
    // The size is stored as given and is not held to min_size.
    return change("size", label, [&](fake_window& w) { w.size = s; });
  }
  shell_error set_min_size(std::string_view label, size s) override {
    return change("min-size", label, [&](fake_window& w) { w.min_size = s; });
  }
  shell_error set_position(std::string_view label, point p) override {
    return change("move", label, [&](fake_window& w) { w.position = p; });
  }
  shell_error show_window(std::string_view label) override {
    return change("show", label, [](fake_window& w) { w.visible = true; });
  }
  shell_error hide_window(std::string_view label) override {
    return change("hide", label, [](fake_window& w) { w.visible = false; });
  }
  shell_error set_always_on_top(std::string_view label, bool on) override {
    return change(on ? "on-top" : "not-on-top", label, [&](fake_window& w) { w.on_top = on; });
  }
  shell_error set_visible_on_all_workspaces(std::string_view label, bool on) override {
    return change(on ? "sticky" : "not-sticky", label, [&](fake_window& w) { w.sticky = on; });
  }
  shell_error set_resizable(std::string_view label, bool) override { return change("resizable", label, [](auto&) {}); }
  shell_error set_fullscreen(std::string_view label, bool on) override {
    return change("fullscreen", label, [&](fake_window& w) { w.fullscreen = on; });
  }
  shell_error set_transparent_background(std::string_view label) override {
    return change("transparent", label, [](fake_window& w) { w.transparent = true; });
  }
  shell_error create_focus_panel(std::string_view label, std::string_view page) override {
    if (fail_creation) return fail_creation;
    auto& w = windows[std::string(label)];
    // Starts from a fresh record, so creating a panel under a label in use drops its old state,
    // hover count included. The panel stays hidden until show_panel or show_window is called.
    w = fake_window{};
    w.visible = false;
    w.panel = true;
    w.page = page;
    w.min_size = {270, 48};
    return note("create-panel", label);
  }
  bool has_panel(std::string_view label) override {
    auto it = windows.find(label);
    // False both for an unknown label and for an ordinary window.
    return it != windows.end() && it->second.panel;
  }
  shell_error show_panel(std::string_view label) override {
    return change("show-panel", label, [](fake_window& w) { w.visible = true; });
  }
  shell_error hide_panel(std::string_view label) override {
    return change("hide-panel", label, [](fake_window& w) { w.visible = false; });
  }
  shell_error install_hover_activation(std::string_view label) override {
    return change("hover", label, [](fake_window& w) { ++w.hover_handlers; });
  }
  shell_error create_fullscreen_window(std::string_view label, std::string_view page) override {
    if (fail_creation) return fail_creation;
    auto& w = windows[std::string(label)];
    w = fake_window{};
    w.fullscreen = true;
    w.on_top = true;
    w.page = page;
    // A fixed size equal to the default monitor; a test that changes monitor does not change it.
    w.size = {1440, 900};
    return note("create-fullscreen", label);
  }

 private:
  // Writes one entry such as "show main" and returns an empty error, which means success.
  shell_error note(std::string_view what, std::string_view label) {
    log.push_back(std::string(what) + " " + std::string(label));
    return std::nullopt;
  }
  // Looks the window up first, so a refused call neither runs f nor reaches the log, and the log
  // holds only calls that took effect. For example, set_size("main", {300, 80}) stores 300 by 80
  // and then logs "size main"; without that window it returns "window not found".
  template <typename F>
  shell_error change(std::string_view what, std::string_view label, F&& f) {
    auto it = windows.find(label);
    if (it == windows.end()) return "window not found";
    f(it->second);
    return note(what, label);
  }
};

}  // namespace vorn::testing
