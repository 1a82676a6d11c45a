// Reading a plug-in's binding table the way the host does at load time: the
// summary from the handshake, then every function entry with the entry point
// and context through which the host calls it, and the names of the types and
// events.
//
//   BindingTableView table = ReadBindingTable(record.bindingTable);
//   for (const FunctionEntryView& function : table.functions) ...
//   if (!table.problems.empty()) ... // a link or count that does not hold
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vexa/abi/binding_table.h"

namespace Vexa::Host {

struct FunctionEntryView {
  const BindingFunctionEntry* address = nullptr;
  std::string name;
  std::string nameSpace;
  std::uint32_t reserved = 0;     // offset 4, zero
  const void* context = nullptr;  // offset 8, handed back with every call
  RestDispatchFunction dispatch = nullptr;
  std::vector<std::string> argumentNames;
  std::vector<std::uint32_t> locations;  // one per argument
  std::string pathTemplate;
  std::uint32_t method = 0;
  std::uint8_t flags = 0;
  std::vector<std::vector<std::string>> textLists;
  std::uint32_t textListCount = 0;
  std::optional<std::string> methodText;  // none when the pointer is null
  std::vector<std::string> tags;
};

struct BindingTableView {
  std::vector<FunctionEntryView> functions;
  std::vector<std::string> typeNames;
  std::vector<std::string> eventNames;
  // What did not hold: a `next` link that is not the following record, a
  // list shorter or longer than its count, a missing text.
  std::vector<std::string> problems;

  const FunctionEntryView* Find(const std::string& name) const;
};

// Reads the table; a null summary reads as an empty table with a problem.
BindingTableView ReadBindingTable(const BindingTableSummary* summary);

}  // namespace Vexa::Host
