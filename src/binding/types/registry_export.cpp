/*
 * Turns one snapshot of a TypeRegistry into the host's flat record arrays. The constructor builds
 * functions, then types, then events; each builder sizes its vectors before taking spans or
 * pointers into them, fills every record and links each array through next pointers. Texts and tag
 * arrays are copied into deques, so the const char* values the records hold stay in place as more
 * are added. The summary then points at each array, or holds null for an empty one, with its
 * count.
 */
#include "vexa/binding/types/registry_export.h"

namespace Vexa {
namespace {

// Links each record of an array to the one after it; the last gets null.
template <class Record>
void Link(std::span<Record> records) {
  // An empty span gets no writes; the last record, or the only one, gets a null next.
  for (std::size_t i = 0; i < records.size(); ++i) records[i].next = i + 1 < records.size() ? &records[i + 1] : nullptr;
}

// Narrows a size to the 32-bit counts the records hold.
std::uint32_t Count(std::size_t size) { return static_cast<std::uint32_t>(size); }

}  // namespace

RegistryExport::RegistryExport(const TypeRegistry& registry) {
  TypeRegistry::Snapshot snapshot = registry.TakeSnapshot();
  BuildFunctions(snapshot.functions);
  BuildTypes(snapshot.types);
  BuildEvents(snapshot.events);
  summary_.functions = functions_.empty() ? nullptr : functions_.data();
  summary_.functionCount = Count(functions_.size());
  summary_.types = types_.empty() ? nullptr : types_.data();
  summary_.typeCount = Count(types_.size());
  summary_.events = events_.empty() ? nullptr : events_.data();
  summary_.eventCount = Count(events_.size());
}

const char* RegistryExport::Text(std::string_view text) {
  // Every empty text shares one literal instead of a stored copy.
  if (text.empty()) return "";
  return texts_.emplace_back(text).c_str();
}

const char* const* RegistryExport::Tags(const std::vector<std::string>& tags) {
  // No tags gives a null array, matching the tag count of 0 the callers store.
  if (tags.empty()) return nullptr;
  std::vector<const char*>& array = tagArrays_.emplace_back();
  array.reserve(tags.size());
  for (const std::string& tag : tags) array.push_back(Text(tag));
  return array.data();
}

void RegistryExport::BuildTypes(const std::vector<const TypeDescriptor*>& types) {
  // Every array is sized before any record points into it.
  std::size_t fieldCount = 0;
  std::size_t enumeratorCount = 0;
  for (const TypeDescriptor* type : types) {
    fieldCount += type->fields.size();
    // A type with fields exports only its fields, so enumerators are counted only for field-less
    // types: a type with 2 fields and 3 enumerators plus one with 0 fields and 4 enumerators give
    // 2 field records and 4 enumerator records.
    if (type->fields.empty()) enumeratorCount += type->enumerators.size();
  }
  types_.resize(types.size());
  fields_.resize(fieldCount);
  enumerators_.resize(enumeratorCount);

  std::size_t nextField = 0;
  std::size_t nextEnumerator = 0;
  for (std::size_t i = 0; i < types.size(); ++i) {
    const TypeDescriptor& type = *types[i];
    ExportTypeRecord& record = types_[i];
    record.name = Text(type.name);
    record.nameSpace = Text(type.nameSpace);
    record.size = type.size;
    record.description = Text(type.description);
    record.tags = Tags(type.tags);
    record.tagCount = Count(type.tags.size());
    record.fields = nullptr;
    record.enumerators = nullptr;
    // The shared count field holds the field count in this branch and the enumerator count in the
    // other, with the other pointer left null.
    if (!type.fields.empty()) {
      // Each type takes the next unused stretch of fields_, so the fields of all types sit back to
      // back in registration order.
      std::span<ExportFieldRecord> fields(fields_.data() + nextField, type.fields.size());
      nextField += fields.size();
      for (std::size_t f = 0; f < fields.size(); ++f) {
        const FieldDescriptor& field = type.fields[f];
        const TypeInfo& info = field.ExportedType();
        fields[f].name = Text(field.name);
        fields[f].description = Text(field.description);
        fields[f].offset = field.offset;
        fields[f].typeCode = ExportedTypeCode(info.code);
        fields[f].elementTypeCode = ExportedTypeCode(info.elementCode);
        fields[f].typeName = Text(ExportedTypeName(info));
        fields[f].optionalForHelp = field.optionalForHelp;
      }
      Link(fields);
      record.fields = fields.data();
      record.count = Count(fields.size());
    } else {
      std::span<ExportEnumeratorRecord> enumerators(enumerators_.data() + nextEnumerator, type.enumerators.size());
      nextEnumerator += enumerators.size();
      std::size_t e = 0;
      // Enumerators are written in the iteration order of the enumerators container.
      for (const auto& [name, enumerator] : type.enumerators) {
        enumerators[e].name = Text(name);
        enumerators[e].description = Text(enumerator.description);
        enumerators[e].value = enumerator.value;
        ++e;
      }
      Link(enumerators);
      record.enumerators = enumerators.empty() ? nullptr : enumerators.data();
      record.count = Count(enumerators.size());
    }
  }
  Link(std::span<ExportTypeRecord>(types_));
}

void RegistryExport::BuildEvents(const std::vector<const EventDescriptor*>& events) {
  events_.resize(events.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    const EventDescriptor& event = *events[i];
    ExportEventRecord& record = events_[i];
    record.name = Text(event.name);
    record.nameSpace = Text(event.nameSpace);
    // An event without a data type exports an empty type name.
    record.dataTypeName = event.data != nullptr ? Text(event.data->name) : "";
    record.description = Text(event.description);
    record.tags = Tags(event.tags);
    record.tagCount = Count(event.tags.size());
  }
  Link(std::span<ExportEventRecord>(events_));
}

void RegistryExport::BuildFunctions(const std::vector<const FunctionDescriptor*>& functions) {
  std::size_t argumentCount = 0;
  for (const FunctionDescriptor* function : functions) argumentCount += function->arguments.size();
  functions_.resize(functions.size());
  // Kept index for index with functions_, so FunctionDescriptors() maps each record back to its
  // descriptor.
  functionDescriptors_ = functions;
  arguments_.resize(argumentCount);

  std::size_t nextArgument = 0;
  for (std::size_t i = 0; i < functions.size(); ++i) {
    const FunctionDescriptor& function = *functions[i];
    ExportFunctionRecord& record = functions_[i];
    std::span<ExportArgumentRecord> arguments(arguments_.data() + nextArgument, function.arguments.size());
    nextArgument += arguments.size();
    for (std::size_t a = 0; a < arguments.size(); ++a) {
      const ArgumentDescriptor& argument = function.arguments[a];
      const TypeInfo& info = argument.ExportedType();
      arguments[a].name = Text(argument.name);
      arguments[a].description = Text(argument.description);
      arguments[a].typeCode = ExportedTypeCode(info.code);
      arguments[a].elementTypeCode = ExportedTypeCode(info.elementCode);
      arguments[a].typeName = Text(ExportedTypeName(info));
      arguments[a].optional = argument.optional;
    }
    Link(arguments);

    const TypeInfo& returns = function.ExportedReturns();
    // reserved and context stay zero here; the binding table fills those words in its own copies
    // of these records.
    record.reserved = 0;
    record.context = nullptr;
    record.name = Text(function.name);
    record.nameSpace = Text(function.nameSpace);
    record.arguments = arguments.empty() ? nullptr : arguments.data();
    record.argumentCount = Count(arguments.size());
    record.returnTypeCode = ExportedTypeCode(returns.code);
    record.returnElementTypeCode = ExportedTypeCode(returns.elementCode);
    record.returnTypeName = Text(ExportedTypeName(returns));
    record.description = Text(function.description);
    record.help = Text(function.help);
    record.threadSafe = function.threadSafe;
    // async holds the return type's name text when the function is asynchronous, and the empty
    // text otherwise.
    record.async = function.async != 0 ? record.returnTypeName : "";
    record.tags = Tags(function.tags);
    record.tagCount = Count(function.tags.size());
  }
  // Linked after the loop, once functions_ no longer changes size.
  for (std::size_t i = 0; i < functions_.size(); ++i)
    functions_[i].next = i + 1 < functions_.size() ? &functions_[i + 1] : nullptr;
}

}  // namespace Vexa
