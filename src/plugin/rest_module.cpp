#include "plugin/rest_module.h"

#include "binding/registry_export.h"
#include "binding/type_registry.h"

namespace Vexa {

RestModule::RestModule() : registry_(std::make_unique<TypeRegistry>()) { registry_->Reset(); }

RestModule::~RestModule() = default;

BindingTableSummary RestModule::BuildBindingTable() {
  export_.reset();
  export_ = std::make_unique<RegistryExport>(*registry_);
  const ExportSummary& exported = export_->Summary();
  const FunctionEntries functions = BuildFunctionEntries(*export_);

  BindingTableSummary summary{};
  summary.functions = functions.first;
  summary.functionCount = functions.count;
  summary.types = exported.types;
  summary.typeCount = exported.typeCount;
  summary.events = exported.events;
  summary.eventCount = exported.eventCount;
  return summary;
}

RestModule::FunctionEntries RestModule::BuildFunctionEntries(const RegistryExport& /*exported*/) { return {}; }

}  // namespace Vexa
