/*
 * Reads a binding table summary, reached through raw pointers, into a BindingTableView of copied
 * names, texts and fields, and keeps reading past faults. A null pointer, a broken link or a list
 * that is too short or too long each adds a problem text. ReadBindingTable loads the packed
 * summary, checks that each array's next links follow array order, reads every function entry with
 * ReadEntry, and gathers type and event names through WalkList. Every record is copied out with
 * Load before its fields are touched, so the view holds no pointers into the table except the
 * addresses it records.
 */
#include "vexa/host/binding_table_reader.h"

#include <cstring>

namespace Vexa::Host {
namespace {

// Records are packed: each is copied out whole before its fields are read.
template <class Record>
Record Load(const void* at) {
  Record record;
  std::memcpy(&record, at, sizeof record);
  return record;
}

// A null text gives an empty string plus a problem named by `what`, so callers always get a string
// to store.
std::string TextAt(const char* text, const std::string& what, std::vector<std::string>& problems) {
  if (text != nullptr) return text;
  problems.push_back(what + ": null text");
  return {};
}

// A zero count returns at once without looking at the array pointer, so a null array with no texts
// is not reported.
std::vector<std::string> Texts(const char* const* texts, std::uint32_t count, const std::string& what,
                               std::vector<std::string>& problems) {
  std::vector<std::string> out;
  if (count == 0) return out;
  if (texts == nullptr) {
    problems.push_back(what + ": null array of " + std::to_string(count) + " texts");
    return out;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    const char* text = nullptr;
    // Each pointer is copied bytewise out of the array, in the same way Load copies records,
    // instead of being read by indexing.
    std::memcpy(&text, reinterpret_cast<const unsigned char*>(texts) + i * sizeof text, sizeof text);
    out.push_back(TextAt(text, what + " text " + std::to_string(i), problems));
  }
  return out;
}

// Walks a linked list of records, `count` long, each starting with its `next`.
template <class Record, class Visit>
void WalkList(const Record* first, std::uint32_t count, const std::string& what, std::vector<std::string>& problems,
              Visit visit) {
  // Follows `next` for exactly `count` steps. With a count of 3 and a list of 2 records, both
  // records are visited and the list is reported as ending after 2 of 3. A non-null link after the
  // last step is reported as going on past the count.
  const Record* at = first;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (at == nullptr) {
      problems.push_back(what + ": list ends after " + std::to_string(i) + " of " + std::to_string(count));
      return;
    }
    const Record record = Load<Record>(at);
    visit(record);
    at = static_cast<const Record*>(static_cast<const void*>(record.next));
  }
  if (at != nullptr) problems.push_back(what + ": list goes on past " + std::to_string(count));
}

// The records of an array must also be linked in array order, the last to null.
template <class Record>
void CheckArrayLinks(const Record* first, std::uint32_t count, const std::string& what,
                     std::vector<std::string>& problems) {
  // Reads the first pointer-sized bytes of each record as its `next`, which relies on `next` being
  // the first member. With a count of 2, record 0 must point at base plus one record size and
  // record 1 must point at null.
  const auto* base = reinterpret_cast<const unsigned char*>(first);
  for (std::uint32_t i = 0; i < count; ++i) {
    const void* next = nullptr;
    std::memcpy(&next, base + i * sizeof(Record), sizeof next);
    const void* expected = i + 1 < count ? base + (i + 1) * sizeof(Record) : nullptr;
    if (next != expected) problems.push_back(what + " " + std::to_string(i) + ": next is not the following record");
  }
}

FunctionEntryView ReadEntry(const BindingFunctionEntry* address, std::vector<std::string>& problems) {
  const auto entry = Load<BindingFunctionEntry>(address);
  const ExportFunctionRecord function = entry.function;
  FunctionEntryView view;
  view.address = address;
  view.name = TextAt(function.name, "function name", problems);
  const std::string what = "function " + view.name;
  view.nameSpace = TextAt(function.nameSpace, what + " name space", problems);
  view.reserved = function.reserved;
  view.context = function.context;
  view.dispatch = entry.dispatch;
  view.tags = Texts(function.tags, function.tagCount, what + " tags", problems);
  // Links are checked only when the array exists. A count with a null array is reported once here,
  // and the walk below is skipped.
  if (function.argumentCount != 0 && function.arguments == nullptr)
    problems.push_back(what + ": null arguments with a count");
  else if (function.argumentCount != 0)
    CheckArrayLinks(function.arguments, function.argumentCount, what + " argument", problems);
  if (function.arguments != nullptr)
    WalkList(function.arguments, function.argumentCount, what + " arguments", problems,
             [&](const ExportArgumentRecord& argument) {
               view.argumentNames.push_back(TextAt(argument.name, what + " argument name", problems));
             });
  // Locations are walked with the argument count, so a null locations list under a nonzero count
  // is reported as ending after 0 records.
  WalkList(entry.locations, function.argumentCount, what + " locations", problems,
           [&](const BindingArgumentLocation& location) { view.locations.push_back(location.location); });
  view.pathTemplate = TextAt(entry.pathTemplate, what + " path template", problems);
  view.method = entry.method;
  view.flags = entry.flags;
  view.textListCount = entry.textListCount;
  // Each text list gives one vector of texts, in list order, so the position in textLists matches
  // the position in the linked list.
  WalkList(entry.textLists, entry.textListCount, what + " text lists", problems, [&](const BindingTextList& list) {
    view.textLists.push_back(Texts(list.texts, list.count, what + " text list", problems));
  });
  // A copy first: the packed field may sit unaligned.
  if (const char* methodText = entry.methodText; methodText != nullptr) view.methodText = methodText;
  // A missing dispatch entry is recorded as a problem, but the view is still returned with
  // everything that could be read.
  if (view.dispatch == nullptr) problems.push_back(what + ": no dispatch entry");
  return view;
}

}  // namespace

