/*
 * Parses the helper's JSON, checks the members named in small tables and rebuilds each record in
 * table order for the page. Both readers parse through parse_or_fail, which also notes where keys
 * repeat, and refuse an object carrying the helper's own error before they read records from it.
 * Faults move up as optional texts and gain the caller's context at the outer level, so parse
 * exceptions don't leave the readers. The text functions at the end prepare paths and raw process
 * output for messages and JSON strings.
 */
#include "commands/reminders_records.h"

#include <glib.h>

#include <cstdio>
#include <set>
#include <span>
#include <vector>

namespace vorn::commands {

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

enum class member_kind { text, number, boolean };

// One expected member of a record. An optional one may be absent or null and is then written as
// null; a required one must be there with the right kind.
struct member {
  std::string_view key;
  member_kind kind;
  bool optional;
};

// The order of entries matters in these tables: it is the order of members written, and the
// position of each value when a record comes as an array. So ["a","Home",null,null] reads as id
// "a" and name "Home" with no group or source.
constexpr member k_list_members[] = {{"id", member_kind::text, false},
                                     {"name", member_kind::text, false},
                                     {"groupName", member_kind::text, true},
                                     {"sourceName", member_kind::text, true}};
constexpr member k_task_members[] = {{"id", member_kind::text, false},
                                     {"name", member_kind::text, false},
                                     {"completed", member_kind::boolean, false},
                                     {"notes", member_kind::text, false},
                                     {"creationDate", member_kind::number, false},
                                     {"completionDate", member_kind::number, false},
                                     {"lastModifiedDate", member_kind::number, false}};
// With every member optional, an empty object is a valid result and gives three nulls.
constexpr member k_result_members[] = {{"success", member_kind::boolean, true},
                                       {"error", member_kind::text, true},
                                       {"id", member_kind::text, true}};

answer failure(std::string text) { return {nullptr, std::move(text)}; }

std::string with_context(std::string_view before, std::string_view context, std::string_view after) {
  std::string out(before);
  out += context;
  out += after;
  return out;
}

// A JSON pointer segment, escaped as the pointer syntax wants.
std::string pointer_segment(std::string_view key) {
  // Working character by character keeps the "~" of an escape from being escaped again: "a/b~c"
  // becomes "/a~1b~0c".
  std::string out = "/";
  for (char c : key) {
    if (c == '~')
      out += "~0";
    else if (c == '/')
      out += "~1";
    else
      out += c;
  }
  return out;
}

// The JSON reader keeps the last of two equal keys. Records must not have any, so the parse
// notes the place (as a JSON pointer) of every object in which a key repeats.
struct parsed_output {
  json value;
  // The outermost object is the empty text; the second record under "lists" is "/lists/1".
  std::set<std::string> objects_with_repeated_keys;
};

// One object or array that is still open during the parse. The stack of them, outermost first,
// spells the current place.
struct container_frame {
  bool object;
  std::string key;        // objects: the member being read
  std::size_t index = 0;  // arrays: the element being read
  std::set<std::string> keys;
};

// Joins the steps taken out of the first depth frames. Each frame gives the way to its child, so
// the place of the innermost container needs all frames but its own.
std::string pointer_of(const std::vector<container_frame>& stack, std::size_t depth) {
  std::string out;
  for (std::size_t i = 0; i < depth; ++i)
    out += stack[i].object ? pointer_segment(stack[i].key) : "/" + std::to_string(stack[i].index);
  return out;
}

// Follows the parser's events with a stack of open containers. For
// {"lists":[{"id":"a"},{"id":"b","id":"c"}]} the second "id" of the last object finds that key
// already in the top frame; the frames below hold "lists" and index 1, so "/lists/1" is noted.
// Malformed or empty output makes the parse throw, which parse_or_fail catches.
parsed_output parse_output(std::string_view output) {
  parsed_output parsed;
  std::vector<container_frame> stack;
  auto element_done = [&] {
    // Just arrays count their elements; in an object the next key event replaces the key.
    if (!stack.empty() && !stack.back().object) ++stack.back().index;
  };
  json::parser_callback_t note = [&](int, json::parse_event_t event, json& value) {
    switch (event) {
      case json::parse_event_t::object_start:
        stack.push_back({true, {}, 0, {}});
        break;
      case json::parse_event_t::array_start:
        stack.push_back({false, {}, 0, {}});
        break;
      case json::parse_event_t::key: {
        auto& top = stack.back();
        top.key = value.get<std::string>();
        if (!top.keys.insert(top.key).second)
          parsed.objects_with_repeated_keys.insert(pointer_of(stack, stack.size() - 1));
        break;
      }
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        // The closed container goes first, so that the index moved on is the one of the array
        // around it.
        stack.pop_back();
        element_done();
        break;
      case json::parse_event_t::value:
        element_done();
        break;
    }
    // Answering false would drop the value from the parsed result.
    return true;
  };
  parsed.value = json::parse(output.begin(), output.end(), note);
  return parsed;
}

// Kinds are matched without conversion, though a number may be an integer or a fraction.
bool has_kind(const json& value, member_kind kind) {
  switch (kind) {
    case member_kind::text:
      return value.is_string();
    case member_kind::number:
      return value.is_number();
    case member_kind::boolean:
      return value.is_boolean();
  }
  return false;
}

std::string_view kind_name(member_kind kind) {
  switch (kind) {
    case member_kind::text:
      return "a string";
    case member_kind::number:
      return "a number";
    case member_kind::boolean:
      return "a boolean";
  }
  return "a value";
}

std::string_view value_name(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "a boolean";
    case json::value_t::string:
      return "a string";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      return "a number";
    case json::value_t::array:
      return "an array";
    case json::value_t::object:
      return "an object";
    default:
      return "a value";
  }
}

