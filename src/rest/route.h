// Routes: the path template of a REST function, its translation into a
// regular expression, matching a request path and choosing among routes.
//
//   std::vector<RouteParameter> parameters;
//   TemplateToPattern("/items/{id}/files/{+path}", parameters);
//       // "/items/([^/]*)/files/(.*)", parameters (Segment id), (Tail path)
//   MakeIdentifier("GET", "/items/{id}");   // "GetItemsById"
//   UrlDecode("a%2Fb+c");                   // "a/b c"
//
// A template without "{" is a literal route: it matches only the identical
// path, byte for byte. A templated route matches when the whole path matches
// its pattern (ECMAScript grammar); each capture is URL-decoded into the
// parameter of its name. The path is matched exactly as delivered, so a query
// string is part of what a route has to match.
//
// Template corner cases: "{+name}" is a Tail parameter (slashes included),
// "{#name}" a Fragment ("#" and the rest); a "{" inside braces restarts the
// parameter's kind and keeps the name so far; a template that ends inside
// braces drops the unfinished parameter; a "}" outside braces is an ordinary
// character of the path.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vexa/binding/types/type_descriptors.h"
#include "vexa/rest/rest_binding.h"

namespace Vexa {

struct RouteParameter {
  enum Kind : std::int32_t {
    Segment = 1,   // within one path segment
    Tail = 2,      // the rest of the path, slashes included
    Fragment = 3,  // a "#" and the rest
  };
  std::int32_t kind = Segment;
  std::string name;

  friend bool operator==(const RouteParameter&, const RouteParameter&) = default;
};

using RouteParameters = std::unordered_map<std::string, std::string>;

namespace RouteDetail {

// A parsed template: the regular-expression source (TemplateToPattern's
// answer), the parameters and the pieces the matcher walks (a head text, then
// per parameter its capture and the literal text after it).
struct RoutePattern {
  struct Capture {
    std::int32_t kind = RouteParameter::Segment;
    std::string after;  // literal text up to the next capture or the end
  };
  std::string source;
  std::vector<RouteParameter> parameters;
  std::string head;
  std::vector<Capture> captures;
};

// Parses `pathTemplate`; never throws.
std::shared_ptr<const RoutePattern> BuildPattern(std::string_view pathTemplate);

}  // namespace RouteDetail

struct Route {
  const FunctionDescriptor* function = nullptr;
  const RestBinding* binding = nullptr;
  std::string literalPath;                                   // set for a route without "{"
  std::shared_ptr<const RouteDetail::RoutePattern> pattern;  // set for a templated route

  // The template's parameters in order (empty for a literal route).
  std::span<const RouteParameter> Parameters() const noexcept;
};

// The request side of a match, and the selection once made.
struct RouteMatch {
  std::int32_t method = 0;
  std::string methodText;  // set only for method 8
  std::string path;
  const FunctionDescriptor* function = nullptr;
  const RestBinding* binding = nullptr;
  RouteParameters parameters;
};

// The name a route's function is registered under: the method text as a word
// ("GET" gives "Get") and the template in identifier form, "{" read as "By".
// With an empty method text, just the identifier form of the template.
std::string MakeIdentifier(std::string_view methodText, std::string_view pathTemplate);

// The regular-expression source of `pathTemplate`; its parameters are
// appended to `parameters`.
std::string TemplateToPattern(std::string_view pathTemplate, std::vector<RouteParameter>& parameters);

// Why a route cannot be built from `pathTemplate`, or an empty text when it
// can. The matcher reads any text (see the corner cases above), but a route
// is registered once, at load, by code its author controls, so a template
// the author cannot have meant is refused there: one that is empty or does
// not start with "/", holds a space or control character, leaves a parameter
// unclosed, opens one inside another, has a parameter without a name, or
// names one parameter twice.
std::string CheckRouteTemplate(std::string_view pathTemplate);

// The route of `binding`: its template is the binding's path, or the
// function's name when the path is empty.
Route MakeRoute(const RestBinding& binding);

// Whether `path` matches `route`; the decoded parameter values are stored in
// `parameters` (replacing entries of the same name).
bool MatchRoute(const Route& route, std::string_view path, RouteParameters& parameters);

// Whether the request side of `match` (method and path) is taken by the
// route of `binding`, read from the binding itself as MakeRoute would build
// it. On success the match holds the binding, its function and the decoded
// parameters.
bool MatchBinding(RouteMatch& match, const RestBinding& binding);

// Picks the route for `match` among `routes`: the method must fit, and among
// matching routes the one with the shortest decoded parameters wins (the
// earlier on a tie); a match without parameters ends the search.
bool SelectRoute(RouteMatch& match, std::span<const Route> routes);

// "%" and two hexadecimal digits give that byte; "+" a space. A "%" with
// fewer than two characters after it is dropped; a "%" whose next two
// characters are not both hexadecimal digits is kept as an ordinary "%"
// ("%zz" stays "%zz", "%%41" gives "%A").
std::string UrlDecode(std::string_view text);

}  // namespace Vexa
