// RestBinding: the REST options of one registered function (its invoker, path
// template, method and argument locations), kept by the type registry beside
// the function's descriptor.
//
//   RestBinding& binding = RestBindingFor(registry, *function, makeInvoker).first;
//   SetFunctionPath(binding, "/items/{id}/");    // stored as "/items/{id}"
//   FindRestBinding(registry, *function);        // the same record
//
// Bindings are looked up and created under the registry's mutex; they are
// filled at registration, by one thread, and only read once requests arrive.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexa/binding/types/type_descriptors.h"
#include "vexa/binding/types/type_registry.h"
#include "vexa/rest/rest_invoker.h"

namespace Vexa {

// Where an argument may be bound from.
enum class ArgumentLocation : std::int32_t {
  Any = 0,
  Query = 1,
  Path = 2,
  Header = 4,
  Body = 5,
};

namespace RouteDetail {
struct RoutePattern;
}  // namespace RouteDetail

struct RestBinding final : FunctionOption {
  FunctionDescriptor* function = nullptr;
  std::unique_ptr<RestInvoker> invoker;
  std::string path;  // the path template; empty when the function has none
  std::int32_t method = 0;
  std::string methodText;  // used with method 8 only
  // Passed on to the host's export as the registration stored them.
  std::uint8_t flags = 0;
  std::vector<std::vector<std::string>> textLists;
  // One code per argument of the function, in argument order (ArgumentLocation).
  std::vector<std::int32_t> locations;
  // The compiled form of `path` when it is a template; built when the path
  // is set and shared by every route made from this binding.
  std::shared_ptr<const RouteDetail::RoutePattern> pattern;

  ArgumentLocation LocationOf(std::size_t argument) const noexcept {
    return argument < locations.size() ? static_cast<ArgumentLocation>(locations[argument]) : ArgumentLocation::Any;
  }
};

// The binding of `function`, or null.
RestBinding* FindRestBinding(const TypeRegistry& registry, const FunctionDescriptor& function);

// The binding of `function`, created with the invoker from makeInvoker() when
// absent (locations sized to the argument count, all Any); the flag says
// whether it was created now.
template <class MakeInvoker>
std::pair<RestBinding*, bool> RestBindingFor(TypeRegistry& registry, FunctionDescriptor& function,
                                             MakeInvoker&& makeInvoker) {
  return registry.FunctionOptionFor<RestBinding>(function, [&] {
    auto binding = std::make_unique<RestBinding>();
    binding->function = &function;
    binding->invoker = makeInvoker();
    binding->locations.assign(function.arguments.size(), 0);
    return binding;
  });
}

// Stores `path` as the binding's template, without one final "/" when it is
// longer than one character, and prepares its pattern.
void SetFunctionPath(RestBinding& binding, std::string_view path);

}  // namespace Vexa
