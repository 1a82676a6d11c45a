/*
 * Tests the REST routing helpers from method codes and texts, through identifiers made from a
 * method and path, template-to-regex translation, template checks, trailing-slash trimming and URL
 * decoding, to matching built routes and choosing among several. Most tests are tables of cases,
 * each wrapped in SCOPED_TRACE so a failure names its row. The hand-written matcher is held to
 * std::regex twice: once on chosen cases and once exhaustively over every short path. A separate
 * test requires MatchBinding, which reads a binding directly, to take exactly the requests
 * SelectRoute takes through MakeRoute.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "vexa/rest/http_method.h"
#include "vexa/rest/rest_binding.h"
#include "vexa/rest/route.h"

namespace Vexa {
namespace {

// Codes 1 to 7 each have a fixed text, while 0, 8 and anything outside 0..8 give an empty one.
// NormalizedMethodCode keeps 8 but turns out-of-range codes into 0, so 8 is a valid code with no
// text of its own; later tests pair it with a methodText.
TEST(HttpMethodTest, TextsOfEveryCode) {
  const char* const expected[] = {"", "DELETE", "GET", "HEAD", "OPTIONS", "PATCH", "POST", "PUT", ""};
  for (int code = 0; code <= 8; ++code) EXPECT_STREQ(MethodText(code), expected[code]) << code;
  EXPECT_STREQ(MethodText(-1), "");
  EXPECT_STREQ(MethodText(9), "");
  EXPECT_EQ(NormalizedMethodCode(8), 8);
  EXPECT_EQ(NormalizedMethodCode(9), 0);
  EXPECT_EQ(NormalizedMethodCode(-3), 0);
}

// The method text becomes the first word, and each run of characters that are not letters or
// digits splits the path into capitalized words. A "{name}" becomes "By" plus the name, and a
// leading "+" is dropped. For example, GET "/items/{id}" gives "Get" + "Items" + "ById". A stray
// "}" is skipped, and an empty path leaves just the method.
TEST(MakeIdentifierTest, RouteNames) {
  struct Case {
    const char* method;
    const char* path;
    const char* expected;
  };
  const Case cases[] = {
      {"GET", "/qel-account-verification/v1/is-verified", "GetQelAccountVerificationV1IsVerified"},
      {"POST", "/qel-account-verification/v1/send-token", "PostQelAccountVerificationV1SendToken"},
      {"GET", "/items/{id}", "GetItemsById"},
      {"GET", "/files/{+rest}", "GetFilesByRest"},
      {"DELETE", "/a_b.c!d", "DeleteABCD"},
      {"", "qel-account-verification", "QelAccountVerification"},
      {"", "/x/{a}{b}", "XByAByB"},
      {"", "/x/}y", "XY"},
      {"PUT", "", "Put"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(MakeIdentifier(c.method, c.path), c.expected);
  }
}

// "{name}" becomes ([^/]*), "{+name}" becomes (.*), and "{#name}" becomes #(.*). Regex
// metacharacters outside braces are escaped. A marker counts only right after "{", so "{a+#}" is a
// plain segment named "a+#". A "{" inside an open parameter is dropped while the "+" after it
// still marks a tail, which gives "abcd". An unclosed "{" drops the rest of the template.
TEST(TemplateToPatternTest, PatternsAndParameters) {
  using P = RouteParameter;
  struct Case {
    const char* templ;
    const char* pattern;
    std::vector<RouteParameter> parameters;
  };
  const Case cases[] = {
      {"/items/{id}/files/{+path}", "/items/([^/]*)/files/(.*)", {{P::Segment, "id"}, {P::Tail, "path"}}},
      {"/x/{a}.{b}", "/x/([^/]*)\\.([^/]*)", {{P::Segment, "a"}, {P::Segment, "b"}}},
      {"/p{#frag}", "/p#(.*)", {{P::Fragment, "frag"}}},
      {"/^$.*+?()[]|\\", "/\\^\\$\\.\\*\\+\\?\\(\\)\\[\\]\\|\\\\", {}},
      {"/{a+#}", "/([^/]*)", {{P::Segment, "a+#"}}},
      {"/{ab{+cd}", "/(.*)", {{P::Tail, "abcd"}}},
      {"/a/{open", "/a/", {}},
      {"/a}b", "/a\\}b", {}},
      {"/{}", "/([^/]*)", {{P::Segment, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.templ);
    // The vector starts with one entry so the test can show that TemplateToPattern appends to it
    // and never clears it.
    std::vector<RouteParameter> parameters{{P::Segment, "kept"}};
    EXPECT_EQ(TemplateToPattern(c.templ, parameters), c.pattern);
    ASSERT_EQ(parameters.size(), c.parameters.size() + 1);
    EXPECT_EQ(parameters.front().name, "kept");
    // The expected parameters are offset by one because of the pre-seeded "kept" entry.
    for (std::size_t i = 0; i < c.parameters.size(); ++i) EXPECT_EQ(parameters[i + 1], c.parameters[i]);
    // Every pattern we produce is one the engine accepts.
    EXPECT_NO_THROW(std::regex(c.pattern, std::regex::ECMAScript));
  }
}

// The templates a route is registered with: what the matcher would read in
// some way, but no author can have meant, is refused with the reason.
TEST(CheckRouteTemplateTest, RefusesWhatNoAuthorMeant) {
  struct Case {
    std::string templ;
    std::string refusal;  // empty: the route can be built
  };
  // Offsets count bytes from 0. In "/a/{x{y}" the outer "{" is at 3 and the nested one at 5. Bytes
  // above 0x7F pass, so UTF-8 text is allowed. The NUL case is built with an explicit length
  // because a C string would end before it. Duplicates are compared exactly, so "id" and "Id" may
  // coexist, while "{+id}" still repeats "id".
  const Case cases[] = {
      {"/items", ""},
      {"/items/{id}/files/{+path}", ""},
      {"/page{#section}", ""},
      {"/a}b", ""},
      {"/caf\xC3\xA9/{id}", ""},
      {"/a/{id}/b/{Id}", ""},
      {"", "the path is empty"},
      {"items/{id}", "the path does not start with \"/\""},
      {"/a b", "the path holds a space or control character at offset 2"},
      {"/a/\x7F", "the path holds a space or control character at offset 3"},
      {std::string("/a\0b", 4), "the path holds a space or control character at offset 2"},
      {"/a/{id", "the parameter opened at offset 3 is not closed"},
      {"/a/{x{y}", "a \"{\" at offset 5 opens a parameter inside the one opened at offset 3"},
      {"/a/{}", "the parameter at offset 3 has no name"},
      {"/a/{+}", "the parameter at offset 3 has no name"},
      {"/a/{#}", "the parameter at offset 3 has no name"},
      {"/a/{id}/b/{+id}", "the parameter \"id\" appears twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.templ);
    EXPECT_EQ(CheckRouteTemplate(c.templ), c.refusal);
  }
}

// Exactly one final slash is dropped, unless the path is "/" alone. "/a//" keeps one slash, and no
// leading slash is required.
TEST(SetFunctionPathTest, DropsOneFinalSlash) {
  const std::pair<const char*, const char*> cases[] = {{"/", "/"},   {"/a/", "/a"}, {"/a//", "/a/"},
                                                       {"/a", "/a"}, {"", ""},      {"a/", "a"}};
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    RestBinding binding;
    SetFunctionPath(binding, in);
    EXPECT_EQ(binding.path, out);
  }
}

// "%" followed by two hex digits becomes that byte, and "+" becomes a space. A "%" with fewer than
// two characters after it is dropped, so "50%" gives "50". A "%" followed by two characters that
// are not both hex is kept as is. In "%%41" the first "%" sees "%4", keeps itself, and then "%41"
// gives "A".
TEST(UrlDecodeTest, Escapes) {
  const std::pair<const char*, const char*> cases[] = {
      {"a%2Fb+c", "a/b c"}, {"50%", "50"},  {"%4", "4"},       {"%", ""},
      {"%41%62", "Ab"},     {"%zz", "%zz"},                     // not an escape: kept
      {"%4g1", "%4g1"},     {"%%41", "%A"}, {"100%+", "100 "},  // too short: "%" dropped, "+" still a space
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(UrlDecode(in), out);
  }
  // "%00" yields a real NUL byte, so the expected value needs an explicit length of 2.
  EXPECT_EQ(UrlDecode("%00x"), std::string("\0x", 2));
}

// The caller owns the binding and keeps it alive, since a selected route reports the binding's
// address.
Route TemplatedRoute(RestBinding& binding, const char* templ) {
  SetFunctionPath(binding, templ);
  return MakeRoute(binding);
}

TEST(MatchRouteTest, LiteralAndTemplated) {
  struct Case {
    const char* templ;
    const char* path;
    bool matches;
    RouteParameters parameters;
  };
  // Literal templates compare bytes exactly: no case folding, no trailing-slash tolerance and no
  // query stripping. A segment capture may be empty, stops only at "/" (so it swallows "?x=1"),
  // and is URL-decoded. A tail refuses a newline, as ECMAScript "." does. Captures are greedy left
  // to right, so "1.2.3" gives a="1.2" and b="3". A repeated name keeps the later capture.
  const Case cases[] = {
      {"/a/b", "/a/b", true, {}},
      {"/a/b", "/a/b/", false, {}},
      {"/a/b", "/A/b", false, {}},
      {"/a/b", "/a/b?x=1", false, {}},
      {"/items/{id}", "/items/", true, {{"id", ""}}},
      {"/items/{id}", "/items/1/2", false, {}},
      {"/items/{id}", "/items/a%2Fb+c", true, {{"id", "a/b c"}}},
      {"/items/{id}", "/items/7?x=1", true, {{"id", "7?x=1"}}},
      {"/files/{+path}", "/files/a/b/c", true, {{"path", "a/b/c"}}},
      {"/files/{+path}", "/files/a\nb", false, {}},
      {"/x/{a}.{b}", "/x/1.2", true, {{"a", "1"}, {"b", "2"}}},
      {"/x/{a}.{b}", "/x/1.2.3", true, {{"a", "1.2"}, {"b", "3"}}},
      {"/x/{a}{b}", "/x/abc", true, {{"a", "abc"}, {"b", ""}}},
      {"/{+a}/{+b}/z", "/1/2/3/z", true, {{"a", "1/2"}, {"b", "3"}}},
      {"/p{#f}", "/p#x/y", true, {{"f", "x/y"}}},
      {"/p{#f}", "/px", false, {}},
      {"/{a}/{a}", "/1/2", true, {{"a", "2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.templ) + " " + c.path);
    RestBinding binding;
    const Route route = TemplatedRoute(binding, c.templ);
    RouteParameters parameters;
    EXPECT_EQ(MatchRoute(route, c.path, parameters), c.matches);
    if (c.matches) {
      EXPECT_EQ(parameters, c.parameters);
    }
  }
}

// The matcher walks the template's pieces instead of running the engine; for
// every pattern it must agree with a full ECMAScript match, captures included.
TEST(MatchRouteTest, AgreesWithTheRegexEngine) {
  // Each template mixes segment, tail and fragment captures with literals, and the six-letter
  // alphabet holds every literal character they use.
  const char* const templates[] = {"/x/{a}.{b}", "/{+a}/{b}", "/{a}{+b}/c", "/{+a}.{+b}.{c}", "/f{#g}", "/{a}/x/{+b}"};
  const char* const alphabet = "/.xc#a";
  for (const char* templ : templates) {
    RestBinding binding;
    const Route route = TemplatedRoute(binding, templ);
    std::vector<RouteParameter> parameters;
    // The regex built from the same template is the reference, and its capture group i+1
    // corresponds to parameters[i].
    const std::regex engine(TemplateToPattern(templ, parameters), std::regex::ECMAScript);
    // Every path of up to six characters over a small alphabet.
    for (int length = 0; length <= 6; ++length) {
      // The digits vector is an odometer in base 6 that picks each character from the alphabet.
      // Across lengths 0 to 6 this visits 1+6+36+216+1296+7776+46656 = 55987 paths per template.
      std::string path(static_cast<std::size_t>(length), '/');
      std::vector<int> digits(static_cast<std::size_t>(length), 0);
      while (true) {
        for (int i = 0; i < length; ++i)
          path[static_cast<std::size_t>(i)] = alphabet[digits[static_cast<std::size_t>(i)]];
        std::smatch groups;
        const bool expected = std::regex_match(path, groups, engine);
        RouteParameters found;
        ASSERT_EQ(MatchRoute(route, path, found), expected) << templ << " " << path;
        if (expected) {
          // MatchRoute decodes its captures, so each engine group is decoded with UrlDecode before
          // the two are compared.
          for (std::size_t i = 0; i < parameters.size(); ++i)
            ASSERT_EQ(found[parameters[i].name], UrlDecode(groups[i + 1].str())) << templ << " " << path;
        }
        int i = 0;
        while (i < length && ++digits[static_cast<std::size_t>(i)] == 6) digits[static_cast<std::size_t>(i++)] = 0;
        if (i == length) break;
      }
    }
  }
}

// A path far longer than the engine could walk on a small stack.
TEST(MatchRouteTest, LongPathsNeedNoStack) {
  RestBinding binding;
  const Route route = TemplatedRoute(binding, "/files/{+path}/end");
  // The "/end" suffix must be found after a four-million-character tail. Turning the last
  // character into "x" then forces the match to fail after scanning the whole path.
  std::string path = "/files/" + std::string(4'000'000, 'a') + "/end";
  RouteParameters parameters;
  EXPECT_TRUE(MatchRoute(route, path, parameters));
  EXPECT_EQ(parameters["path"].size(), 4'000'000u);
  path.back() = 'x';
  EXPECT_FALSE(MatchRoute(route, path, parameters));
}

// With no path set, the function's name is the template. A name without braces gives only
// literalPath and a null pattern, while a braced name gets a pattern and a parameter list.
TEST(MakeRouteTest, TemplateFromPathOrName) {
  FunctionDescriptor function;
  function.name = "Plain";
  RestBinding binding;
  binding.function = &function;
  Route route = MakeRoute(binding);
  EXPECT_EQ(route.literalPath, "Plain");
  EXPECT_EQ(route.pattern, nullptr);

  function.name = "By{x}";
  route = MakeRoute(binding);
  ASSERT_NE(route.pattern, nullptr);
  ASSERT_EQ(route.Parameters().size(), 1u);

  SetFunctionPath(binding, "/t/{id}");
  const Route first = MakeRoute(binding);
  const Route second = MakeRoute(binding);
  EXPECT_EQ(first.pattern, second.pattern);  // built once, shared
}

// The route dispatch takes for one function, read straight from its binding:
// it must take exactly the requests MakeRoute's route does.
TEST(MatchBindingTest, RouteReadFromTheBinding) {
  // Method 0 takes any method, and the Other code also needs an equal method text. The rawPath
  // cases skip SetFunctionPath, so MatchBinding must read the template from the stored path with
  // no prepared pattern.
  constexpr std::int32_t kGet = MethodCode(HttpMethod::Get);
  constexpr std::int32_t kOther = MethodCode(HttpMethod::Other);
  struct Case {
    const char* name;
    const char* functionName;
    const char* path;     // through SetFunctionPath; null for none
    const char* rawPath;  // stored as is, without a prepared pattern
    std::int32_t method;
    const char* methodText;
    std::int32_t requestMethod;
    const char* requestText;
    const char* requestPath;
    bool matches;
    RouteParameters parameters;
  };
  const Case cases[] = {
      {"name as literal", "Plain", nullptr, nullptr, 0, "", kGet, "", "Plain", true, {}},
      {"name as literal, other path", "Plain", nullptr, nullptr, 0, "", kGet, "", "/Plain", false, {}},
      {"name as template", "By{x}", nullptr, nullptr, 0, "", kGet, "", "By%41", true, {{"x", "A"}}},
      {"prepared template", "F", "/items/{id}", nullptr, kGet, "", kGet, "", "/items/7", true, {{"id", "7"}}},
      {"template not prepared", "F", nullptr, "/items/{id}", kGet, "", kGet, "", "/items/7", true, {{"id", "7"}}},
      {"wrong method", "F", "/items/{id}", nullptr, kGet, "", MethodCode(HttpMethod::Post), "", "/items/7", false, {}},
      {"any method", "F", "/g", nullptr, 0, "", MethodCode(HttpMethod::Put), "", "/g", true, {}},
      {"method text fits", "F", "/g", nullptr, kOther, "PURGE", kOther, "PURGE", "/g", true, {}},
      {"method text differs", "F", "/g", nullptr, kOther, "PURGE", kOther, "OTHER", "/g", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FunctionDescriptor function;
    function.name = c.functionName;
    RestBinding binding;
    binding.function = &function;
    if (c.path != nullptr) SetFunctionPath(binding, c.path);
    if (c.rawPath != nullptr) binding.path = c.rawPath;
    binding.method = c.method;
    binding.methodText = c.methodText;

    RouteMatch match;
    match.method = c.requestMethod;
    match.methodText = c.requestText;
    match.path = c.requestPath;
    // The same request also goes through SelectRoute over a one-route table, and both paths must
    // agree case by case.
    const bool selected = SelectRoute(match, std::vector<Route>{MakeRoute(binding)});
    EXPECT_EQ(selected, c.matches);

    RouteMatch direct;
    direct.method = c.requestMethod;
    direct.methodText = c.requestText;
    direct.path = c.requestPath;
    ASSERT_EQ(MatchBinding(direct, binding), c.matches);
    // On failure the match's binding stays null.
    if (!c.matches) {
      EXPECT_EQ(direct.binding, nullptr);
      continue;
    }
    EXPECT_EQ(direct.binding, &binding);
    EXPECT_EQ(direct.function, &function);
    EXPECT_EQ(direct.parameters, c.parameters);
  }
}

// Among the matching routes, the one with the smallest total capture length wins. For "/items/7",
// the segment and tail routes both capture "7", so the earlier route wins. For "/items/7/8" only
// the tail route matches.
TEST(SelectRouteTest, MethodAndShortestParameters) {
  RestBinding segment, tail, get, any;
  SetFunctionPath(segment, "/items/{id}");
  SetFunctionPath(tail, "/items/{+rest}");
  get.method = MethodCode(HttpMethod::Get);
  SetFunctionPath(get, "/g");
  SetFunctionPath(any, "/g");
  const std::vector<Route> routes{MakeRoute(segment), MakeRoute(tail), MakeRoute(get)};

  RouteMatch match;
  match.method = MethodCode(HttpMethod::Get);
  match.path = "/items/7";
  ASSERT_TRUE(SelectRoute(match, routes));
  EXPECT_EQ(match.binding, &segment);  // equal totals: the earlier wins
  EXPECT_EQ(match.parameters, (RouteParameters{{"id", "7"}}));

  // SelectRoute writes into the match, so it is reset before each new request.
  match = RouteMatch{};
  match.path = "/items/7/8";
  ASSERT_TRUE(SelectRoute(match, routes));
  EXPECT_EQ(match.binding, &tail);

  match = RouteMatch{};
  match.method = MethodCode(HttpMethod::Post);
  match.path = "/g";
  // The "any" binding is not in this table, so POST "/g" finds no route.
  EXPECT_FALSE(SelectRoute(match, routes));
  EXPECT_EQ(match.function, nullptr);
  match.method = MethodCode(HttpMethod::Get);
  EXPECT_TRUE(SelectRoute(match, routes));

  // Method 8 needs the same text as well.
  get.method = MethodCode(HttpMethod::Other);
  // The get binding is changed after the routes were built, and selection follows the change. A
  // route therefore reads its method from its binding at match time.
  get.methodText = "PURGE";
  match = RouteMatch{};
  match.method = MethodCode(HttpMethod::Other);
  match.methodText = "PURGE";
  match.path = "/g";
  EXPECT_TRUE(SelectRoute(match, routes));
  match.methodText = "OTHER";
  EXPECT_FALSE(SelectRoute(match, routes));

  // A shorter capture later in the table replaces a longer one.
  RestBinding longer, shorter;
  SetFunctionPath(longer, "/{+a}");
  SetFunctionPath(shorter, "/ab{+a}");
  // On "/abc", "/{+a}" captures 3 characters and "/ab{+a}" captures 1, so the later route wins.
  // "/g" does not match.
  const std::vector<Route> pair{MakeRoute(longer), MakeRoute(shorter), MakeRoute(any)};
  match = RouteMatch{};
  match.path = "/abc";
  ASSERT_TRUE(SelectRoute(match, pair));
  EXPECT_EQ(match.binding, &shorter);
  EXPECT_EQ(match.parameters, (RouteParameters{{"a", "c"}}));
}

}  // namespace
}  // namespace Vexa
