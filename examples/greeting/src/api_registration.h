// Registration of the greeting API types with the plug-in's type registry.
#pragma once

#include <string>
#include <vector>

namespace Vexa {
class TypeRegistry;
}

namespace Greeting {

// Registers LoginSession, WelcomeRequest, Greeting, PhraseRequest and
// PhraseReply, each named `typeNamePrefix` followed by its own name and tagged
// with `categoryPath`. Every field is required: a value without one does not
// convert.
void RegisterApiTypes(Vexa::TypeRegistry& registry, const std::string& typeNamePrefix,
                      const std::vector<std::string>& categoryPath);

}  // namespace Greeting
