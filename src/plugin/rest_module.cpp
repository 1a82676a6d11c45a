/*
 * Turns the registry's exported functions into the linked function entries the host's binding
 * table points to, each paired with a dispatch context that carries the registry, the function's
 * REST binding and the owner. BuildBindingTable releases any earlier table, exports the registry
 * afresh, builds the entries and returns pointers and counts for functions, types and events. The
 * FunctionTable owns every array the entries point into. Contexts are registered with LiveModules
 * only when an owner is given, and are removed again before their table is destroyed.
 */
#include "vexa/plugin/rest_module.h"

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "vexa/binding/types/registry_export.h"
#include "vexa/binding/types/type_registry.h"
#include "vexa/plugin/module_lifetime.h"
#include "vexa/rest/http_method.h"
#include "vexa/rest/rest_binding.h"

namespace Vexa {
namespace {

// Location codes 1 to 5 reach the host unchanged, any other as 0.
std::uint32_t LocationCode(std::int32_t location) noexcept {
  // For example, 3 stays 3, while 0, 6 or -1 all become 0.
  return location >= 1 && location <= 5 ? static_cast<std::uint32_t>(location) : 0;
}

}  // namespace

// Everything the function entries point to. Containers that move what they
// hold are filled completely before anything points into them.
struct RestModule::FunctionTable {
  std::vector<BindingFunctionEntry> entries;
  std::vector<PluginDispatchContext> contexts;
  // Deques, because emplace_back leaves references to earlier elements valid, so an inner vector
  // can be filled through the reference it returns.
  std::deque<std::vector<BindingArgumentLocation>> locations;
  std::deque<std::vector<BindingTextList>> textLists;
  std::deque<std::vector<const char*>> texts;
};

// Reset gives the fresh registry its built-in types before anything registers into it.
RestModule::RestModule() : registry_(std::make_unique<TypeRegistry>()) { registry_->Reset(); }

RestModule::~RestModule() { ReleaseFunctionEntries(); }

// Safe to call repeatedly; it does nothing once the table is gone.
void RestModule::ReleaseFunctionEntries() noexcept {
  if (functions_ == nullptr) return;
  // The host can no longer reach the module through these contexts.
  for (const PluginDispatchContext& context : functions_->contexts)
    if (context.module != nullptr) LiveModules::RemoveDispatchContext(&context);
  // The contexts are removed before the table that holds them is freed.
  functions_.reset();
}

BindingTableSummary RestModule::BuildBindingTable(AppModule* owner) {
  // The old entries and their registered contexts go first, then the old export, and only then is
  // a new export made.
  ReleaseFunctionEntries();
  export_.reset();
  export_ = std::make_unique<RegistryExport>(*registry_);
  BuildFunctionEntries(*export_, owner);

  const ExportSummary& exported = export_->Summary();
  BindingTableSummary summary{};
  summary.functions = functions_->entries.empty() ? nullptr : functions_->entries.data();
  summary.functionCount = static_cast<std::uint32_t>(functions_->entries.size());
  summary.types = exported.types;
  summary.typeCount = exported.typeCount;
  summary.events = exported.events;
  summary.eventCount = exported.eventCount;
  return summary;
}

std::span<const PluginDispatchContext> RestModule::DispatchContexts() const noexcept {
  if (functions_ == nullptr) return {};
  return functions_->contexts;
}

void RestModule::BuildFunctionEntries(const RegistryExport& exported, AppModule* owner) {
  auto table = std::make_unique<FunctionTable>();
  const std::span<const ExportFunctionRecord> records = exported.Functions();
  const std::span<const FunctionDescriptor* const> descriptors = exported.FunctionDescriptors();
  const std::size_t count = records.size();
  table->entries.resize(count);
  table->contexts.resize(count);

  for (std::size_t i = 0; i < count; ++i) {
    BindingFunctionEntry& entry = table->entries[i];
    // Zeroing leaves locations, text lists, counts, method and flags at 0 for an entry without a
    // binding.
    std::memset(&entry, 0, sizeof entry);
    std::memcpy(&entry.function, &records[i], sizeof(ExportFunctionRecord));

    // A record with no matching descriptor gets no binding and so a bare entry.
    const FunctionDescriptor* function = i < descriptors.size() ? descriptors[i] : nullptr;
    RestBinding* binding = function != nullptr ? FindRestBinding(*registry_, *function) : nullptr;
    PluginDispatchContext& context = table->contexts[i];
    context.registry = registry_.get();
    context.binding = binding;
    context.module = owner;

    // The entries vector was sized up front and is never resized, so these links stay valid.
    entry.function.next = i + 1 < count ? &table->entries[i + 1] : nullptr;
    entry.function.reserved = 0;
    entry.function.context = &context;
    entry.dispatch = &PluginDispatchEntry;
    if (binding == nullptr) {
      entry.pathTemplate = "";
      entry.methodText = "";
      continue;
    }

    const std::size_t argumentCount = function->arguments.size();
    if (argumentCount != 0) {
      std::vector<BindingArgumentLocation>& locations = table->locations.emplace_back(argumentCount);
      for (std::size_t a = 0; a < argumentCount; ++a) {
        locations[a].next = a + 1 < argumentCount ? &locations[a + 1] : nullptr;
        // A binding with fewer locations than arguments gives the rest code 0.
        locations[a].location = LocationCode(a < binding->locations.size() ? binding->locations[a] : 0);
      }
      entry.locations = locations.data();
    }
    entry.pathTemplate = binding->path.c_str();
    entry.method = static_cast<std::uint32_t>(NormalizedMethodCode(binding->method));
    entry.flags = binding->flags;
    if (!binding->textLists.empty()) {
      const std::size_t listCount = binding->textLists.size();
      std::vector<BindingTextList>& lists = table->textLists.emplace_back(listCount);
      for (std::size_t l = 0; l < listCount; ++l) {
        // The pointer list is complete before its data pointer is taken, so later pushes cannot
        // move it.
        std::vector<const char*>& texts = table->texts.emplace_back();
        for (const std::string& text : binding->textLists[l]) texts.push_back(text.c_str());
        lists[l].next = l + 1 < listCount ? &lists[l + 1] : nullptr;
        lists[l].texts = texts.empty() ? nullptr : texts.data();
        lists[l].count = static_cast<std::uint32_t>(texts.size());
      }
      entry.textLists = lists.data();
      entry.textListCount = static_cast<std::uint32_t>(listCount);
    }
    entry.methodText = binding->methodText.c_str();
  }
  functions_ = std::move(table);
  // Registration waits until the whole table is built and owned here.
  if (owner != nullptr)
    for (const PluginDispatchContext& context : functions_->contexts) LiveModules::AddDispatchContext(&context, *owner);
}

}  // namespace Vexa
