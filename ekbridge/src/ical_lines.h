// A byte-exact view of an iCalendar file's content lines.
//
// libical reads and writes the values, but it drops properties it does not
// know and reformats everything it writes back. Other tools' data in a
// reminder file has to survive our edits untouched, so edits are spliced into
// the original text: only the lines of the properties we change are replaced,
// every other byte stays where it was.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ekbridge::ical_lines {

// One logical content line: a physical line plus its folded continuations.
struct content_line {
    std::size_t begin = 0;  // first byte of the first physical line
    std::size_t end = 0;    // just past the line break of the last physical line
    std::string name;       // property name in upper case, e.g. "SUMMARY"
    bool empty_value = false;
};

// The VTODO's own property lines; lines of nested components (VALARM) are
// not among them.
struct vtodo_lines {
    std::vector<content_line> properties;
    std::size_t end_line_begin = 0;  // where its END:VTODO line starts
    bool recurrence_override = false;  // has a RECURRENCE-ID: one instance of a recurring reminder

    std::size_t count(std::string_view name) const;
    std::size_t count_non_empty(std::string_view name) const;
};

struct byte_range {
    std::size_t begin = 0;
    std::size_t end = 0;
};

struct scan_result {
    std::vector<vtodo_lines> vtodos;    // VTODOs directly inside the VCALENDAR, in file order
    std::vector<byte_range> timezones;  // VTIMEZONE components directly inside the VCALENDAR
    std::size_t all_vtodos = 0;         // VTODOs anywhere in the file
    bool crlf = true;                   // the file's line-break style
    // The file is one VCALENDAR and nothing else, with every BEGIN matched
    // by its END.
    bool one_calendar = false;
};

scan_result scan(std::string_view text);

// Replaces every line of `name` in `target` by `line` (placed where the first
// one was, or before END:VTODO when there was none), or removes them all when
// `line` is empty. `line` carries its own line break.
struct replacement {
    std::string name;
    std::optional<std::string> line;
};

std::string splice(std::string_view text, const vtodo_lines& target,
                   const std::vector<replacement>& replacements);

// Converts libical's CRLF output to the file's own line-break style.
std::string with_line_breaks(std::string_view crlf_text, bool crlf);

}  // namespace ekbridge::ical_lines
