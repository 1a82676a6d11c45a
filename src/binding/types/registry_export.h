// The host's view of a TypeRegistry: flat arrays of packed records for the
// listed functions, the types and the events, and the summary record that
// points at them.
//
//   RegistryExport exported(registry);          // after registration is done
//   const ExportSummary& summary = exported.Summary();
//   summary.types->name;                        // "BindingHelpFormat"
//
// Every record starts with a pointer to the next record of its array (null in
// the last), so the host may walk an array as a list or index it. Pointers
// and 32-bit words are 4 bytes each on the host's 32-bit interface; the
// records (abi/export_records.h) are packed without padding, and their sizes
// and offsets are pinned there for 32-bit targets. Type codes are written as their number for 1 to
// 19 and as 0 otherwise. Records appear in registration order.
//
// The export keeps its own copy of every text and array, so it stays valid as
// long as the export object lives, whatever happens to the registry later.
//
// The binding table embeds the function records in longer entries of its own:
// it copies each record from Functions() to the head of its entry, relinks
// `next`, and fills the words the record leaves zero. The argument and tag
// arrays those records point to stay owned by the export.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/abi/export_records.h"
#include "vexa/binding/types/type_registry.h"

namespace Vexa {

// The export of one registry, taken at construction. Not copyable or movable:
// the records point into one another.
class RegistryExport {
 public:
  explicit RegistryExport(const TypeRegistry& registry);
  RegistryExport(const RegistryExport&) = delete;
  RegistryExport& operator=(const RegistryExport&) = delete;

  const ExportSummary& Summary() const noexcept { return summary_; }
  // Copies the summary into `summary`.
  void FillSummary(ExportSummary& summary) const noexcept { summary = summary_; }

  std::span<const ExportFunctionRecord> Functions() const noexcept { return functions_; }
  // The descriptor of each function record, index for index.
  std::span<const FunctionDescriptor* const> FunctionDescriptors() const noexcept { return functionDescriptors_; }
  std::span<const ExportTypeRecord> Types() const noexcept { return types_; }
  std::span<const ExportEventRecord> Events() const noexcept { return events_; }

 private:
  const char* Text(std::string_view text);
  const char* const* Tags(const std::vector<std::string>& tags);
  void BuildTypes(const std::vector<const TypeDescriptor*>& types);
  void BuildEvents(const std::vector<const EventDescriptor*>& events);
  void BuildFunctions(const std::vector<const FunctionDescriptor*>& functions);

  // Texts and tag arrays are kept in containers that never move what they
  // already hold.
  std::deque<std::string> texts_;
  std::deque<std::vector<const char*>> tagArrays_;

  std::vector<ExportTypeRecord> types_;
  std::vector<ExportFieldRecord> fields_;
  std::vector<ExportEnumeratorRecord> enumerators_;
  std::vector<ExportEventRecord> events_;
  std::vector<ExportFunctionRecord> functions_;
  std::vector<const FunctionDescriptor*> functionDescriptors_;
  std::vector<ExportArgumentRecord> arguments_;
  ExportSummary summary_{};
};

}  // namespace Vexa
