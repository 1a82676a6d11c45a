/*
 * Copies a plug-in's binding table into ExportedApi values. ReadExportedApi loads the summary and
 * indexes the function entries as one contiguous array. It walks types and events as linked lists
 * bounded by their counts. ReadType and ReadFunction copy each record's texts and nested lists the
 * same way. Every record is copied byte by byte with Load before any field is read, so no record
 * is dereferenced where it lies.
 */
#include "tools/devhost/exported_api.h"

#include <cstring>

namespace Vexa::Devhost {
namespace {

// Copies sizeof(Record) bytes into a local record; memcpy of this kind requires Record to be
// trivially copyable.
template <class Record>
Record Load(const void* at) {
  Record record;
  std::memcpy(&record, at, sizeof record);
  return record;
}

// Null texts become "", so no string is built from a null pointer.
std::string Text(const char* text) { return text != nullptr ? text : ""; }

std::vector<std::string> Texts(const char* const* texts, std::uint32_t count) {
  std::vector<std::string> out;
  if (texts == nullptr) return out;
  for (std::uint32_t i = 0; i < count; ++i) {
    const char* text = nullptr;
    // Each pointer is copied out of the array byte by byte, because the array may be unaligned
    // too. With 8-byte pointers, the third is read from byte 16.
    std::memcpy(&text, reinterpret_cast<const unsigned char*>(texts) + i * sizeof text, sizeof text);
    out.push_back(Text(text));
  }
  return out;
}

// Visits at most `count` records of a list linked through each record's first
// word: a table that lies about its count cannot send the walk astray.
template <class Record, class Visit>
void Walk(const void* first, std::uint32_t count, Visit visit) {
  const void* at = first;
  // Stops at whichever comes first, the count or a null next word; a count of zero visits nothing.
  for (std::uint32_t i = 0; i < count && at != nullptr; ++i) {
    const auto record = Load<Record>(at);
    visit(record);
    at = record.next;
  }
}

ExportedType ReadType(const ExportTypeRecord& record) {
  ExportedType type;
  type.name = Text(record.name);
  type.nameSpace = Text(record.nameSpace);
  type.description = Text(record.description);
  type.tags = Texts(record.tags, record.tagCount);
  // Fields take precedence. A record with both lists reads as a structure, and one with neither
  // reads as a type with no members and isEnum false.
  if (record.fields != nullptr) {
    Walk<ExportFieldRecord>(record.fields, record.count, [&](const ExportFieldRecord& field) {
      type.fields.push_back({Text(field.name),
                             Text(field.description),
                             {field.typeCode, field.elementTypeCode, Text(field.typeName)},
                             field.optionalForHelp != 0});
    });
  } else if (record.enumerators != nullptr) {
    type.isEnum = true;
    Walk<ExportEnumeratorRecord>(record.enumerators, record.count, [&](const ExportEnumeratorRecord& enumerator) {
      type.enumerators.push_back({Text(enumerator.name), Text(enumerator.description), enumerator.value});
    });
  }
  return type;
}

ExportedFunction ReadFunction(const BindingFunctionEntry& entry) {
  const ExportFunctionRecord& record = entry.function;
  ExportedFunction function;
  function.name = Text(record.name);
  function.nameSpace = Text(record.nameSpace);
  function.description = Text(record.description);
  function.help = Text(record.help);
  function.tags = Texts(record.tags, record.tagCount);
  function.returns = {record.returnTypeCode, record.returnElementTypeCode, Text(record.returnTypeName)};
  // Arguments start at kAny; the location list walked next may refine each one.
  Walk<ExportArgumentRecord>(record.arguments, record.argumentCount, [&](const ExportArgumentRecord& argument) {
    function.arguments.push_back({Text(argument.name),
                                  Text(argument.description),
                                  {argument.typeCode, argument.elementTypeCode, Text(argument.typeName)},
                                  argument.optional != 0,
                                  ArgumentLocation::kAny});
  });
  std::size_t index = 0;
  // Locations pair with arguments by position, bounded by the same argumentCount. A location past
  // the last argument read is skipped while index still advances.
  Walk<BindingArgumentLocation>(entry.locations, record.argumentCount, [&](const BindingArgumentLocation& location) {
    if (index < function.arguments.size()) {
      // Only codes 1, 2, 4 and 5 match ArgumentLocation values and are kept; any other code,
      // including 3, leaves the argument at kAny.
      switch (location.location) {
        case 1:
        case 2:
        case 4:
        case 5:
          function.arguments[index].location = static_cast<ArgumentLocation>(location.location);
          break;
        default:
          break;
      }
    }
    ++index;
  });
  function.pathTemplate = Text(entry.pathTemplate);
  function.method = entry.method;
  // Unlike the other texts, a null methodText leaves the optional empty rather than "".
  if (const char* methodText = entry.methodText; methodText != nullptr) function.methodText = methodText;
  return function;
}

}  // namespace

// Returns the first type with that name, or null; the pointer stays valid only while types is not
// changed.
const ExportedType* ExportedApi::FindType(const std::string& name) const {
  for (const ExportedType& type : types)
    if (type.name == name) return &type;
  return nullptr;
}

ExportedApi ReadExportedApi(const BindingTableSummary* summary) {
  ExportedApi api;
  if (summary == nullptr) return api;
  // The summary is copied whole too, since it may also sit unaligned.
  const auto table = Load<BindingTableSummary>(summary);
  // Function entries lie one after another; their `next` words are checked by
  // the host's own reader, so here the array is indexed.
  if (table.functions != nullptr) {
    const auto* base = reinterpret_cast<const unsigned char*>(table.functions);
    // Entry i is loaded from base plus i entry sizes; entry 2, for example, starts two whole
    // entries past base.
    for (std::uint32_t i = 0; i < table.functionCount; ++i)
      api.functions.push_back(ReadFunction(Load<BindingFunctionEntry>(base + i * sizeof(BindingFunctionEntry))));
  }
  // Types and events, unlike functions, are followed through their next words, each bounded by its
  // count.
  Walk<ExportTypeRecord>(table.types, table.typeCount,
                         [&](const ExportTypeRecord& record) { api.types.push_back(ReadType(record)); });
  Walk<ExportEventRecord>(table.events, table.eventCount, [&](const ExportEventRecord& record) {
    api.events.push_back({Text(record.name), Text(record.nameSpace), Text(record.dataTypeName),
                          Text(record.description), Texts(record.tags, record.tagCount)});
  });
  return api;
}

}  // namespace Vexa::Devhost