// One member's value as the page receives it; numbers always as 64-bit floating point.
std::optional<std::string> take_member(const member& m, const json* found, ordered_json& record) {
  std::string key(m.key);
  // A null pointer means the member is absent. A null value in a required member passes this test
  // and fails the kind check below, with a message such as "member `id` is null, expected a
  // string".
  if (found == nullptr || (m.optional && found->is_null())) {
    if (!m.optional) return "missing member `" + key + "`";
    // The key is written even without a value, so the page finds every member of the table in the
    // record.
    record[key] = nullptr;
    return std::nullopt;
  }
  if (!has_kind(*found, m.kind)) {
    std::string fault = "member `" + key + "` is ";
    fault += value_name(*found);
    fault += ", expected ";
    fault += kind_name(m.kind);
    return fault;
  }
  // An integer 5 becomes 5.0. Whole numbers beyond 2^53 may be rounded to the nearest value a
  // double can hold.
  if (m.kind == member_kind::number)
    record[key] = found->get<double>();
  else
    record[key] = *found;
  return std::nullopt;
}

// A record from an object (members by exact name, others ignored) or from an array of all its
// members in order. Answers the record or the fault.
std::pair<ordered_json, std::optional<std::string>> read_record(const json& value, std::span<const member> members,
                                                                bool has_repeated_keys) {
  ordered_json record = ordered_json::object();
  if (value.is_object()) {
    // A repeat of any key refuses the record, even a key the table doesn't name. Repeats inside a
    // nested object are noted under that object's own place and don't count here.
    if (has_repeated_keys) return {nullptr, "a member occurs twice"};
    for (const auto& m : members) {
      auto it = value.find(std::string(m.key));
      if (auto fault = take_member(m, it == value.end() ? nullptr : &*it, record)) return {nullptr, fault};
    }
    return {record, std::nullopt};
  }
  if (value.is_array()) {
    // Optional members need their place too: a list record of three elements is refused because
    // four are expected.
    if (value.size() != members.size())
      return {nullptr, "an array of " + std::to_string(value.size()) + " elements, expected " +
                           std::to_string(members.size())};
    for (std::size_t i = 0; i < members.size(); ++i)
      if (auto fault = take_member(members[i], &value[i], record)) return {nullptr, fault};
    return {record, std::nullopt};
  }
  return {nullptr, std::string(value_name(value)) + ", expected an object or an array"};
}

// Reads the records in order and gives up at the first fault, so the page gets the whole list or
// an error, not part of a list. An empty array gives an empty list.
answer read_records(const parsed_output& parsed, const json& array, const std::string& pointer, record_kind kind,
                    std::string_view context) {
  std::span<const member> members = kind == record_kind::list ? std::span<const member>(k_list_members)
                                                               : std::span<const member>(k_task_members);
  ordered_json records = ordered_json::array();
  for (std::size_t i = 0; i < array.size(); ++i) {
    // Must be spelt exactly as pointer_of spells it: with the pointer "/lists" the second record
    // is "/lists/1", and with the empty pointer of a bare array it is "/1".
    bool repeated = parsed.objects_with_repeated_keys.contains(pointer + "/" + std::to_string(i));
    auto [record, fault] = read_record(array[i], members, repeated);
    if (fault) return failure(with_context("Failed to parse ", context, ": ") + *fault);
    records.push_back(std::move(record));
  }
  return {std::move(records), std::nullopt};
}

