// The reminders store: a vdir, the layout that CalDAV sync tools and
// command-line task managers on Linux read and write, so the user can sync it
// with a server and open it with other programs.
//
// Terms:
//   root         the store's directory: $VORN_REMINDERS_DIR when set, else
//                $XDG_DATA_HOME/vorn-do/reminders; created on first use,
//                with one list "Reminders" (directory "reminders").
//   list         a directory directly under the root. Its directory name is
//                the list id.
//   displayname  optional metadata file in a list directory: the list's name.
//                When it is absent the directory name is the list's name.
//   color        optional metadata file in a list directory; left as it is.
//   reminder     one .ics file directly in a list directory: a VCALENDAR
//                holding one VTODO.
//   href         a reminder's file name inside its list.
//   reminder id  "<list id>/<href>": one lookup finds the file, no scan.
//   etag         "<mtime in ns>;<inode>" of a reminder file. A reminder is
//                replaced only while its etag is still the one that was read.
//
// Names starting with "." (hidden folders, our temporary files), files not
// ending in ".ics", and symbolic links are neither lists nor reminders. Ids
// from outside are checked against these rules before they reach the file
// system, so no id can name a path outside the root.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reminder.h"

namespace ekbridge {

struct list_entry {
    std::string id;
    std::string name;
};

struct reminder_entry {
    std::string id;
    reminder_fields fields;
    // The reminder object as printed. It is made on the reading threads:
    // serialising 10,000 reminders one after another is a noticeable share
    // of a whole list's answer time.
    std::string json;
};

enum class store_status {
    ok,
    list_not_found,
    task_not_found,
    unreadable_list,  // detail: the list id
    unreadable_file,  // detail: the reminder id of the file
    several_reminders,  // the file holds more than one reminder; left untouched
    failed,           // detail: what the system reported
};

template <class T>
struct store_result {
    store_status status = store_status::ok;
    T value{};
    std::string detail;
};

// The root named by the environment (see the terms above).
std::string root_from_environment();

// A list id or an href: one plain directory entry name.
bool is_entry_name(std::string_view name);

struct reminder_location {
    std::string list;
    std::string href;
};
std::optional<reminder_location> parse_reminder_id(std::string_view id);

class vdir_store {
public:
    // Opens the root, creating it and its parents when absent; empty when the
    // root cannot be opened.
    static std::optional<vdir_store> open(const std::string& root);

    vdir_store(vdir_store&& other) noexcept;
    vdir_store& operator=(vdir_store&&) = delete;
    vdir_store(const vdir_store&) = delete;
    ~vdir_store();

    // Ordered by name (ignoring letter case), then id.
    store_result<std::vector<list_entry>> lists() const;
    // Ordered by creation date, then id. A file that cannot be read fails the
    // whole call: leaving it out would read as a deleted reminder.
    store_result<std::vector<reminder_entry>> reminders(std::string_view list_id) const;
    store_result<bool> change(std::string_view reminder_id, const reminder_change& change) const;
    store_result<bool> remove(std::string_view reminder_id) const;
    // Answers the new reminder's id.
    store_result<std::string> create(std::string_view list_id, std::string_view title) const;

private:
    explicit vdir_store(int root_fd) : m_root_fd(root_fd) {}

    int m_root_fd = -1;
};

}  // namespace ekbridge
