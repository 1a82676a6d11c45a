// Binding a request's arguments to a function's argument values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexa/abi/rest_records.h"
#include "vexa/binding/types/type_descriptors.h"
#include "vexa/binding/value/property.h"
#include "vexa/rest/call_state.h"
#include "vexa/rest/rest_binding.h"
#include "vexa/rest/route.h"

namespace Vexa::DispatchDetail {

// Query pieces in the order first seen; a later piece of the same name
// replaces the value.
using QueryValues = std::vector<std::pair<std::string, std::string>>;

// The query of a path: the text after the first "?", split at "&" and at each
// piece's first "=", both halves URL-decoded.
QueryValues SplitQuery(std::string_view path);

class ArgumentBinder {
 public:
  ArgumentBinder(const FunctionDescriptor& function, const RestBinding& binding, CallState& call,
                 std::vector<BindingProperty>& values) noexcept
      : function_(function), binding_(binding), call_(call), values_(values) {}

  // Steps 2 to 5 of a call: headers, query, named values, direct
  // arguments; each skipped once the call has failed.
  void BindRequest(const RestRequestRecord& request, const RouteMatch& match);
  // The body, run even after a failure (its failure replaces the earlier).
  void BindBody(const RestRequestRecord& request);

  // One named value from `location`.
  void BindNamedValue(std::string_view name, std::string_view text, ArgumentLocation location);

 private:
  int FindArgument(std::string_view name) const noexcept;
  void BindAlongPath(BindingProperty& target, std::string_view path, std::string_view text);
  void DecodeText(BindingProperty& target, std::string_view argumentName, std::string_view text, bool structured);
  void BindDirectArguments(const RestRequestRecord& request, std::size_t pathParameters);

  const FunctionDescriptor& function_;
  const RestBinding& binding_;
  CallState& call_;
  std::vector<BindingProperty>& values_;
};

}  // namespace Vexa::DispatchDetail
