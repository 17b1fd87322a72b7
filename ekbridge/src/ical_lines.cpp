/*
 * Finds where a reminder's property lines sit in the text and swaps just those bytes. scan walks
 * the text once, joins folded lines, tracks open components on a stack and records byte offsets.
 * splice takes one scanned VTODO and builds a new text around those offsets, so it must be given
 * the very text that was scanned. with_line_breaks fits new lines to the style that scan found.
 */
#include "ical_lines.h"

#include <algorithm>

namespace ekbridge::ical_lines {
namespace {

// Touches ASCII letters only, so the locale has no say and the bytes of UTF-8 text stay as they
// are.
std::string upper_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Folds case like upper_ascii but builds no string, as scan asks this up to twice for each named
// line.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
        char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 'a' + 'A') : b[i];
        if (x != y) return false;
    }
    return true;
}

// Splits an unfolded line into its name (as written) and value. Parameter
// values may hold a colon inside double quotes, so the value starts at the
// first colon outside quotes.
void split(std::string_view line, std::string_view& name, std::string_view& value) {
    // For ATTENDEE;CN="a:b":x the name is ATTENDEE and the value x. A line with neither separator
    // becomes all name, with an empty value.
    std::size_t name_end = line.find_first_of(";:");
    name = trim(line.substr(0, name_end));
    value = {};
    bool quoted = false;
    for (std::size_t i = name_end == std::string_view::npos ? line.size() : name_end; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        else if (line[i] == ':' && !quoted) {
            value = line.substr(i + 1);
            return;
        }
    }
}

}  // namespace

// Names are compared exactly; scan stores them in upper case, so `name` must be in upper case too.
std::size_t vtodo_lines::count(std::string_view name) const {
    return static_cast<std::size_t>(std::count_if(properties.begin(), properties.end(),
                                                  [&](const content_line& l) { return l.name == name; }));
}

// Together with count this gives the bounds that parse in reminder.cpp allows for the text
// properties libical kept, since libical may drop empty ones.
std::size_t vtodo_lines::count_non_empty(std::string_view name) const {
    return static_cast<std::size_t>(std::count_if(properties.begin(), properties.end(), [&](const content_line& l) {
        return l.name == name && !l.empty_value;
    }));
}

