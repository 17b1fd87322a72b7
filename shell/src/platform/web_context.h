#pragma once
// The one web context of the program: persistent storage, and the scheme that serves the
// embedded page. Every web view of every window is created in it.
#include <webkit2/webkit2.h>

namespace vorn::shell {

// Created on first use; lives as long as the process.
WebKitWebContext* web_context();

}  // namespace vorn::shell