// The helper's own error answer: an object with a string "error".
std::optional<std::string> helper_error(const json& value) {
  if (!value.is_object()) return std::nullopt;
  auto it = value.find("error");
  // A null "error" counts as no error. One of another type is left for the member check, which
  // faults it in a change result.
  if (it == value.end() || !it->is_string()) return std::nullopt;
  return "Ekbridge error: " + it->get<std::string>();
}

// Fills one of the two output parameters: parsed when it answers true, failed when it answers
// false.
bool parse_or_fail(std::string_view output, std::string_view context, parsed_output& parsed, answer& failed) {
  try {
    parsed = parse_output(output);
    return true;
  } catch (const json::exception& e) {
    failed = failure(with_context("Failed to parse ", context, " JSON: ") + e.what());
    return false;
  }
}

}  // namespace

answer read_record_list(std::string_view output, record_kind kind, std::string_view context) {
  parsed_output parsed;
  answer failed;
  if (!parse_or_fail(output, context, parsed, failed)) return failed;
  const json& value = parsed.value;
  // A bare array has no room for an error member, so its records are read at once.
  if (value.is_array()) return read_records(parsed, value, "", kind, context);
  if (value.is_object()) {
    if (auto error = helper_error(value)) return failure(*error);
    // "lists" wins when both keys are there. The key just locates the array; kind alone decides
    // which members its records must have.
    const char* key = value.contains("lists") ? "lists" : "tasks";
    auto it = value.find(key);
    if (it != value.end() && it->is_array()) return read_records(parsed, *it, pointer_segment(key), kind, context);
  }
  // Reached by plain values such as a number or null, and by objects without an array under the
  // chosen key.
  return failure(with_context("Unexpected ", context, " format from ekbridge"));
}

answer read_change_result(std::string_view output, std::string_view context) {
  parsed_output parsed;
  answer failed;
  if (!parse_or_fail(output, context, parsed, failed)) return failed;
  // The helper's error comes before the member check, so its message is reported even if other
  // members are malformed.
  if (auto error = helper_error(parsed.value)) return failure(*error);
  auto [record, fault] =
      read_record(parsed.value, k_result_members, parsed.objects_with_repeated_keys.contains(""));
  if (fault) return failure(with_context("Failed to parse ", context, ": ") + *fault);
  return {std::move(record), std::nullopt};
}

std::string quoted_path(std::string_view path) {
  std::string out = "\"";
  // Bytes are taken as unsigned so that those from 0x80 up, the parts of longer UTF-8 characters,
  // don't look like control characters and are copied unchanged.
  for (unsigned char c : path) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char escaped[12];
          std::snprintf(escaped, sizeof escaped, "\\u{%x}", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::optional<std::string> utf8_fault(std::string_view bytes) {
  // GLib's check counts a zero byte as a fault; in UTF-8 it is a character like any other.
  std::size_t start = 0;
  while (start <= bytes.size()) {
    std::size_t end = bytes.find('\0', start);
    if (end == std::string_view::npos) end = bytes.size();
    const gchar* stop = nullptr;
    // The check runs on the pieces between zero bytes, but the place is counted from the start of
    // the whole input: for "a", a zero byte and 0xff it is 2.
    if (!g_utf8_validate(bytes.data() + start, static_cast<gssize>(end - start), &stop))
      return "invalid UTF-8 sequence at byte " + std::to_string(stop - bytes.data());
    start = end + 1;
  }
  return std::nullopt;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  std::size_t start = 0;
  while (start <= bytes.size()) {
    std::size_t end = bytes.find('\0', start);
    if (end == std::string_view::npos) end = bytes.size();
    gchar* valid = g_utf8_make_valid(bytes.data() + start, static_cast<gssize>(end - start));
    out += valid;
    g_free(valid);
    // Puts back the zero byte that split the pieces. The last piece ends at the end of the input
    // and has none after it.
    if (end < bytes.size()) out += '\0';
    start = end + 1;
  }
  return out;
}

}  // namespace vorn::commands
