#include "vexa/rest/rest_binding.h"

#include "vexa/rest/route.h"

namespace Vexa {

RestBinding* FindRestBinding(const TypeRegistry& registry, const FunctionDescriptor& function) {
  return static_cast<RestBinding*>(registry.FindFunctionOption(function, StaticType::Id<RestBinding>()));
}

void SetFunctionPath(RestBinding& binding, std::string_view path) {
  if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  binding.path = path;
  // Built once here, at registration, so that requests on several host
  // threads only ever read it.
  binding.pattern = binding.path.find('{') != std::string::npos ? RouteDetail::BuildPattern(binding.path) : nullptr;
}

}  // namespace Vexa
