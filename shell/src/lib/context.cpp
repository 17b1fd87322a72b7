/*
 * Turns the generated configuration text into the app_context the shell runs with. parse_context
 * reads the package, then the windows through parse_window, then the optional deep-link schemes
 * and security rules; a failure at any step throws, so no half-built context gets out. Required
 * keys are read with at(), which throws when they are absent, and optional ones with value(),
 * contains() or find().
 */
#include "lib/context.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

#include "lib/embedded_files.h"

namespace vorn {

namespace {

using nlohmann::json;

// Only label and url are required. Optional numbers and flags fall back to the value already in c,
// so window_config holds the defaults: a window without "width" stays 800 wide. A key that is
// present with the wrong type, null included, throws instead of falling back.
window_config parse_window(const json& w) {
  window_config c;
  c.label = w.at("label").get<std::string>();
  c.url = w.at("url").get<std::string>();
  c.title = w.value("title", std::string{});
  c.width = w.value("width", c.width);
  c.height = w.value("height", c.height);
  c.min_width = w.value("minWidth", c.min_width);
  c.resizable = w.value("resizable", c.resizable);
  c.maximizable = w.value("maximizable", c.maximizable);
  c.minimizable = w.value("minimizable", c.minimizable);
  c.closable = w.value("closable", c.closable);
  c.fullscreen = w.value("fullscreen", c.fullscreen);
  c.maximized = w.value("maximized", c.maximized);
  c.visible = w.value("visible", c.visible);
  c.focus = w.value("focus", c.focus);
  c.decorations = w.value("decorations", c.decorations);
  // Only the exact text "overlay" sets this; a missing or different style leaves it false.
  c.overlay_title_bar = w.value("titleBarStyle", std::string{}) == "overlay";
  c.hidden_title = w.value("hiddenTitle", c.hidden_title);
  if (w.contains("backgroundColor")) {
    const auto& rgba = w.at("backgroundColor");
    // This is not a json::exception, so it passes through parse_context's catch unchanged, without
    // the "malformed" prefix.
    if (!rgba.is_array() || rgba.size() != 4) throw std::runtime_error("backgroundColor needs four components");
    for (std::size_t i = 0; i < 4; ++i) c.background[i] = rgba[i].get<std::uint8_t>();
  }
  c.always_on_top = w.value("alwaysOnTop", c.always_on_top);
  c.zoom_hotkeys = w.value("zoomHotkeysEnabled", c.zoom_hotkeys);
  c.incognito = w.value("incognito", c.incognito);
  c.javascript = w.value("javascriptEnabled", c.javascript);
  return c;
}

}  // namespace

app_context parse_context(std::string_view json_text) {
  try {
    auto doc = json::parse(json_text);
    app_context ctx;
    const auto& p = doc.at("package");
    ctx.package = {p.at("productName").get<std::string>(), p.at("version").get<std::string>(),
                   p.at("identifier").get<std::string>(), p.value("description", std::string{}),
                   p.value("name", std::string{}),        p.value("authors", std::string{})};
    for (const auto& w : doc.at("windows")) ctx.windows.push_back(parse_window(w));
    if (auto s = doc.find("services"); s != doc.end()) {
      if (auto dl = s->find("deep-link"); dl != s->end())
        ctx.deep_link_schemes = dl->at("desktop").at("schemes").get<std::vector<std::string>>();
    }
    // Without a "security" member the permissions stay empty, and operation_allowed then refuses
    // every operation.
    if (auto sec = doc.find("security"); sec != doc.end()) {
      for (const auto& cap : sec->at("capabilities")) {
        for (const auto& w : cap.at("windows")) ctx.perms.window_patterns.push_back(w.get<std::string>());
        for (const auto& op : cap.at("permissions")) ctx.perms.granted.insert(op.get<std::string>());
        const auto& scopes = cap.at("scopes");
        ctx.perms.http_scope = scopes.at("http").get<std::vector<std::string>>();
        ctx.perms.opener_scope = scopes.at("opener").get<std::vector<std::string>>();
      }
    }
    return ctx;
  } catch (const json::exception& e) {
    // Broken JSON and missing or mistyped keys both end up here, so callers see one exception type
    // for either.
    throw std::runtime_error(std::string("malformed application context: ") + e.what());
  }
}

app_context build_context() { return parse_context(generated::k_context_json); }

}  // namespace vorn
