#pragma once
// The one web context of the program: persistent storage, and the scheme that serves the
// embedded page. Every web view of every window is created in it.
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <string_view>

namespace vorn::shell {

// Told once a download has been written ("download-finished", with `fileName` and `folder`) or
// could not be ("download-failed", with `fileName` and `error`), so the user hears where it went.
using download_notice = std::function<void(std::string_view event, const nlohmann::json& payload)>;
void tell_about_downloads(download_notice notice);

// The folder downloads land in.
std::string download_directory();

// Created on first use; lives as long as the process.
WebKitWebContext* web_context();

}  // namespace vorn::shell