// A linear search that returns the first function with that name, so a duplicate name finds the
// earlier entry; it returns nullptr when no name matches.
const FunctionEntryView* BindingTableView::Find(const std::string& name) const {
  for (const FunctionEntryView& function : functions)
    if (function.name == name) return &function;
  return nullptr;
}

BindingTableView ReadBindingTable(const BindingTableSummary* summary) {
  BindingTableView view;
  if (summary == nullptr) {
    view.problems.push_back("no binding table");
    return view;
  }
  const auto table = Load<BindingTableSummary>(summary);
  // With a count but null functions, nothing is read and the function list stays empty.
  if (table.functionCount != 0 && table.functions == nullptr) view.problems.push_back("null functions with a count");
  if (table.functions != nullptr) {
    CheckArrayLinks(table.functions, table.functionCount, "function entry", view.problems);
    const auto* base = reinterpret_cast<const unsigned char*>(table.functions);
    // Entries are addressed by index from the array base, not by following `next`, so a broken
    // link does not stop the reading of later entries.
    for (std::uint32_t i = 0; i < table.functionCount; ++i)
      view.functions.push_back(ReadEntry(
          reinterpret_cast<const BindingFunctionEntry*>(base + i * sizeof(BindingFunctionEntry)), view.problems));
  }
  if (table.types != nullptr) {
    CheckArrayLinks(table.types, table.typeCount, "type record", view.problems);
    WalkList(table.types, table.typeCount, "types", view.problems, [&](const ExportTypeRecord& type) {
      view.typeNames.push_back(TextAt(type.name, "type name", view.problems));
    });
  }
  if (table.events != nullptr) {
    CheckArrayLinks(table.events, table.eventCount, "event record", view.problems);
    WalkList(table.events, table.eventCount, "events", view.problems, [&](const ExportEventRecord& event) {
      view.eventNames.push_back(TextAt(event.name, "event name", view.problems));
    });
  }
  return view;
}

}  // namespace Vexa::Host
