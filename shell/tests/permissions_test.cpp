// Window-label globs, the grants and the address scopes of the application context.
#include "lib/permissions.h"

#include <gtest/gtest.h>

#include <ostream>

#include "lib/context.h"

namespace vorn {
namespace {

// A pattern and a text, with whether the pattern covers the whole text.
struct glob_case {
  const char* name;
  const char* pattern;
  const char* text;
  bool matches;
};

void PrintTo(const glob_case& c, std::ostream* out) { *out << c.name; }

class LabelGlobs : public testing::TestWithParam<glob_case> {};

// The pattern comes first and the text second; swapping them would change the result for rows with
// a star.
TEST_P(LabelGlobs, Match) { EXPECT_EQ(glob_match(GetParam().pattern, GetParam().text), GetParam().matches); }

INSTANTIATE_TEST_SUITE_P(Cases, LabelGlobs,
                         testing::Values(glob_case{"ExactLabel", "main", "main", true},
                                         glob_case{"OtherLabel", "main", "mains", false},
                                         glob_case{"StarMatchesEmpty", "focus-*", "focus-", true},
                                         glob_case{"StarMatchesAnyText", "focus-*", "focus-task_1", true},
                                         glob_case{"PrefixOnly", "focus-*", "focusfs-task_1", false},
                                         glob_case{"NoPrefix", "focus-*", "xfocus-1", false},
                                         glob_case{"CaseMatters", "main", "Main", false},
                                         glob_case{"StarInTheMiddle", "https://*.example/*", "https://a.b.example/x", true},
                                         glob_case{"BacktracksPastEarlyMatch", "a*b*c", "aXbYbZc", true},
                                         glob_case{"EmptyPatternOnlyEmpty", "", "x", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// One question to the grants: may the window with this label carry out this operation?
struct grant_case {
  const char* name;
  const char* label;
  const char* operation;
  bool allowed;
};

void PrintTo(const grant_case& c, std::ostream* out) { *out << c.name; }

class Grants : public testing::TestWithParam<grant_case> {
 protected:
  // The context is built on first use and then shared by the rows. It is handed out as const, so
  // one row cannot change what the next one sees.
  static const app_context& context() {
    static const app_context ctx = build_context();
    return ctx;
  }
};

TEST_P(Grants, FollowTheWindowLabel) {
  EXPECT_EQ(operation_allowed(context().perms, GetParam().label, GetParam().operation), GetParam().allowed);
}

// Dragging is allowed for both kinds of focus window but not for "settings", which shows that the
// label decides. The Nobody rows ask as "main", a window that does hold other grants, so a refusal
// there concerns the operation and not an unknown label.
INSTANTIATE_TEST_SUITE_P(Cases, Grants,
                         testing::Values(grant_case{"MainListens", "main", "event.listen", true},
                                         grant_case{"FocusPanelDrags", "focus-task_1", "window.start_dragging", true},
                                         grant_case{"FullScreenDrags", "focusfs-task_1", "window.start_dragging", true},
                                         grant_case{"OtherWindowMayNotDrag", "settings", "window.start_dragging", false},
                                         grant_case{"MainFetches", "main", "http.fetch", true},
                                         grant_case{"MainOpensAddresses", "main", "opener.open_url", true},
                                         grant_case{"NobodySetsFullScreen", "main", "window.set_fullscreen", false},
                                         grant_case{"NobodyWritesTheClipboard", "main", "clipboard.write_text", false},
                                         grant_case{"NobodyEmits", "main", "event.emit", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The two scopes are judged separately for one address, since being allowed to open an address
// does not mean being allowed to fetch it.
struct scope_case {
  const char* name;
  const char* address;
  // Whether http.fetch's scope takes the address.
  bool http;
  // Whether the scope for opening addresses takes it.
  bool opener;
};

void PrintTo(const scope_case& c, std::ostream* out) { *out << c.name; }

class AddressScopes : public testing::TestWithParam<scope_case> {
 protected:
  // This static belongs to this class, so the context is built separately from the one that the
  // Grants tests use.
  static const app_context& context() {
    static const app_context ctx = build_context();
    return ctx;
  }
};

TEST_P(AddressScopes, AllowWhatTheContextLists) {
  EXPECT_EQ(address_in_scope(context().perms.http_scope, GetParam().address), GetParam().http);
  EXPECT_EQ(address_in_scope(context().perms.opener_scope, GetParam().address), GetParam().opener);
}

INSTANTIATE_TEST_SUITE_P(Cases, AddressScopes,
                         testing::Values(scope_case{"Https", "https://3.basecampapi.com/1/projects.json", true, true},
                                         scope_case{"HttpLoopback", "http://127.0.0.1:8080/x", true, true},
                                         scope_case{"Mailto", "mailto:someone@example.com", false, true},
                                         scope_case{"Tel", "tel:+4512345678", false, true},
                                         scope_case{"File", "file:///etc/passwd", false, false},
                                         scope_case{"OwnScheme", "vorn://localhost/index.html", false, false},
                                         scope_case{"JavaScript", "javascript:alert(1)", false, false},
                                         scope_case{"SchemeInsideOtherText", "xhttps://example.com", false, false},
                                         scope_case{"BrokenEscape", "https://example.com/%zz", false, false},
                                         scope_case{"Empty", "", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorn
