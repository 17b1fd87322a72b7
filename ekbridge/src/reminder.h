// The mapping between a reminder file (a VCALENDAR holding a VTODO) and the
// reminder object that ekbridge prints. Everything here works on texts in
// memory; reading and writing files is the store's business.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ekbridge {

// Dates are seconds since 1970-01-01 00:00 UTC; empty when the file has none.
struct reminder_fields {
    std::string name;
    bool completed = false;
    std::string notes;
    std::optional<double> creation_date;
    std::optional<double> completion_date;
    std::optional<double> last_modified_date;
};

enum class file_kind {
    reminder,
    not_a_reminder,  // valid iCalendar without a VTODO, e.g. an event another tool keeps here
    malformed,       // anything we cannot read without guessing
};

struct read_result {
    file_kind kind = file_kind::malformed;
    reminder_fields fields;
};

read_result read_reminder(const std::string& ics);

// True when the file holds more than one reminder (VTODOs that are not
// instances of a recurring one). Such a file still reads as its first
// reminder, but nothing may change or delete it through that reminder.
bool holds_several_reminders(const std::string& ics);

// Loads libical's process-wide tables (the UTC zone and the zone list) once.
// Call it before reading reminders on several threads.
void prepare_reading();

struct reminder_change {
    enum class field { status, title, notes };
    field what = field::status;
    bool completed = false;  // for field::status
    std::string text;        // for field::title and field::notes
};

struct change_result {
    file_kind kind = file_kind::malformed;
    std::string ics;  // the changed file, when kind is file_kind::reminder
};

// Applies one change and stamps LAST-MODIFIED and DTSTAMP with `now`. Lines
// that the change does not touch are kept byte for byte.
change_result apply_change(const std::string& ics, const reminder_change& change, std::int64_t now);

std::string new_reminder_ics(std::string_view uid, std::string_view title, std::int64_t now);

// Texts from files and from the command line may be any bytes; the output
// must always be valid UTF-8, so bad sequences become U+FFFD.
std::string valid_utf8(std::string_view text);

nlohmann::ordered_json reminder_json(std::string_view id, const reminder_fields& fields);
// The same object as one compact line of JSON.
std::string reminder_json_text(std::string_view id, const reminder_fields& fields);
nlohmann::ordered_json list_json(std::string_view id, std::string_view name);

}  // namespace ekbridge
