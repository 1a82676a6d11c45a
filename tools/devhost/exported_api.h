// The plug-in's exported types, events and functions, copied out of its
// binding table into plain values, for the development host's API document.
//
//   ExportedApi api = ReadExportedApi(host.handshake().bindingTable);
//   for (const ExportedType& type : api.types) ...
//
// Records are packed and may sit unaligned: each is copied whole before use.
// Every array is walked at most as far as its count says; a null text reads as
// "". A null summary reads as an empty API.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vexa/abi/binding_table.h"

namespace Vexa::Devhost {

// The kind of a field, argument or return value, as the records' type codes
// number them.
struct ExportedTypeRef {
  std::uint32_t code = 0;
  std::uint32_t elementCode = 0;
  // The registered enum or structure involved, or "".
  std::string typeName;
};

struct ExportedField {
  std::string name;
  std::string description;
  ExportedTypeRef type;
  bool optional = false;
};

struct ExportedEnumerator {
  std::string name;
  std::string description;
  std::int32_t value = 0;
};

struct ExportedType {
  std::string name;
  std::string nameSpace;
  std::string description;
  std::vector<std::string> tags;
  // An enumeration is a type without fields that lists enumerators.
  bool isEnum = false;
  std::vector<ExportedField> fields;
  std::vector<ExportedEnumerator> enumerators;
};

struct ExportedEvent {
  std::string name;
  std::string nameSpace;
  std::string dataTypeName;  // "" when the event carries no typed data
  std::string description;
  std::vector<std::string> tags;
};

// Where the host finds an argument of a REST function.
enum class ArgumentLocation : std::uint32_t { kAny = 0, kQuery = 1, kPath = 2, kHeader = 4, kBody = 5 };

struct ExportedArgument {
  std::string name;
  std::string description;
  ExportedTypeRef type;
  bool optional = false;
  ArgumentLocation location = ArgumentLocation::kAny;
};

struct ExportedFunction {
  std::string name;
  std::string nameSpace;
  std::string description;
  std::string help;
  std::vector<std::string> tags;
  std::vector<ExportedArgument> arguments;
  ExportedTypeRef returns;
  std::string pathTemplate;
  std::uint32_t method = 0;  // 1 DELETE, 2 GET, 3 HEAD, 4 OPTIONS, 5 PATCH, 6 POST, 7 PUT, 8 methodText
  std::optional<std::string> methodText;
};

struct ExportedApi {
  std::vector<ExportedFunction> functions;
  std::vector<ExportedType> types;
  std::vector<ExportedEvent> events;

  const ExportedType* FindType(const std::string& name) const;
};

ExportedApi ReadExportedApi(const BindingTableSummary* summary);

}  // namespace Vexa::Devhost
