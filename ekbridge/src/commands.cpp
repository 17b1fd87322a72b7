/*
 * Turns a command line into one operation on the reminder store and the outcome into one JSON
 * text. run opens the store first, so a store that can't be opened outranks a usage error, then
 * picks the operation by the second argument and checks that its operands are there. A helper
 * calls the store and maps the returned status to a result or an error object. Nothing is kept
 * here between calls.
 */
#include "commands.h"

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "errors.h"
#include "vdir_store.h"

namespace ekbridge {
namespace {

using json = nlohmann::ordered_json;

// dump() throws on a string that isn't valid UTF-8. The whole answer then gives way to an error
// object made of fixed text, which can't fail for the same reason.
std::string encode(const json& answer) {
    try {
        return answer.dump();
    } catch (const json::exception&) {
        // Texts are made valid UTF-8 before they get here, so this is a last
        // resort; it still must not read as an empty list.
        return json{{"error", std::string(errors::failed_to_encode)}}.dump();
    }
}

// The inner braces are one key and value pair, so nlohmann builds an object, e.g. {"error":"Task
// not found"}.
std::string error(std::string_view message) { return encode(json{{"error", std::string(message)}}); }

std::string success() { return encode(json{{"success", true}}); }

std::string fetch_lists(const vdir_store& store) {
    auto lists = store.lists();
    if (lists.status != store_status::ok) return error(errors::failed_to_fetch_lists);
    // Has to start as an array: a store without lists then answers [], while a default json would
    // print null.
    json out = json::array();
    for (const list_entry& l : lists.value) out.push_back(list_json(l.id, l.name));
    return encode(out);
}

// A list's answer is made from the texts that the store serialised while
// reading, so 10,000 reminders need no second pass through a JSON tree.
std::string fetch_tasks(const vdir_store& store, std::string_view list_id) {
    auto reminders = store.reminders(list_id);
    switch (reminders.status) {
    case store_status::ok: break;
    case store_status::list_not_found: return error(errors::list_not_found);
    case store_status::unreadable_file:
        return error(std::string(errors::unreadable_reminder_file) + valid_utf8(reminders.detail));
    default: return error(errors::failed_to_fetch_reminders);
    }
    // Two brackets, then one byte per entry for a comma. That is one too many once there are
    // entries: texts of 10 and 20 bytes reserve 34 and fill 33.
    std::size_t size = 2;
    for (const reminder_entry& r : reminders.value) size += r.json.size() + 1;
    std::string out;
    out.reserve(size);
    out += '[';
    for (const reminder_entry& r : reminders.value) {
        // Anything beyond the opening bracket means that an entry is already in, so this one needs
        // a comma before it. This relies on entry texts not being empty.
        if (out.size() > 1) out += ',';
        out += r.json;
    }
    out += ']';
    return out;
}

// The answer of a change that failed, after `prefix` ("Failed to save: ").
std::string change_failure(const store_result<bool>& r, std::string_view prefix) {
    switch (r.status) {
    // Answered bare, without the prefix that the other failures get.
    case store_status::task_not_found: return error(errors::task_not_found);
    case store_status::unreadable_file:
        return error(std::string(prefix) + std::string(errors::unreadable_reminder_file) + valid_utf8(r.detail));
    case store_status::several_reminders:
        return error(std::string(prefix) + std::string(errors::several_reminders_in_file));
    default: return error(std::string(prefix) + valid_utf8(r.detail));
    }
}

// Shared by the status, title and notes commands, which differ only in the reminder_change they
// build.
std::string update(const vdir_store& store, std::string_view id, const reminder_change& change) {
    auto r = store.change(id, change);
    return r.status == store_status::ok ? success() : change_failure(r, errors::failed_to_save);
}

std::string delete_task(const vdir_store& store, std::string_view id) {
    auto r = store.remove(id);
    return r.status == store_status::ok ? success() : change_failure(r, errors::failed_to_delete);
}

std::string create_task(const vdir_store& store, std::string_view list_id, std::string_view title) {
    auto r = store.create(list_id, title);
    switch (r.status) {
    case store_status::ok: return encode(json{{"id", valid_utf8(r.value)}});
    case store_status::list_not_found: return error(errors::list_not_found);
    default: return error(std::string(errors::failed_to_create) + valid_utf8(r.detail));
    }
}

reminder_change status_change(std::string_view status) {
    reminder_change c;
    c.what = reminder_change::field::status;
    c.completed = status == "true";  // exactly; "TRUE", "1" and "yes" mean not completed
    return c;
}

// Empty text is passed on as it is. apply_change then removes the DESCRIPTION for empty notes, but
// builds an empty SUMMARY for an empty title.
reminder_change text_change(reminder_change::field what, std::string_view text) {
    reminder_change c;
    c.what = what;
    c.text = std::string(text);
    return c;
}

}  // namespace

std::string run(const std::vector<std::string_view>& args) {
    // Access comes first, before the command line is looked at.
    std::optional<vdir_store> opened = vdir_store::open(root_from_environment());
    if (!opened) return error(errors::permission_denied);
    const vdir_store& store = *opened;

    if (args.size() < 2) return error(errors::no_command);
    const std::string_view command = args[1];
    // Counts the program's path and the command too, so n < 4 means that one of two operands is
    // missing. Surplus arguments are ignored.
    const std::size_t n = args.size();

    if (command == "lists") return fetch_lists(store);
    if (command == "tasks") {
        if (n < 3) return error(errors::list_id_required);
        return fetch_tasks(store, args[2]);
    }
    if (command == "update-status") {
        if (n < 4) return error(errors::task_id_and_status_required);
        return update(store, args[2], status_change(args[3]));
    }
    if (command == "update-title") {
        if (n < 4) return error(errors::task_id_and_title_required);
        return update(store, args[2], text_change(reminder_change::field::title, args[3]));
    }
    if (command == "delete-task") {
        if (n < 3) return error(errors::task_id_required);
        return delete_task(store, args[2]);
    }
    if (command == "create-task") {
        if (n < 4) return error(errors::list_id_and_title_required);
        return create_task(store, args[2], args[3]);
    }
    if (command == "update-notes") {
        if (n < 4) return error(errors::task_id_and_notes_required);
        return update(store, args[2], text_change(reminder_change::field::notes, args[3]));
    }
    return error(errors::unknown_command);
}

// Lets main report an exception that escaped run in the same shape as the other failures.
std::string error_answer(std::string_view message) { return error(message); }

}  // namespace ekbridge
