/*
 * Builds a Failure that owns its message, either taken as given or expanded from a named template.
 * The template form also fills parameters_.
 */
#include "vexa/binding/value/failure.h"

#include <utility>

#include "vexa/util/format.h"

namespace Vexa {

Failure::Failure(std::string message, std::int32_t code) noexcept
    : code_(code), owned_(std::move(message)), ownsMessage_(true) {}

Failure::Failure(std::string_view format, const std::vector<NamedValue>& values, std::int32_t code)
    : code_(code), ownsMessage_(true) {
  owned_ = FormatNamedMessage(format, values, parameters_);
}

}  // namespace Vexa
