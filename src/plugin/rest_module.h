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
//   BindingTableSummary table = rest.BuildBindingTable(&module);
//
// Each REST function becomes one 90-byte function entry (abi/binding_table.h):
// its export record, whose word at 8 holds the function's dispatch context,
// followed by its REST description (argument locations, path template, method
// code, flag byte, text lists, method text) and the dispatch entry the host
// calls (plugin/plugin_dispatch.h). The entries lie in one array and are
// linked through their first word.
//
// The records the table points to (types, events, their texts and arrays,
// the function entries, their contexts and descriptions) are owned here and
// live as long as the RestModule.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "vexa/abi/binding_table.h"
#include "vexa/plugin/plugin_dispatch.h"

namespace Vexa {

class AppModule;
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
  // table entries whose dispatch contexts carry `owner`, and returns the
  // summary of the three arrays. A second call builds a fresh table; the
  // records of the earlier one are released.
  BindingTableSummary BuildBindingTable(AppModule* owner = nullptr);

  // The dispatch contexts of the function entries, entry for entry.
  std::span<const PluginDispatchContext> DispatchContexts() const noexcept;

 private:
  struct FunctionTable;

  // Builds the entries; with an owner, its contexts become reachable by the
  // host's calls (plugin/module_lifetime.h) until they are released.
  void BuildFunctionEntries(const RegistryExport& exported, AppModule* owner);
  void ReleaseFunctionEntries() noexcept;

  std::unique_ptr<TypeRegistry> registry_;
  std::unique_ptr<RegistryExport> export_;
  std::unique_ptr<FunctionTable> functions_;
};

}  // namespace Vexa
