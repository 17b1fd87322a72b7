#include "reminder.h"

#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

#include <glib.h>
#include <libical/ical.h>

#include "ical_lines.h"

namespace ekbridge {
namespace {

struct component_free {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using component_ptr = std::unique_ptr<icalcomponent, component_free>;

struct property_free {
    void operator()(icalproperty* p) const { icalproperty_free(p); }
};
using property_ptr = std::unique_ptr<icalproperty, property_free>;

// libical keeps its built-in time zones in process-wide tables; reminders are
// read on several threads, so every conversion that may load a zone runs
// under this lock.
std::mutex zone_mutex;

// The properties that make up the reminder object. If libical dropped one of
// them while parsing, the record would be made up, so such a file is
// malformed. An empty SUMMARY or DESCRIPTION is valid iCalendar that libical
// drops as well; those mean the empty text.
struct read_property {
    icalproperty_kind kind;
    std::string_view name;
    bool text;
};
constexpr read_property read_properties[] = {
    {ICAL_SUMMARY_PROPERTY, "SUMMARY", true},
    {ICAL_DESCRIPTION_PROPERTY, "DESCRIPTION", true},
    {ICAL_STATUS_PROPERTY, "STATUS", false},
    {ICAL_CREATED_PROPERTY, "CREATED", false},
    {ICAL_COMPLETED_PROPERTY, "COMPLETED", false},
    {ICAL_LASTMODIFIED_PROPERTY, "LAST-MODIFIED", false},
    {ICAL_DTSTAMP_PROPERTY, "DTSTAMP", false},
};

std::optional<double> local_time(const icaltimetype& t) {
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    if (!t.is_date) {
        tm.tm_hour = t.hour;
        tm.tm_min = t.minute;
        tm.tm_sec = t.second;
    }
    tm.tm_isdst = -1;
    return static_cast<double>(std::mktime(&tm));
}

std::optional<double> seconds_of(icalproperty* prop, icalcomponent* vtodo) {
    if (prop == nullptr) return std::nullopt;
    if (icalproperty_get_first_parameter(prop, ICAL_TZID_PARAMETER) != nullptr) {
        std::lock_guard lock(zone_mutex);
        icaltimetype t = icalproperty_get_datetime_with_component(prop, vtodo);
        if (icaltime_is_null_time(t)) return std::nullopt;
        // A zone that neither the file nor the system knows leaves the time
        // without a zone; it is then read like a floating time.
        if (t.zone == nullptr || t.is_date) return local_time(t);
        return static_cast<double>(icaltime_as_timet_with_zone(t, t.zone));
    }
    icaltimetype t = icalproperty_get_datetime_with_component(prop, vtodo);
    if (icaltime_is_null_time(t)) return std::nullopt;
    if (icaltime_is_utc(t) && !t.is_date) return static_cast<double>(icaltime_as_timet(t));
    return local_time(t);  // floating times and dates are the user's local time
}

icalproperty* first(icalcomponent* c, icalproperty_kind kind) { return icalcomponent_get_first_property(c, kind); }

struct parsed {
    file_kind kind = file_kind::malformed;
    component_ptr root;
    icalcomponent* vtodo = nullptr;
    ical_lines::scan_result lines;
    std::size_t index = 0;  // which VTODO of the file is the reminder
};

// DTSTAMP only stands in for a missing LAST-MODIFIED; when that is there,
// DTSTAMP is not read at all.
bool is_read_property(const std::string& name, const ical_lines::vtodo_lines& target) {
    if (name == "DTSTAMP") return target.count("LAST-MODIFIED") == 0;
    for (const read_property& p : read_properties)
        if (name == p.name) return true;
    return false;
}

// libical gets only what the record is made of: the reminder's own lines
// for the properties above and the file's time zone definitions. Parsing
// the rest (alarms, other tools' properties, overrides) would only cost
// time, and our edits keep those bytes as they are anyway.
std::string libical_input(std::string_view ics, const ical_lines::scan_result& lines,
                          const ical_lines::vtodo_lines& target) {
    std::string out = "BEGIN:VCALENDAR\r\n";
    auto append = [&](std::size_t begin, std::size_t end) {
        out.append(ics.substr(begin, end - begin));
        if (out.back() != '\n') out += "\r\n";
    };
    for (const ical_lines::byte_range& zone : lines.timezones) append(zone.begin, zone.end);
    out += "BEGIN:VTODO\r\n";
    for (const ical_lines::content_line& l : target.properties)
        if (is_read_property(l.name, target)) append(l.begin, l.end);
    out += "END:VTODO\r\nEND:VCALENDAR\r\n";
    return out;
}

parsed parse(const std::string& ics) {
    parsed p;
    // libical reads up to the first NUL byte; whatever lies beyond it would
    // be lost on the next write.
    if (ics.find('\0') != std::string::npos) return p;
    p.lines = ical_lines::scan(ics);
    if (!p.lines.one_calendar || p.lines.all_vtodos != p.lines.vtodos.size()) return p;
    // Only a real calendar without a VTODO is "not a reminder"; an empty or
    // broken file may have been one.
    if (p.lines.vtodos.empty()) {
        p.kind = file_kind::not_a_reminder;
        return p;
    }

    // A recurring reminder keeps its overrides (with RECURRENCE-ID) in the
    // same file; the reminder itself is the master.
    p.index = 0;
    for (std::size_t i = 0; i < p.lines.vtodos.size(); ++i) {
        if (!p.lines.vtodos[i].recurrence_override) {
            p.index = i;
            break;
        }
    }
    const ical_lines::vtodo_lines& raw = p.lines.vtodos[p.index];

    p.root.reset(icalparser_parse_string(libical_input(ics, p.lines, raw).c_str()));
    if (!p.root || icalcomponent_isa(p.root.get()) != ICAL_VCALENDAR_COMPONENT) return p;
    p.vtodo = icalcomponent_get_first_component(p.root.get(), ICAL_VTODO_COMPONENT);
    if (p.vtodo == nullptr) return p;

    for (const read_property& prop : read_properties) {
        if (!is_read_property(std::string(prop.name), raw)) continue;
        auto kept = static_cast<std::size_t>(icalcomponent_count_properties(p.vtodo, prop.kind));
        bool all_there = prop.text ? kept >= raw.count_non_empty(prop.name) && kept <= raw.count(prop.name)
                                   : kept == raw.count(prop.name);
        if (!all_there) return p;
    }
    p.kind = file_kind::reminder;
    return p;
}

reminder_fields fields_of(const parsed& p) {
    reminder_fields f;
    icalcomponent* c = p.vtodo;
    const ical_lines::vtodo_lines& raw = p.lines.vtodos[p.index];

    if (icalproperty* summary = first(c, ICAL_SUMMARY_PROPERTY)) {
        const char* v = icalproperty_get_summary(summary);
        f.name = valid_utf8(v != nullptr ? v : "");
    } else {
        f.name = raw.count("SUMMARY") > 0 ? "" : "No Title";
    }

    if (icalproperty* status = first(c, ICAL_STATUS_PROPERTY))
        f.completed = icalproperty_get_status(status) == ICAL_STATUS_COMPLETED;
    else
        f.completed = first(c, ICAL_COMPLETED_PROPERTY) != nullptr;

    if (icalproperty* description = first(c, ICAL_DESCRIPTION_PROPERTY)) {
        const char* v = icalproperty_get_description(description);
        f.notes = valid_utf8(v != nullptr ? v : "");
    }

    f.creation_date = seconds_of(first(c, ICAL_CREATED_PROPERTY), c);
    f.completion_date = seconds_of(first(c, ICAL_COMPLETED_PROPERTY), c);
    f.last_modified_date = seconds_of(first(c, ICAL_LASTMODIFIED_PROPERTY), c);
    if (!f.last_modified_date) f.last_modified_date = seconds_of(first(c, ICAL_DTSTAMP_PROPERTY), c);
    return f;
}

icaltimetype utc_time(std::int64_t seconds) {
    return icaltime_from_timet_with_zone(static_cast<std::time_t>(seconds), 0, icaltimezone_get_utc_timezone());
}

std::string line_of(icalproperty* raw_prop, bool crlf) {
    property_ptr prop(raw_prop);
    char* text = icalproperty_as_ical_string_r(prop.get());
    std::string line = ical_lines::with_line_breaks(text != nullptr ? text : "", crlf);
    icalmemory_free_buffer(text);
    return line;
}

}  // namespace

std::string valid_utf8(std::string_view text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return std::string(text);
    gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out(fixed);
    g_free(fixed);
    return out;
}

void prepare_reading() {
    std::lock_guard lock(zone_mutex);
    icaltimezone_get_utc_timezone();
}

read_result read_reminder(const std::string& ics) {
    parsed p = parse(ics);
    read_result r;
    r.kind = p.kind;
    if (p.kind == file_kind::reminder) r.fields = fields_of(p);
    return r;
}

bool holds_several_reminders(const std::string& ics) {
    ical_lines::scan_result lines = ical_lines::scan(ics);
    std::size_t masters = 0;
    for (const ical_lines::vtodo_lines& v : lines.vtodos)
        if (!v.recurrence_override) ++masters;
    return masters > 1;
}

change_result apply_change(const std::string& ics, const reminder_change& change, std::int64_t now) {
    parsed p = parse(ics);
    change_result result;
    result.kind = p.kind;
    if (p.kind != file_kind::reminder) return result;

    const bool crlf = p.lines.crlf;
    const ical_lines::vtodo_lines& raw = p.lines.vtodos[p.index];
    std::vector<ical_lines::replacement> edits;
    switch (change.what) {
    case reminder_change::field::status:
        if (change.completed) {
            edits.push_back({"STATUS", line_of(icalproperty_new_status(ICAL_STATUS_COMPLETED), crlf)});
            edits.push_back({"PERCENT-COMPLETE", line_of(icalproperty_new_percentcomplete(100), crlf)});
            // Completing a reminder that is already complete keeps the
            // moment it was first completed.
            bool already = fields_of(p).completed && raw.count("COMPLETED") > 0;
            if (!already) edits.push_back({"COMPLETED", line_of(icalproperty_new_completed(utc_time(now)), crlf)});
        } else {
            edits.push_back({"STATUS", line_of(icalproperty_new_status(ICAL_STATUS_NEEDSACTION), crlf)});
            edits.push_back({"COMPLETED", std::nullopt});
            edits.push_back({"PERCENT-COMPLETE", std::nullopt});
        }
        break;
    case reminder_change::field::title:
        edits.push_back({"SUMMARY", line_of(icalproperty_new_summary(valid_utf8(change.text).c_str()), crlf)});
        break;
    case reminder_change::field::notes:
        if (change.text.empty())
            edits.push_back({"DESCRIPTION", std::nullopt});
        else
            edits.push_back(
                {"DESCRIPTION", line_of(icalproperty_new_description(valid_utf8(change.text).c_str()), crlf)});
        break;
    }
    // Synchronisation decides conflicts by these two stamps.
    edits.push_back({"LAST-MODIFIED", line_of(icalproperty_new_lastmodified(utc_time(now)), crlf)});
    edits.push_back({"DTSTAMP", line_of(icalproperty_new_dtstamp(utc_time(now)), crlf)});

    std::string changed = ical_lines::splice(ics, raw, edits);
    // The result must read back as a reminder; anything else means the
    // splice went wrong, and the original file is better left alone.
    if (parse(changed).kind != file_kind::reminder) {
        result.kind = file_kind::malformed;
        return result;
    }
    result.ics = std::move(changed);
    return result;
}

std::string new_reminder_ics(std::string_view uid, std::string_view title, std::int64_t now) {
    component_ptr calendar(icalcomponent_new_vcalendar());
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid("-//Vorn Do//ekbridge//EN"));
    icalcomponent* vtodo = icalcomponent_new_vtodo();
    icalcomponent_add_property(vtodo, icalproperty_new_uid(std::string(uid).c_str()));
    icalcomponent_add_property(vtodo, icalproperty_new_created(utc_time(now)));
    icalcomponent_add_property(vtodo, icalproperty_new_dtstamp(utc_time(now)));
    icalcomponent_add_property(vtodo, icalproperty_new_lastmodified(utc_time(now)));
    icalcomponent_add_property(vtodo, icalproperty_new_summary(valid_utf8(title).c_str()));
    icalcomponent_add_property(vtodo, icalproperty_new_status(ICAL_STATUS_NEEDSACTION));
    icalcomponent_add_component(calendar.get(), vtodo);
    char* text = icalcomponent_as_ical_string_r(calendar.get());
    std::string out(text != nullptr ? text : "");
    icalmemory_free_buffer(text);
    return out;
}

namespace {

// Sets a reminder's members in the order the page reads them; on an object that holds them already
// the values are overwritten in place.
void set_reminder_members(nlohmann::ordered_json& object, std::string_view id, const reminder_fields& f) {
    using json = nlohmann::ordered_json;
    auto date = [](const std::optional<double>& d) { return d ? json(*d) : json(0); };
    object["id"] = valid_utf8(id);
    object["name"] = f.name;
    object["completed"] = f.completed;
    object["notes"] = f.notes;
    object["creationDate"] = date(f.creation_date);
    object["completionDate"] = date(f.completion_date);
    object["lastModifiedDate"] = date(f.last_modified_date);
}

}  // namespace

nlohmann::ordered_json reminder_json(std::string_view id, const reminder_fields& f) {
    nlohmann::ordered_json object(nlohmann::ordered_json::value_t::object);
    set_reminder_members(object, id, f);
    return object;
}

std::string reminder_json_text(std::string_view id, const reminder_fields& fields) {
    // A list of 10,000 reminders is serialised through one object per
    // thread, whose members are overwritten each time, instead of 10,000
    // fresh trees.
    thread_local nlohmann::ordered_json object(nlohmann::ordered_json::value_t::object);
    set_reminder_members(object, id, fields);
    // Texts are valid UTF-8 already; replacing keeps this from ever throwing.
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

nlohmann::ordered_json list_json(std::string_view id, std::string_view name) {
    return nlohmann::ordered_json{{"id", valid_utf8(id)}, {"name", valid_utf8(name)}};
}

}  // namespace ekbridge
