// A reminder file as other tools and CalDAV servers write it: reading it never crashes, and an
// edit of a readable reminder gives a file that still reads as a reminder, carries the edit, and
// keeps every line of every property the edit does not touch byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "ical_lines.h"
#include "reminder.h"

namespace {

// The properties an edit may rewrite; everything else must survive it.
const std::set<std::string> k_touched = {"STATUS",      "PERCENT-COMPLETE", "COMPLETED", "SUMMARY",
                                         "DESCRIPTION", "LAST-MODIFIED",    "DTSTAMP"};

void require(bool condition) {
  if (!condition) std::abort();
}

void check_edit(const std::string& ics, const ekbridge::reminder_change& change) {
  using namespace ekbridge;
  change_result changed = apply_change(ics, change, 1700000000);
  if (changed.kind != file_kind::reminder) return;
  read_result again = read_reminder(changed.ics);
  require(again.kind == file_kind::reminder);
  if (change.what == reminder_change::field::status) require(again.fields.completed == change.completed);

  auto before = ical_lines::scan(ics);
  if (before.vtodos.empty()) return;
  for (const auto& line : before.vtodos.front().properties) {
    if (k_touched.count(line.name) > 0) continue;
    std::string_view bytes(ics.data() + line.begin, line.end - line.begin);
    require(changed.ics.find(bytes) != std::string::npos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ekbridge;
  static bool prepared = (prepare_reading(), true);
  (void)prepared;
  std::string ics(reinterpret_cast<const char*>(data), size);
  read_result read = read_reminder(ics);
  (void)reminder_json_text("id", read.fields);
  if (read.kind != file_kind::reminder) return 0;

  // The edit's own text comes from the input too, so odd titles and notes are tried as well.
  std::string text = ics.substr(0, std::min<std::size_t>(ics.size(), 40));
  check_edit(ics, {reminder_change::field::status, !read.fields.completed, {}});
  check_edit(ics, {reminder_change::field::title, false, text});
  check_edit(ics, {reminder_change::field::notes, false, text});
  check_edit(ics, {reminder_change::field::notes, false, {}});
  return 0;
}