scan_result scan(std::string_view text) {
    scan_result result;
    std::vector<std::string> stack;
    // Points into result.vtodos. Growing the vector may move its elements, but that happens only
    // just before this is set again.
    vtodo_lines* current = nullptr;
    std::size_t timezone_begin = 0;
    std::size_t top_level = 0;
    bool top_is_calendar = false;
    bool balanced = true;

    std::size_t pos = 0;
    bool first_line = true;
    while (pos < text.size()) {
        // Gather one logical line: the physical line and its continuations.
        // Most lines are not folded; only folded ones are copied.
        content_line line;
        line.begin = pos;
        std::string_view logical;
        std::string unfolded;
        do {
            std::size_t nl = text.find('\n', pos);
            std::size_t stop = nl == std::string_view::npos ? text.size() : nl;
            std::size_t content_end = stop;
            if (content_end > pos && text[content_end - 1] == '\r') --content_end;
            if (first_line) {
                // The first physical line alone decides the style. If it has no line break at all,
                // the text counts as CRLF.
                result.crlf = nl == std::string_view::npos || content_end != stop;
                first_line = false;
            }
            std::string_view physical = text.substr(pos, content_end - pos);
            if (pos == line.begin) {
                logical = physical;
            } else {
                // The first continuation copies what was a plain view of the text: "SUMMARY:Buy
                // mi" followed by " lk" becomes "SUMMARY:Buy milk".
                if (unfolded.empty()) unfolded.assign(logical);
                unfolded.append(physical.substr(1));  // without the folding white space
                // Taken anew after each append, because the string may have moved its buffer.
                logical = unfolded;
            }
            pos = nl == std::string_view::npos ? text.size() : nl + 1;
        } while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'));
        line.end = pos;

        std::string_view name;
        std::string_view value;
        split(logical, name, value);
        if (name.empty()) continue;  // blank lines carry nothing

        if (equals_ignoring_case(name, "BEGIN")) {
            std::string component = upper_ascii(trim(value));
            if (stack.empty()) {
                ++top_level;
                top_is_calendar = component == "VCALENDAR";
            }
            // Tested before the push, so it is true only for direct children of a VCALENDAR. A
            // VTODO nested deeper raises all_vtodos alone, and parse refuses a file where the two
            // counts differ.
            bool in_calendar = stack.size() == 1 && stack[0] == "VCALENDAR";
            if (component == "VTODO") ++result.all_vtodos;
            if (in_calendar && component == "VTODO") {
                result.vtodos.emplace_back();
                current = &result.vtodos.back();
                current->properties.reserve(16);
            }
            if (in_calendar && component == "VTIMEZONE") timezone_begin = line.begin;
            stack.push_back(std::move(component));
        } else if (equals_ignoring_case(name, "END")) {
            std::string component = upper_ascii(trim(value));
            // A stray or mismatched END still closes the innermost component, so the scan goes on
            // to the end of the text; one_calendar is what tells the caller.
            if (stack.empty() || stack.back() != component) balanced = false;
            if (!stack.empty()) {
                // Depth 2 before the pop means that a direct child of the calendar ends here.
                if (stack.size() == 2 && stack[0] == "VCALENDAR") {
                    if (current != nullptr) current->end_line_begin = line.begin;
                    if (stack[1] == "VTIMEZONE") result.timezones.push_back({timezone_begin, line.end});
                    current = nullptr;
                }
                stack.pop_back();
            }
        } else if (stack.empty()) {
            balanced = false;  // a property outside any component
        } else if (current != nullptr && stack.size() == 2) {
            // `name` may point into `unfolded`, which ends with this pass, so the line keeps its
            // own copy. `current` stays set while a nested VALARM is open, hence the depth test
            // above.
            line.name = upper_ascii(name);
            line.empty_value = value.empty();
            if (line.name == "RECURRENCE-ID") current->recurrence_override = true;
            current->properties.push_back(std::move(line));
        }
    }
    // Empty text fails on top_level being 0, and two calendars in a row fail on it being 2.
    result.one_calendar = balanced && stack.empty() && top_level == 1 && top_is_calendar;
    return result;
}

std::string splice(std::string_view text, const vtodo_lines& target, const std::vector<replacement>& replacements) {
    // Each edit is a byte range of the original text and what goes there.
    struct edit {
        std::size_t begin, end;
        std::string text;
    };
    std::vector<edit> edits;
    std::string appended;
    for (const replacement& r : replacements) {
        // Turns true at the first line of this name; later duplicates get empty text and vanish.
        // Each name may appear only once in `replacements`, since two edits of the same range
        // would make e.begin - pos wrap below.
        bool placed = false;
        for (const content_line& l : target.properties) {
            if (l.name != r.name) continue;
            edits.push_back({l.begin, l.end, placed || !r.line ? std::string() : *r.line});
            placed = true;
        }
        if (!placed && r.line) appended += *r.line;
    }
    // An empty range inserts without removing anything.
    if (!appended.empty()) edits.push_back({target.end_line_begin, target.end_line_begin, appended});
    // Edits come in the order of `replacements`, not of the file, but the copying below only moves
    // forward.
    std::stable_sort(edits.begin(), edits.end(), [](const edit& a, const edit& b) { return a.begin < b.begin; });

    std::string out;
    out.reserve(text.size() + 256);
    std::size_t pos = 0;
    // With 100 bytes and the edits 20-30 to "x" and 50-50 to "yy", this copies 0-20, x, 30-50 and
    // yy; the tail 50-100 follows, 93 bytes in all.
    for (const edit& e : edits) {
        out.append(text.substr(pos, e.begin - pos));
        out.append(e.text);
        pos = e.end;
    }
    out.append(text.substr(pos));
    return out;
}

std::string with_line_breaks(std::string_view crlf_text, bool crlf) {
    if (crlf) return std::string(crlf_text);
    std::string out;
    out.reserve(crlf_text.size());
    for (std::size_t i = 0; i < crlf_text.size(); ++i) {
        // Drops a carriage return only in front of a line feed; a lone one is content and stays.
        if (crlf_text[i] == '\r' && i + 1 < crlf_text.size() && crlf_text[i + 1] == '\n') continue;
        out.push_back(crlf_text[i]);
    }
    return out;
}

}  // namespace ekbridge::ical_lines
