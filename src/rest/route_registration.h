// Registering a handler as a REST function of a type registry.
//
//   RegisterRoute(registry, HttpMethod::Post, "/qel-account-verification/v1/verify",
//                 [this](Api::VerifyRequest request) { return Verify(std::move(request)); },
//                 categoryPath)
//       .BodyArgument("VerifyRequest");
//   // registers "PostQelAccountVerificationV1Verify", path and method set,
//   // its one argument read from the request body
//
// A handler may have any parameters the native conversion supports; each is
// converted from the argument value bound for it. Its answer is a
// RemotingTypedResult<T>. Arguments are named in parameter order through the
// returned builder. Registering a name a second time changes nothing: the
// builder's operations and the path and method are left as the first
// registration made them.
//
// A template the route builder refuses (CheckRouteTemplate) is a fault in
// the plug-in itself: registering it raises kUnbuildableRouteFatal with a
// report that names the route and the reason, at load rather than at the
// first call that would have missed it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "vexa/binding/types/type_builders.h"
#include "vexa/binding/types/type_native.h"
#include "vexa/binding/types/type_registry.h"
#include "vexa/rest/http_method.h"
#include "vexa/rest/remoting_result.h"
#include "vexa/rest/rest_binding.h"
#include "vexa/rest/rest_invoker.h"
#include "vexa/rest/route.h"

namespace Vexa {

// The fatal code of a route whose path template cannot be built.
inline constexpr const char* kUnbuildableRouteFatal = "VIZ-2B0C7E11";

class RouteBuilder {
 public:
  RouteBuilder(FunctionBuilder function, RestBinding* binding) noexcept : function_(function), binding_(binding) {}

  // Set when the function was registered before; the operations then do nothing.
  bool Exists() const noexcept { return function_.Exists(); }
  const FunctionDescriptor* Descriptor() const noexcept { return function_.Descriptor(); }
  RestBinding* Binding() const noexcept { return binding_; }

  // Names the next parameter. A location other than Any restricts where the
  // argument may be bound from.
  RouteBuilder& Argument(std::string_view name, std::string_view description = {},
                         ArgumentLocation location = ArgumentLocation::Any, bool optional = false);
  // Names the next parameter and reads it from the request body.
  RouteBuilder& BodyArgument(std::string_view name, std::string_view description = {});

  RouteBuilder& AddTags(const std::vector<std::string>& tags);
  RouteBuilder& SetDescription(std::string_view description);

 private:
  FunctionBuilder function_;
  RestBinding* binding_;
  std::uint32_t argumentIndex_ = 0;
};

namespace RouteDetail {

template <class F>
struct Signature : Signature<decltype(&F::operator())> {};
template <class R, class... A>
struct Signature<R (*)(A...)> {
  using Result = R;
  using Arguments = std::tuple<A...>;
};
template <class R, class... A>
struct Signature<R(A...)> : Signature<R (*)(A...)> {};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...) const> : Signature<R (*)(A...)> {};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...)> : Signature<R (*)(A...)> {};

template <class T>
struct IsRemotingResult : std::false_type {};
template <class T>
struct IsRemotingResult<RemotingTypedResult<T>> : std::true_type {};

template <class Handler, class R, class Tuple>
struct InvokerFor;
template <class Handler, class R, class... A>
struct InvokerFor<Handler, R, std::tuple<A...>> {
  using Type = RestFunctionInvoker<Handler, R, A...>;

  static void DescribeArguments(FunctionDescriptor& function, const TypeRegistry& registry) {
    std::size_t index = 0;
    ((function.arguments[index++].type = NativeTypeInfo<std::remove_cvref_t<A>>(registry)), ...);
  }
};

// The function of that name, or a new one with `argumentCount` arguments.
FunctionBuilder FindOrCreateFunction(TypeRegistry& registry, const std::string& name, std::uint32_t argumentCount);

// Path and method of a new route; a template CheckRouteTemplate refuses
// raises kUnbuildableRouteFatal naming the route.
void SetUpRoute(RestBinding& binding, std::int32_t method, std::string_view pathTemplate);

}  // namespace RouteDetail

// Registers `handler` as the function named MakeIdentifier(method text,
// template) with the binding's path and method; `tags` are added to a new
// function.
template <class Handler>
RouteBuilder RegisterRoute(TypeRegistry& registry, HttpMethod method, std::string_view pathTemplate, Handler handler,
                           const std::vector<std::string>& tags = {}) {
  using Stored = std::decay_t<Handler>;
  using Sig = RouteDetail::Signature<Stored>;
  using Result = typename Sig::Result;
  using Invoker = RouteDetail::InvokerFor<Stored, Result, typename Sig::Arguments>;
  static_assert(RouteDetail::IsRemotingResult<Result>::value, "a route handler answers a RemotingTypedResult<T>");
  using Answer = typename InvokerDetail::ResultValue<Result>::Type;

  const std::string name = MakeIdentifier(MethodText(method), pathTemplate);
  FunctionBuilder function = RouteDetail::FindOrCreateFunction(
      registry, name, static_cast<std::uint32_t>(std::tuple_size_v<typename Sig::Arguments>));
  auto* descriptor = const_cast<FunctionDescriptor*>(function.Descriptor());
  if (FunctionDescriptor* fresh = function.Writable()) {
    Invoker::DescribeArguments(*fresh, registry);
    function.SetReturns(NativeTypeInfo<Answer>(registry));
  }
  auto [binding, created] = RestBindingFor(registry, *descriptor, [&] {
    return std::unique_ptr<RestInvoker>(new typename Invoker::Type(std::move(handler), descriptor));
  });
  (void)created;
  if (!function.Exists()) RouteDetail::SetUpRoute(*binding, static_cast<std::int32_t>(method), pathTemplate);
  RouteBuilder builder(function, binding);
  builder.AddTags(tags);
  return builder;
}

}  // namespace Vexa
