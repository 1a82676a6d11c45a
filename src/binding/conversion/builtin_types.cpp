/*
 * Registers the binding layer's built-in types in a TypeRegistry: the help types that describe
 * functions, types and events, and the async and event types. Each is tagged "$builtin", and most
 * also carry "help" or "async". RegisterBuiltinTypes adds the help types, then the async types,
 * then the callback event, which looks up a type registered in the step before.
 * TypeRegistry::Reset clears the registry, runs that sequence again and only then marks the
 * built-ins as registered.
 */
#include "vexa/binding/conversion/builtin_types.h"

#include "vexa/binding/conversion/converters.h"
#include "vexa/binding/types/type_registry.h"

namespace Vexa {
namespace {

// The help types describe the API in terms of one another, each registered after the types its
// fields name. Their fields carry no descriptions.
void RegisterHelpTypes(TypeRegistry& registry) {
  // The enum numbers start at 1 here, not 0.
  registry.BeginType<BindingHelpFormat>("BindingHelpFormat")
      .AddTag("$builtin", "help")
      .SetDescription("Help format for binding functions and types.")
      .AddEnumValue("Full", 1, "Native help format")
      .AddEnumValue("Epytext", 2, "Python epytext format");

  using TypeId = BindingFullTypeIdentifier;
  // It is used below by the argument, function, field and event help for their "type" and
  // "returns" fields.
  registry.BeginType<TypeId>("BindingFullTypeIdentifier")
      .AddTag("$builtin", "help")
      .SetDescription("Describes the type of a value.")
      .AddField("type", &TypeId::type)
      .AddField("elementType", &TypeId::elementType);

  using Argument = BindingFullArgumentHelp;
  registry.BeginType<Argument>("BindingFullArgumentHelp")
      .AddTag("$builtin", "help")
      .SetDescription("Describes a function parameter.")
      .AddField("name", &Argument::name)
      .AddField("description", &Argument::description)
      .AddField("type", &Argument::type)
      .AddField("optional", &Argument::optional);

  using Function = BindingFullFunctionHelp;
  // "arguments" is a collection of the argument help type registered just above.
  registry.BeginType<Function>("BindingFullFunctionHelp")
      .AddTag("$builtin", "help")
      .SetDescription("Describes a function.")
      .AddField("name", &Function::name)
      .AddField("nameSpace", &Function::nameSpace)
      .AddField("arguments", &Function::arguments)
      .AddField("returns", &Function::returns)
      .AddField("description", &Function::description)
      .AddField("help", &Function::help)
      .AddField("threadSafe", &Function::threadSafe)
      .AddField("async", &Function::async)
      .AddField("tags", &Function::tags);

  using EnumValue = BindingFullEnumValueHelp;
  registry.BeginType<EnumValue>("BindingFullEnumValueHelp")
      .AddTag("$builtin", "help")
      .SetDescription("Describes an enumerator.")
      .AddField("name", &EnumValue::name)
      .AddField("description", &EnumValue::description)
      .AddField("value", &EnumValue::value);

  using Field = BindingFullFieldHelp;
  registry.BeginType<Field>("BindingFullFieldHelp")
      .AddTag("$builtin", "help")
      .SetDescription("Describes a member of a struct.")
      .AddField("name", &Field::name)
      .AddField("description", &Field::description)
      .AddField("offset", &Field::offset)
      .AddField("type", &Field::type)
      .AddField("optional", &Field::optional);

  using Type = BindingFullTypeHelp;
  // "fields" and "values" refer to the field and enumerator help types registered before it.
  registry.BeginType<Type>("BindingFullTypeHelp")
      .AddTag("$builtin", "help")
      .SetDescription("Describes a struct or enum type.")
      .AddField("name", &Type::name)
      .AddField("nameSpace", &Type::nameSpace)
      .AddField("size", &Type::size)
      .AddField("description", &Type::description)
      .AddField("tags", &Type::tags)
      .AddField("fields", &Type::fields)
      .AddField("values", &Type::values);

  using Event = BindingFullEventHelp;
  registry.BeginType<Event>("BindingFullEventHelp")
      .AddTag("$builtin", "help")
      .SetDescription("Describes an event.")
      .AddField("name", &Event::name)
      .AddField("nameSpace", &Event::nameSpace)
      .AddField("type", &Event::type)
      .AddField("description", &Event::description)
      .AddField("tags", &Event::tags);

  using Api = BindingFullApiHelp;
  // This is the top of the help tree; it is registered last, after the function, type and event
  // help it lists.
  registry.BeginType<Api>("BindingFullApiHelp")
      .AddTag("$builtin", "help")
      .SetDescription("Describes the exposed native API.")
      .AddField("functions", &Api::functions)
      .AddField("types", &Api::types)
      .AddField("events", &Api::events);
}

// Unlike the help types, these fields carry a description as the third argument.
void RegisterAsyncTypes(TypeRegistry& registry) {
  // The values run from 0 to 5, with 0 marking an invalid state rather than a real one.
  registry.BeginType<BindingAsyncState>("BindingAsyncState")
      .AddTag("$builtin", "async")
      .SetDescription("Possible states of an asynchronous operation.")
      .AddEnumValue("None", 0, "Invalid state")
      .AddEnumValue("Running", 1, "The operation is in flight")
      .AddEnumValue("Cancelling", 2, "A request to cancel the operation has been made")
      .AddEnumValue("Cancelled", 3, "The operation was cancelled")
      .AddEnumValue("Succeeded", 4, "The operation completed successfully")
      .AddEnumValue("Failed", 5, "The operation encountered an error");

  // It is tagged "$builtin" only, with no "async" tag, as is the callback event below.
  registry.BeginType<BindingGenericEvent>("BindingGenericEvent")
      .AddTag("$builtin")
      .SetDescription("Represents generic data for an event.")
      .AddField("data", &BindingGenericEvent::data, "Event data");

  // This is the payload of the callback event registered in RegisterBuiltinTypes, which looks it
  // up by this exact name.
  registry.BeginType<BindingCallbackEvent>("BindingCallbackEvent")
      .AddTag("$builtin")
      .SetDescription("Represents the parameters of a call to a provided callback.")
      .AddField("id", &BindingCallbackEvent::id, "ID of the callback being invoked")
      .AddField("parameters", &BindingCallbackEvent::parameters, "Callback parameters");

  // The async events pair an asyncToken with their data, error or nothing, so a listener can tell
  // which operation they belong to.
  registry.BeginType<BindingGenericAsyncEvent>("BindingGenericAsyncEvent")
      .AddTag("$builtin", "async")
      .SetDescription("Represents generic data for an asynchronous event.")
      .AddField("asyncToken", &BindingGenericAsyncEvent::asyncToken, "Asynchronous operation token")
      .AddField("data", &BindingGenericAsyncEvent::data, "Event data");

  registry.BeginType<BindingAsyncFailureEvent>("BindingAsyncFailureEvent")
      .AddTag("$builtin", "async")
      .SetDescription("Represents a failed asynchronous operation.")
      .AddField("asyncToken", &BindingAsyncFailureEvent::asyncToken, "Asynchronous operation token")
      .AddField("error", &BindingAsyncFailureEvent::error, "Error message");

  registry.BeginType<BindingAsyncCancelEvent>("BindingAsyncCancelEvent")
      .AddTag("$builtin", "async")
      .SetDescription("Represents a cancelled asynchronous operation.")
      .AddField("asyncToken", &BindingAsyncCancelEvent::asyncToken, "Asynchronous operation token");
}

}  // namespace

void RegisterBuiltinTypes(TypeRegistry& registry) {
  RegisterHelpTypes(registry);
  RegisterAsyncTypes(registry);
  // The lookup is by name, so it works only because RegisterAsyncTypes has already run; swapping
  // the two calls above would break it.
  registry.RegisterEvent(kCallbackEventName, registry.FindType("BindingCallbackEvent"))
      .SetDescription("Fired when a callback is invoked.")
      .AddTag("$builtin");
}

// The registry's own part (binding/types) cannot describe the built-in types'
// fields without the converters, so its Reset lives here.
void TypeRegistry::Reset() {
  // Clearing first means the built-ins go into an empty registry, and earlier registrations are
  // gone.
  Clear();
  RegisterBuiltinTypes(*this);
  // The flag is set under mutex_ only after every built-in type and the callback event are in.
  std::lock_guard lock(mutex_);
  builtinsRegistered_ = true;
}

}  // namespace Vexa
