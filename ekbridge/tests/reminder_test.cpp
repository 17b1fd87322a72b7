// The mapping between reminder files and reminder objects, without files.
#include <cstdlib>
#include <ctime>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "reminder.h"

namespace {

using ekbridge::file_kind;
using ekbridge::reminder_change;
using json = nlohmann::json;

// The text in `inside` must bring its own CRLF at the end of every line, or END:VCALENDAR would
// run on from its last line.
std::string calendar(const std::string& inside) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + inside + "END:VCALENDAR\r\n";
}

std::string vtodo(const std::string& body) { return calendar("BEGIN:VTODO\r\n" + body + "END:VTODO\r\n"); }

// Floating times are local time; the tests pin the zone so the expected
// numbers hold everywhere.
class local_zone : public ::testing::Test {
protected:
    // Moves the process to New York time, five hours behind UTC in January. The old value is
    // copied into a string because setenv may invalidate the pointer that getenv returned. tzset
    // makes the C library take up the new zone.
    void SetUp() override {
        const char* old = std::getenv("TZ");
        m_old = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        setenv("TZ", "America/New_York", 1);
        tzset();
    }
    // Puts back the zone that SetUp found, so that tests running later in the same process are not
    // affected. A TZ that was unset is removed again, which is different from setting it to an
    // empty string.
    void TearDown() override {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // Empty when TZ was not set before the test.
    std::optional<std::string> m_old;
};

// Reads a file that must be a reminder and returns its object under the fixed id "L/x.ics". Going
// through dump and parse gives a plain json value, so the comparison with an expected object
// doesn't depend on key order. Numbers compare by value there, so an integer 0 equals 0.0; the
// output test at the end checks the printed form instead. A wrong kind is reported with EXPECT, as
// ASSERT can't be used in a function that returns a value.
json object_of(const std::string& ics) {
    ekbridge::read_result r = ekbridge::read_reminder(ics);
    EXPECT_EQ(r.kind, file_kind::reminder) << ics;
    return json::parse(ekbridge::reminder_json("L/x.ics", r.fields).dump());
}

// ---------------------------------------------------------------------------
// Reading records

struct record_case {
    // Becomes part of the test name, so it may hold only letters, digits and underscores and must
    // be unique in its table.
    const char* name;
    std::string ics;
    // The whole object: a missing or extra key fails the comparison as surely as a wrong value.
    json expected;
};

// WithParamInterface is used because local_zone already derives from ::testing::Test;
// TestWithParam would bring in that base a second time.
class record_mapping : public local_zone, public ::testing::WithParamInterface<record_case> {};

TEST_P(record_mapping, gives_the_reminder_object) {
    EXPECT_EQ(object_of(GetParam().ics), GetParam().expected);
}

// 2024-01-01 12:00:00 UTC
constexpr double noon_utc = 1704110400.0;

// "No Title" stands in only when there is no SUMMARY line; an empty SUMMARY stays empty. STATUS
// decides completion when present, and otherwise a COMPLETED line does, but the completion date is
// reported either way. DTSTAMP supplies the modification date only without LAST-MODIFIED.
// Unfolding drops the line break and one space, so "and \r\n Carl" keeps the space before the
// break and reads "and Carl". Each invalid byte in these samples becomes one U+FFFD. In the
// recurring file the override comes first, yet the VTODO without RECURRENCE-ID is the one read.
INSTANTIATE_TEST_SUITE_P(
    records, record_mapping,
    ::testing::Values(
        record_case{"all_fields",
                    vtodo("UID:1\r\nSUMMARY:Buy milk\r\nDESCRIPTION:Two litres\r\nSTATUS:COMPLETED\r\n"
                          "CREATED:20240101T120000Z\r\nCOMPLETED:20240101T120001Z\r\n"
                          "LAST-MODIFIED:20240101T120002Z\r\nDTSTAMP:20240101T120003Z\r\n"),
                    {{"id", "L/x.ics"},
                     {"name", "Buy milk"},
                     {"completed", true},
                     {"notes", "Two litres"},
                     {"creationDate", noon_utc},
                     {"completionDate", noon_utc + 1},
                     {"lastModifiedDate", noon_utc + 2}}},
        record_case{"nothing_but_a_uid",
                    vtodo("UID:1\r\n"),
                    {{"id", "L/x.ics"},
                     {"name", "No Title"},
                     {"completed", false},
                     {"notes", ""},
                     {"creationDate", 0},
                     {"completionDate", 0},
                     {"lastModifiedDate", 0}}},
        record_case{"empty_summary_stays_empty",
                    vtodo("UID:1\r\nSUMMARY:\r\n"),
                    {{"id", "L/x.ics"},
                     {"name", ""},
                     {"completed", false},
                     {"notes", ""},
                     {"creationDate", 0},
                     {"completionDate", 0},
                     {"lastModifiedDate", 0}}},
        record_case{"dtstamp_when_no_last_modified",
                    vtodo("UID:1\r\nSUMMARY:a\r\nDTSTAMP:20240101T120000Z\r\n"),
                    {{"id", "L/x.ics"},
                     {"name", "a"},
                     {"completed", false},
                     {"notes", ""},
                     {"creationDate", 0},
                     {"completionDate", 0},
                     {"lastModifiedDate", noon_utc}}},
        record_case{"completed_property_without_status",
                    vtodo("UID:1\r\nSUMMARY:a\r\nCOMPLETED:20240101T120000Z\r\n"),
                    {{"id", "L/x.ics"},
                     {"name", "a"},
                     {"completed", true},
                     {"notes", ""},
                     {"creationDate", 0},
                     {"completionDate", noon_utc},
                     {"lastModifiedDate", 0}}},
        record_case{"status_wins_over_completed_property",
                    vtodo("UID:1\r\nSUMMARY:a\r\nSTATUS:NEEDS-ACTION\r\nCOMPLETED:20240101T120000Z\r\n"),
                    {{"id", "L/x.ics"},
                     {"name", "a"},
                     {"completed", false},
                     {"notes", ""},
                     {"creationDate", 0},
                     {"completionDate", noon_utc},
                     {"lastModifiedDate", 0}}},
        record_case{"cancelled_is_not_completed",
                    vtodo("UID:1\r\nSUMMARY:a\r\nSTATUS:CANCELLED\r\n"),
                    {{"id", "L/x.ics"},
                     {"name", "a"},
                     {"completed", false},
                     {"notes", ""},
                     {"creationDate", 0},
                     {"completionDate", 0},
                     {"lastModifiedDate", 0}}},
        record_case{"escaped_and_folded_text",
                    vtodo("UID:1\r\nSUMMARY:Call Ann\\, Bob\\; and \r\n Carl\r\nDESCRIPTION:one\\ntwo\\\\three\r\n"),
                    {{"id", "L/x.ics"},
                     {"name", "Call Ann, Bob; and Carl"},
                     {"completed", false},
                     {"notes", "one\ntwo\\three"},
                     {"creationDate", 0},
                     {"completionDate", 0},
                     {"lastModifiedDate", 0}}},
        record_case{"invalid_utf8_becomes_replacement_characters",
                    vtodo("UID:1\r\nSUMMARY:caf\xe9\r\nDESCRIPTION:\xff\xfe ok\r\n"),
                    {{"id", "L/x.ics"},
                     {"name", "caf\xef\xbf\xbd"},
                     {"completed", false},
                     {"notes", "\xef\xbf\xbd\xef\xbf\xbd ok"},
                     {"creationDate", 0},
                     {"completionDate", 0},
                     {"lastModifiedDate", 0}}},
        record_case{"bare_line_feeds",
                    "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:x\nBEGIN:VTODO\nUID:1\nSUMMARY:lf\n"
                    "CREATED:20240101T120000Z\nEND:VTODO\nEND:VCALENDAR\n",
                    {{"id", "L/x.ics"},
                     {"name", "lf"},
                     {"completed", false},
                     {"notes", ""},
                     {"creationDate", noon_utc},
                     {"completionDate", 0},
                     {"lastModifiedDate", 0}}},
        record_case{"the_master_of_a_recurring_reminder",
                    calendar("BEGIN:VTODO\r\nUID:1\r\nRECURRENCE-ID:20240201T120000Z\r\nSUMMARY:one time\r\n"
                             "END:VTODO\r\nBEGIN:VTODO\r\nUID:1\r\nSUMMARY:every month\r\n"
                             "RRULE:FREQ=MONTHLY\r\nEND:VTODO\r\n"),
                    {{"id", "L/x.ics"},
                     {"name", "every month"},
                     {"completed", false},
                     {"notes", ""},
                     {"creationDate", 0},
                     {"completionDate", 0},
                     {"lastModifiedDate", 0}}}),
    [](const ::testing::TestParamInfo<record_case>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Dates in time zones

struct date_case {
    const char* name;
    std::string ics;
    // Expected creationDate in seconds since 1970, UTC.
    double created;
};

// Needs the pinned zone, since floating times, unknown zones and plain dates are all read as local
// time.
class dates : public local_zone, public ::testing::WithParamInterface<date_case> {};

TEST_P(dates, are_seconds_since_1970) {
    EXPECT_EQ(object_of(GetParam().ics)["creationDate"], GetParam().created);
}

// A zone whose name is not a system zone, so its offset can only come from this definition. Both
// offsets are +0200 and there is no daylight part, so it is two hours ahead of UTC all year.
const std::string custom_zone =
    "BEGIN:VTIMEZONE\r\nTZID:Custom/Plus Two\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
    "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0200\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";

// Noon in Berlin is 11:00 UTC in winter, hence noon_utc - 3600, but 10:00 UTC in July, which is
// 1719828000. Noon in the custom zone is 10:00 UTC, 7200 seconds before noon_utc. Noon in New York
// is 17:00 UTC, five hours after it, and a TZID that can't be resolved gives the same result as a
// floating time. A plain date means New York midnight, 05:00 UTC: twelve hours back from noon and
// five forward.
INSTANTIATE_TEST_SUITE_P(
    zones, dates,
    ::testing::Values(
        date_case{"utc", vtodo("UID:1\r\nCREATED:20240101T120000Z\r\n"), noon_utc},
        date_case{"named_zone_without_definition", vtodo("UID:1\r\nCREATED;TZID=Europe/Berlin:20240101T120000\r\n"),
                  noon_utc - 3600},
        date_case{"named_zone_in_summer", vtodo("UID:1\r\nCREATED;TZID=Europe/Berlin:20240701T120000\r\n"),
                  1719828000.0},
        date_case{"zone_defined_in_the_file",
                  calendar(custom_zone +
                           "BEGIN:VTODO\r\nUID:1\r\nCREATED;TZID=Custom/Plus Two:20240101T120000\r\nEND:VTODO\r\n"),
                  noon_utc - 7200},
        date_case{"floating_is_local_time", vtodo("UID:1\r\nCREATED:20240101T120000\r\n"), noon_utc + 5 * 3600},
        date_case{"unknown_zone_is_local_time", vtodo("UID:1\r\nCREATED;TZID=Mars/Olympus:20240101T120000\r\n"),
                  noon_utc + 5 * 3600},
        date_case{"date_is_local_midnight", vtodo("UID:1\r\nCREATED;VALUE=DATE:20240101\r\n"),
                  noon_utc - 12 * 3600 + 5 * 3600}),
    [](const ::testing::TestParamInfo<date_case>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// What is a reminder

struct kind_case {
    const char* name;
    std::string ics;
    file_kind kind;
};

// Prints the case name in place of the raw object, whose text may hold line breaks and a NUL byte.
void PrintTo(const kind_case& c, std::ostream* out) { *out << c.name; }

// No pinned zone is needed, because only the kind is compared and no date value.
class file_kinds : public ::testing::TestWithParam<kind_case> {};

TEST_P(file_kinds, are_told_apart) { EXPECT_EQ(ekbridge::read_reminder(GetParam().ics).kind, GetParam().kind); }

// A well-formed calendar without a VTODO is not_a_reminder; broken structure is malformed. A bad
// value counts only in a property that is actually read: DUE and the alarm's TRIGGER are ignored,
// while CREATED is not. DTSTAMP shows both sides, as "now" is harmless beside LAST-MODIFIED but
// makes the file malformed when it has to stand in. The NUL case passes the length 20 explicitly
// (7 bytes of UID line, 13 of SUMMARY line), because a string built from the bare literal would
// end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    files, file_kinds,
    ::testing::Values(
        kind_case{"reminder", vtodo("UID:1\r\nSUMMARY:a\r\n"), file_kind::reminder},
        kind_case{"event", calendar("BEGIN:VEVENT\r\nUID:1\r\nSUMMARY:meeting\r\nDTSTART:20240101T120000Z\r\n"
                                    "END:VEVENT\r\n"),
                  file_kind::not_a_reminder},
        kind_case{"unknown_properties_are_fine", vtodo("UID:1\r\nSUMMARY:a\r\nFOO-BAR;P=1:x\r\nX-THING:y\r\n"),
                  file_kind::reminder},
        kind_case{"unreadable_property_we_do_not_read",
                  vtodo("UID:1\r\nSUMMARY:a\r\nDUE:someday\r\nBEGIN:VALARM\r\nTRIGGER:soon\r\nEND:VALARM\r\n"),
                  file_kind::reminder},
        kind_case{"unreadable_dtstamp_beside_last_modified",
                  vtodo("UID:1\r\nLAST-MODIFIED:20240101T120000Z\r\nDTSTAMP:now\r\n"), file_kind::reminder},
        kind_case{"unreadable_dtstamp_standing_in", vtodo("UID:1\r\nDTSTAMP:now\r\n"), file_kind::malformed},
        kind_case{"empty_file", "", file_kind::malformed},
        kind_case{"not_icalendar", "hello world\n", file_kind::malformed},
        kind_case{"cut_short", "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:1\r\nSUMMARY:a\r\n", file_kind::malformed},
        kind_case{"unreadable_date", vtodo("UID:1\r\nSUMMARY:a\r\nCREATED:yesterday\r\n"), file_kind::malformed},
        kind_case{"unreadable_status_line", vtodo("UID:1\r\nSUMMARY:a\r\nSTATUS\r\n"), file_kind::malformed},
        kind_case{"nul_byte", vtodo(std::string("UID:1\r\nSUMMARY:a\0b\r\n", 20)), file_kind::malformed},
        kind_case{"vtodo_without_calendar", "BEGIN:VTODO\r\nUID:1\r\nSUMMARY:a\r\nEND:VTODO\r\n",
                  file_kind::malformed},
        kind_case{"two_calendars", vtodo("UID:1\r\n") + vtodo("UID:2\r\n"), file_kind::malformed},
        kind_case{"mismatched_end", "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:1\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
                  file_kind::malformed}),
    [](const ::testing::TestParamInfo<kind_case>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Changes

constexpr std::int64_t now = 1704110400;  // 20240101T120000Z

// Builds a change that completes a reminder (true) or reopens it (false); the text member keeps
// its default.
reminder_change status(bool completed) {
    reminder_change c;
    c.what = reminder_change::field::status;
    c.completed = completed;
    return c;
}

// Builds a title or notes change from plain, unescaped text; escaping is left to apply_change.
reminder_change text(reminder_change::field what, std::string value) {
    reminder_change c;
    c.what = what;
    c.text = std::move(value);
    return c;
}

struct change_case {
    const char* name;
    // Complete file contents, as is `after`, so every byte outside the edited lines is compared
    // too.
    std::string before;
    reminder_change change;
    std::string after;
};

void PrintTo(const change_case& c, std::ostream* out) { *out << c.name; }

// Runs in whatever zone the machine has: the stamps are written in UTC, so the expected text
// doesn't depend on it.
class changes : public ::testing::TestWithParam<change_case> {};

// The time is passed in as `now`, which makes the written stamps predictable. The kind is asserted
// first, since comparing the text is only useful once the change was accepted.
TEST_P(changes, touch_only_their_own_lines) {
    ekbridge::change_result r = ekbridge::apply_change(GetParam().before, GetParam().change, now);
    ASSERT_EQ(r.kind, file_kind::reminder);
    EXPECT_EQ(r.ics, GetParam().after);
}

// Older than `now`, so a stamp that was not refreshed shows up as a difference.
const std::string stamps_before = "LAST-MODIFIED:20230101T000000Z\r\nDTSTAMP:20230101T000000Z\r\n";
// Both stamps carry `now`. Every edit in the table expects them, in this order when they have to
// be appended.
const std::string stamps_after = "LAST-MODIFIED:20240101T120000Z\r\nDTSTAMP:20240101T120000Z\r\n";
// Lines of other tools that every change keeps byte for byte.
const std::string foreign = "X-APPLE-SORT-ORDER:42\r\nFOO-BAR;X-P=\"a:b\":kept as is\r\nCATEGORIES:home,errands\r\n";
// Has a DESCRIPTION of its own, so a notes change that reached into nested components would be
// caught. It also shows that added properties go after the alarm, right before END:VTODO.
const std::string alarm = "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:alarm text\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n";

// Existing lines are replaced where they stand and missing ones appended. Completing sets STATUS,
// PERCENT-COMPLETE and COMPLETED; completing again keeps the 2023 completion time and only
// refreshes the stamps. Reopening removes PERCENT-COMPLETE and COMPLETED and adds a STATUS line if
// there was none. In text, commas, semicolons and line feeds are escaped but quotes are not. Empty
// notes remove DESCRIPTION altogether. New lines take the file's own line break, and a VEVENT
// beside the VTODO keeps its SUMMARY.
INSTANTIATE_TEST_SUITE_P(
    edits, changes,
    ::testing::Values(
        change_case{"complete",
                    vtodo("UID:1\r\nSUMMARY:a\r\nSTATUS:NEEDS-ACTION\r\n" + foreign + stamps_before + alarm),
                    status(true),
                    vtodo("UID:1\r\nSUMMARY:a\r\nSTATUS:COMPLETED\r\n" + foreign + stamps_after + alarm +
                          "PERCENT-COMPLETE:100\r\nCOMPLETED:20240101T120000Z\r\n")},
        change_case{"complete_again_keeps_the_completion_time",
                    vtodo("UID:1\r\nSTATUS:COMPLETED\r\nCOMPLETED:20230505T050505Z\r\nPERCENT-COMPLETE:100\r\n" +
                          stamps_before),
                    status(true),
                    vtodo("UID:1\r\nSTATUS:COMPLETED\r\nCOMPLETED:20230505T050505Z\r\nPERCENT-COMPLETE:100\r\n" +
                          stamps_after)},
        change_case{"reopen",
                    vtodo("UID:1\r\nSTATUS:COMPLETED\r\nCOMPLETED:20230505T050505Z\r\nPERCENT-COMPLETE:100\r\n" +
                          foreign + stamps_before),
                    status(false),
                    vtodo("UID:1\r\nSTATUS:NEEDS-ACTION\r\n" + foreign + stamps_after)},
        change_case{"reopen_without_status_line",
                    vtodo("UID:1\r\nCOMPLETED:20230505T050505Z\r\n"),
                    status(false),
                    vtodo("UID:1\r\nSTATUS:NEEDS-ACTION\r\n" + stamps_after)},
        change_case{"title_in_place",
                    vtodo("UID:1\r\nSUMMARY:old\r\n" + foreign + stamps_before),
                    text(reminder_change::field::title, "new, better; \"quoted\"\nsecond line"),
                    vtodo("UID:1\r\nSUMMARY:new\\, better\\; \"quoted\"\\nsecond line\r\n" + foreign + stamps_after)},
        change_case{"title_that_looks_like_an_option",
                    vtodo("UID:1\r\nSUMMARY:old\r\n"),
                    text(reminder_change::field::title, "--x"),
                    vtodo("UID:1\r\nSUMMARY:--x\r\n" + stamps_after)},
        change_case{"notes_added_at_the_end",
                    vtodo("UID:1\r\nSUMMARY:a\r\n" + alarm),
                    text(reminder_change::field::notes, "line one\nline two"),
                    vtodo("UID:1\r\nSUMMARY:a\r\n" + alarm + "DESCRIPTION:line one\\nline two\r\n" + stamps_after)},
        change_case{"notes_cleared_leave_the_alarm_alone",
                    vtodo("UID:1\r\nDESCRIPTION:old\r\n" + stamps_before + alarm),
                    text(reminder_change::field::notes, ""),
                    vtodo("UID:1\r\n" + stamps_after + alarm)},
        change_case{"folded_lines_of_others_stay_folded",
                    vtodo("UID:1\r\nX-LONG:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n bbbb\r\n"),
                    text(reminder_change::field::title, "t"),
                    vtodo("UID:1\r\nX-LONG:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n bbbb\r\n"
                          "SUMMARY:t\r\n" +
                          stamps_after)},
        change_case{"line_feed_files_stay_line_feed",
                    "BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VTODO\nUID:1\nSUMMARY:a\nEND:VTODO\nEND:VCALENDAR\n",
                    status(true),
                    "BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VTODO\nUID:1\nSUMMARY:a\nSTATUS:COMPLETED\n"
                    "PERCENT-COMPLETE:100\nCOMPLETED:20240101T120000Z\nLAST-MODIFIED:20240101T120000Z\n"
                    "DTSTAMP:20240101T120000Z\nEND:VTODO\nEND:VCALENDAR\n"},
        change_case{"events_in_the_same_file_stay",
                    calendar("BEGIN:VEVENT\r\nUID:e\r\nSUMMARY:keep\r\nEND:VEVENT\r\nBEGIN:VTODO\r\nUID:1\r\n"
                             "SUMMARY:a\r\nEND:VTODO\r\n"),
                    text(reminder_change::field::title, "b"),
                    calendar("BEGIN:VEVENT\r\nUID:e\r\nSUMMARY:keep\r\nEND:VEVENT\r\nBEGIN:VTODO\r\nUID:1\r\n"
                             "SUMMARY:b\r\n" +
                             stamps_after + "END:VTODO\r\n")}),
    [](const ::testing::TestParamInfo<change_case>& info) { return std::string(info.param.name); });

// The title is 211 bytes, well past the 75 that iCalendar advises for a line, and ends with
// two-byte characters. Whatever folding the writer applies must vanish on reading without losing a
// space or splitting a character.
TEST(changes, of_a_long_title_read_back_whole) {
    std::string title(200, 'x');
    title += " \xc3\xa6\xc3\xb8\xc3\xa5 end";
    auto r = ekbridge::apply_change(vtodo("UID:1\r\n"), text(reminder_change::field::title, title), now);
    ASSERT_EQ(r.kind, file_kind::reminder);
    EXPECT_EQ(ekbridge::read_reminder(r.ics).fields.name, title);
}

// An empty title must leave an empty SUMMARY line behind. Removing the line, as empty notes do
// with DESCRIPTION, would make the reminder read back as "No Title".
TEST(changes, of_an_empty_title_read_back_empty) {
    auto r = ekbridge::apply_change(vtodo("UID:1\r\nSUMMARY:a\r\n"), text(reminder_change::field::title, ""), now);
    ASSERT_EQ(r.kind, file_kind::reminder);
    EXPECT_EQ(ekbridge::read_reminder(r.ics).fields.name, "");
}

// apply_change refuses the same kinds that read_reminder tells apart. The second file has an
// unreadable CREATED, which a status change would not touch, and is still refused as malformed.
TEST(changes, refuse_files_that_are_not_clean_reminders) {
    EXPECT_EQ(ekbridge::apply_change(calendar("BEGIN:VEVENT\r\nUID:e\r\nEND:VEVENT\r\n"), status(true), now).kind,
              file_kind::not_a_reminder);
    EXPECT_EQ(ekbridge::apply_change(vtodo("UID:1\r\nCREATED:soon\r\n"), status(true), now).kind,
              file_kind::malformed);
}

// The byte 0xff can't occur in UTF-8. It is replaced with U+FFFD before the text is written, so a
// bad argument can't produce a file with invalid text.
TEST(changes, of_invalid_utf8_write_valid_text) {
    auto r = ekbridge::apply_change(vtodo("UID:1\r\n"), text(reminder_change::field::notes, "a\xff"), now);
    ASSERT_EQ(r.kind, file_kind::reminder);
    EXPECT_EQ(ekbridge::read_reminder(r.ics).fields.notes, "a\xef\xbf\xbd");
}

// ---------------------------------------------------------------------------
// New reminders

TEST(new_reminder, has_every_property_the_sync_needs) {
    std::string ics = ekbridge::new_reminder_ics("abc-123", "Buy milk", now);
    // Each piece is searched for separately, so the order of the lines is free. PRODID is matched
    // by its name alone, leaving its value open. The three stamps must all equal `now`.
    for (const char* line : {"VERSION:2.0\r\n", "PRODID:", "UID:abc-123\r\n", "CREATED:20240101T120000Z\r\n",
                             "DTSTAMP:20240101T120000Z\r\n", "LAST-MODIFIED:20240101T120000Z\r\n",
                             "SUMMARY:Buy milk\r\n", "STATUS:NEEDS-ACTION\r\n"})
        EXPECT_NE(ics.find(line), std::string::npos) << line << " missing in\n" << ics;
    // Reading the new file back gives an open reminder without notes. It has no COMPLETED line to
    // report, so completionDate is 0.
    EXPECT_EQ(object_of(ics), (json{{"id", "L/x.ics"},
                                    {"name", "Buy milk"},
                                    {"completed", false},
                                    {"notes", ""},
                                    {"creationDate", noon_utc},
                                    {"completionDate", 0},
                                    {"lastModifiedDate", noon_utc}}));
}

// The counterpart for new files: SUMMARY has to be written even when the title is empty, or the
// name would read back as "No Title".
TEST(new_reminder, keeps_an_empty_title_empty) {
    EXPECT_EQ(ekbridge::read_reminder(ekbridge::new_reminder_ics("u", "", now)).fields.name, "");
}

// Compares the printed text, because the json comparisons above treat 0 and 0.0 as equal. A date
// that is set prints as 1.0 and an absent one as a bare 0. The string also fixes the order of the
// keys, which object_of loses.
TEST(output, dates_are_floating_point_and_absent_ones_integer_zero) {
    ekbridge::reminder_fields f;
    f.name = "n";
    f.creation_date = 1.0;
    EXPECT_EQ(ekbridge::reminder_json("i", f).dump(),
              R"({"id":"i","name":"n","completed":false,"notes":"","creationDate":1.0,"completionDate":0,)"
              R"("lastModifiedDate":0})");
}

}  // namespace
