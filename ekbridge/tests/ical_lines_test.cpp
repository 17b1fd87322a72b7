// The byte-exact content-line scanner and splicer.
#include <gtest/gtest.h>

#include <ostream>

#include "ical_lines.h"

namespace {

using namespace ekbridge::ical_lines;

// Holds a quoted colon before the separating one, a fold after a trailing space, an empty
// DESCRIPTION, an alarm with its own DESCRIPTION and a second summary in lower case. The scan and
// splice tests both depend on these details.
const std::string file =
    "BEGIN:VCALENDAR\r\n"
    "BEGIN:VTODO\r\n"
    "SUMMARY;X-A=\"x:y\":folded \r\n"
    " text\r\n"
    "DESCRIPTION:\r\n"
    "BEGIN:VALARM\r\n"
    "DESCRIPTION:inner\r\n"
    "END:VALARM\r\n"
    "summary:second\r\n"
    "END:VTODO\r\n"
    "END:VCALENDAR\r\n";

TEST(scan, finds_the_vtodo_and_its_own_lines) {
    scan_result r = scan(file);
    EXPECT_TRUE(r.one_calendar);
    EXPECT_TRUE(r.crlf);
    ASSERT_EQ(r.vtodos.size(), 1u);
    const vtodo_lines& t = r.vtodos[0];
    ASSERT_EQ(t.properties.size(), 3u);  // the alarm's DESCRIPTION is not the reminder's
    // A property's range covers its folded continuation and the final line break, so cutting it
    // out leaves no stray half line.
    EXPECT_EQ(file.substr(t.properties[0].begin, t.properties[0].end - t.properties[0].begin),
              "SUMMARY;X-A=\"x:y\":folded \r\n text\r\n");
    // Names match without regard to case or parameters: "SUMMARY;X-A=..." and "summary:second"
    // both count.
    EXPECT_EQ(t.count("SUMMARY"), 2u);
    EXPECT_EQ(t.count("DESCRIPTION"), 1u);
    EXPECT_EQ(t.count_non_empty("DESCRIPTION"), 0u);
    // "END:VTODO\r\n" is 11 characters, so the twelfth is the E of END:VCALENDAR. This offset is
    // where new properties go in.
    EXPECT_EQ(file.substr(t.end_line_begin, 12), "END:VTODO\r\nE");
}

struct shape_case {
    const char* name;
    std::string text;
    bool one_calendar;
};

void PrintTo(const shape_case& c, std::ostream* out) { *out << c.name; }

class calendar_shape : public ::testing::TestWithParam<shape_case> {};

TEST_P(calendar_shape, is_one_balanced_vcalendar) {
    EXPECT_EQ(scan(GetParam().text).one_calendar, GetParam().one_calendar);
}

// Names are matched in any case and the last line may lack its break. "missing_end" fails because
// END:VCALENDAR arrives while VTODO is still open, and "line_before" because a line stands outside
// the calendar.
INSTANTIATE_TEST_SUITE_P(
    scan, calendar_shape,
    ::testing::Values(shape_case{"calendar", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n", true},
                      shape_case{"lower_case_names", "begin:vcalendar\nend:VCALENDAR", true},
                      shape_case{"empty", "", false}, shape_case{"text", "hello\n", false},
                      shape_case{"missing_end", "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nEND:VCALENDAR\r\n", false},
                      shape_case{"cut_short", "BEGIN:VCALENDAR\r\n", false},
                      shape_case{"two_calendars", "BEGIN:VCALENDAR\nEND:VCALENDAR\nBEGIN:VCALENDAR\nEND:VCALENDAR\n",
                                 false},
                      shape_case{"bare_vtodo", "BEGIN:VTODO\nEND:VTODO\n", false},
                      shape_case{"line_before", "X:1\nBEGIN:VCALENDAR\nEND:VCALENDAR\n", false}),
    [](const ::testing::TestParamInfo<shape_case>& info) { return std::string(info.param.name); });

TEST(scan, marks_overrides_and_finds_time_zones) {
    const std::string text =
        "BEGIN:VCALENDAR\r\nBEGIN:VTIMEZONE\r\nTZID:Z\r\nEND:VTIMEZONE\r\n"
        "BEGIN:VTODO\r\nRECURRENCE-ID:20240101T000000Z\r\nEND:VTODO\r\nBEGIN:VTODO\r\nUID:1\r\nEND:VTODO\r\n"
        "END:VCALENDAR\r\n";
    scan_result r = scan(text);
    ASSERT_EQ(r.vtodos.size(), 2u);
    // RECURRENCE-ID marks a VTODO as an override of one occurrence; the second VTODO has none.
    EXPECT_TRUE(r.vtodos[0].recurrence_override);
    EXPECT_FALSE(r.vtodos[1].recurrence_override);
    ASSERT_EQ(r.timezones.size(), 1u);
    EXPECT_EQ(text.substr(r.timezones[0].begin, r.timezones[0].end - r.timezones[0].begin),
              "BEGIN:VTIMEZONE\r\nTZID:Z\r\nEND:VTIMEZONE\r\n");
}

TEST(scan, tells_line_feed_files) {
    EXPECT_FALSE(scan("BEGIN:VCALENDAR\nEND:VCALENDAR\n").crlf);
}

// The offsets in r.vtodos[0] are valid only for the text that was scanned, so the same string goes
// to both calls. A value replaces the first match and drops later ones, here "summary:second";
// nullopt removes the property. STATUS has no line yet, so it lands just before END:VTODO, after
// the alarm, whose own DESCRIPTION survives.
TEST(splice, replaces_the_first_removes_the_rest_and_appends_new_ones) {
    scan_result r = scan(file);
    std::string out = splice(file, r.vtodos[0],
                             {{"SUMMARY", std::string("SUMMARY:new\r\n")},
                              {"DESCRIPTION", std::nullopt},
                              {"STATUS", std::string("STATUS:COMPLETED\r\n")}});
    EXPECT_EQ(out,
              "BEGIN:VCALENDAR\r\n"
              "BEGIN:VTODO\r\n"
              "SUMMARY:new\r\n"
              "BEGIN:VALARM\r\n"
              "DESCRIPTION:inner\r\n"
              "END:VALARM\r\n"
              "STATUS:COMPLETED\r\n"
              "END:VTODO\r\n"
              "END:VCALENDAR\r\n");
}

// The input uses CRLF. Only the breaks change: the space that starts a folded line has to stay.
TEST(with_line_breaks, converts_to_the_file_style) {
    EXPECT_EQ(with_line_breaks("A:b\r\n c\r\n", false), "A:b\n c\n");
    EXPECT_EQ(with_line_breaks("A:b\r\n", true), "A:b\r\n");
}

}  // namespace
