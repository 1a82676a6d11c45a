// The plug-in's REST functions, under /greeting/v1/:
//
//   GET  hello/{name}   GetGreetingV1HelloByName
//   POST welcome        PostGreetingV1Welcome     (its argument is the body)
//
// A failed operation answers with the failure's message and its code as the
// HTTP status; the greeting then goes unsent.
#pragma once

namespace Greeting {

class GreetingPlugin;

// Registers the two routes in the plug-in's registry.
void RegisterRoutes(GreetingPlugin& plugin);

}  // namespace Greeting
