// RestModule: a module's type registry and the binding table built from it.
//
// Every AppModule owns one. The registry is Reset when the RestModule is
// created, so it starts with the binding layer's built-in types and the event
// "OnCallback"; the handshake then registers the host's built-ins and the
// plug-in's API into it and builds the binding table once registration is
// done:
//
//   RestModule rest;                               // registry Reset
//   RegisterHostBuiltins(rest.registry());
//   ... the plug-in registers its types and routes ...
//   BindingTableSummary table = rest.BuildBindingTable();
//
// The records the table points to (types, events, their texts and arrays, and
// the function entries) are owned here and live as long as the RestModule.
#pragma once

#include <cstdint>
#include <memory>

#include "abi/binding_table.h"

namespace Vexa {

class RegistryExport;
class TypeRegistry;

class RestModule {
 public:
  RestModule();
  ~RestModule();
  RestModule(const RestModule&) = delete;
  RestModule& operator=(const RestModule&) = delete;

  TypeRegistry& registry() noexcept { return *registry_; }
  const TypeRegistry& registry() const noexcept { return *registry_; }

  // Exports the registry's types and events, and its functions as binding
  // table entries, and returns the summary of the three arrays. A second call
  // builds a fresh table; the records of the earlier one are released.
  BindingTableSummary BuildBindingTable();

 private:
  // The first function entry and the number of entries.
  struct FunctionEntries {
    const BindingFunctionEntry* first = nullptr;
    std::uint32_t count = 0;
  };

  // The functions of the table, one entry per exported function record: the
  // record followed by the function's REST description and dispatch entry.
  // Functions only become callable entries once the REST layer supplies those;
  // until then the table lists none, so the host never sees an entry it
  // cannot call.
  FunctionEntries BuildFunctionEntries(const RegistryExport& exported);

  std::unique_ptr<TypeRegistry> registry_;
  std::unique_ptr<RegistryExport> export_;
};

}  // namespace Vexa
