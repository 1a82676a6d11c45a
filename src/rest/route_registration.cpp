/*
 * Implements the registration helpers behind RegisterRoute: it finds or creates a function by
 * name, checks and applies a route's template and method, and names arguments through
 * RouteBuilder. RegisterRoute calls SetUpRoute only for a new function, and RouteBuilder's
 * argument index advances across calls.
 */
#include "vexa/rest/route_registration.h"

#include "vexa/log/fatal.h"
#include "vexa/util/format.h"

namespace Vexa {

namespace RouteDetail {

FunctionBuilder FindOrCreateFunction(TypeRegistry& registry, const std::string& name, std::uint32_t argumentCount) {
  // A function registered before comes back as an existing builder, which the header's operations
  // then leave untouched.
  if (FunctionDescriptor* existing = registry.FindFunction(name)) return FunctionBuilder(existing, true);
  return registry.CreateFunction(name, argumentCount);
}

void SetUpRoute(RestBinding& binding, std::int32_t method, std::string_view pathTemplate) {
  // The template is checked before path and method are written to the binding.
  const std::string refusal = CheckRouteTemplate(pathTemplate);
  if (!refusal.empty()) {
    const std::string name = binding.function != nullptr ? binding.function->name : std::string();
    RaiseFatal(kUnbuildableRouteFatal, FormatMessage("The route \"%1\" of %2 cannot be built: %3",
                                                      std::string(pathTemplate), name, refusal));
  }
  SetFunctionPath(binding, pathTemplate);
  binding.method = method;
  binding.methodText.clear();
}

}  // namespace RouteDetail

RouteBuilder& RouteBuilder::Argument(std::string_view name, std::string_view description, ArgumentLocation location,
                                     bool optional) {
  FunctionDescriptor* function = function_.Writable();
  if (function == nullptr) return *this;
  // The index advances even when the call returns early, so each call names the next parameter;
  // calls past the argument count do nothing.
  const std::uint32_t index = argumentIndex_++;
  if (index >= function->arguments.size()) return *this;
  if (location != ArgumentLocation::Any && binding_ != nullptr) {
    // For example, index 2 on an empty list grows it to three entries, the first two 0.
    if (binding_->locations.size() <= index) binding_->locations.resize(index + 1, 0);
    binding_->locations[index] = static_cast<std::int32_t>(location);
  }
  // The type set at registration is kept; only name, description and optionality change.
  const TypeInfo type = function->arguments[index].type;
  function_.SetArgument(index, name, description, type, optional);
  return *this;
}

RouteBuilder& RouteBuilder::BodyArgument(std::string_view name, std::string_view description) {
  return Argument(name, description, ArgumentLocation::Body);
}

RouteBuilder& RouteBuilder::AddTags(const std::vector<std::string>& tags) {
  function_.AddTags(tags);
  return *this;
}

RouteBuilder& RouteBuilder::SetDescription(std::string_view description) {
  function_.SetDescription(description);
  return *this;
}

}  // namespace Vexa
