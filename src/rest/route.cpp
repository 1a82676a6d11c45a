#include "vexa/rest/route.h"

#include <cstddef>
#include <utility>

#include "vexa/util/checked_size.h"
#include "vexa/util/format.h"
#include "vexa/util/identifier.h"

namespace Vexa {

namespace {

bool IsRegexSpecial(char c) noexcept {
  switch (c) {
    case '^':
    case '$':
    case '.':
    case '*':
    case '+':
    case '?':
    case '(':
    case ')':
    case '[':
    case ']':
    case '|':
    case '\\':
      return true;
    default:
      return false;
  }
}

const char* CaptureSource(std::int32_t kind) noexcept {
  switch (kind) {
    case RouteParameter::Tail:
      return "(.*)";
    case RouteParameter::Fragment:
      return "#(.*)";
    default:
      return "([^/]*)";
  }
}

// The one walk over a template, shared by TemplateToPattern and the matcher's
// pieces so that the two can never disagree.
void ParseTemplate(std::string_view pathTemplate, RouteDetail::RoutePattern& pattern) {
  bool inside = false;
  bool first = false;
  RouteParameter current;
  // Literal text goes after the last capture, or into the head before any.
  auto literal = [&pattern]() -> std::string& {
    return pattern.captures.empty() ? pattern.head : pattern.captures.back().after;
  };
  for (char c : pathTemplate) {
    if (!inside) {
      if (c == '{') {
        inside = true;
        first = true;
        current = RouteParameter{RouteParameter::Segment, {}};
        continue;
      }
      // A "}" outside braces is taken as a character of the path (see
      // route.h); escaping it keeps the engine from reading it as a
      // quantifier brace.
      if (IsRegexSpecial(c) || c == '}') pattern.source.push_back('\\');
      pattern.source.push_back(c);
      literal().push_back(c);
      continue;
    }
    if (c == '}') {
      pattern.source += CaptureSource(current.kind);
      if (current.kind == RouteParameter::Fragment) literal().push_back('#');
      pattern.captures.push_back({current.kind, {}});
      pattern.parameters.push_back(std::move(current));
      current = RouteParameter{};
      inside = false;
      continue;
    }
    if (c == '{') {
      current.kind = RouteParameter::Segment;
      first = true;
      continue;
    }
    if (first && c == '+') {
      current.kind = RouteParameter::Tail;
    } else if (first && c == '#') {
      current.kind = RouteParameter::Fragment;
    } else {
      current.name.push_back(c);
    }
    first = false;
  }
}

// The longest run a capture of `kind` may take from `start`: "[^/]*" stops at
// a slash, "(.*)" at a line terminator (ECMAScript's "." excludes CR and LF).
std::size_t LongestCapture(std::string_view path, std::size_t start, std::int32_t kind) noexcept {
  std::size_t end = start;
  if (kind == RouteParameter::Segment) {
    while (end < path.size() && path[end] != '/') ++end;
  } else {
    while (end < path.size() && path[end] != '\n' && path[end] != '\r') ++end;
  }
  return end - start;
}

bool TextAt(std::string_view path, std::size_t at, std::string_view text) noexcept {
  return at <= path.size() && path.size() - at >= text.size() && path.compare(at, text.size(), text) == 0;
}

struct Span {
  std::size_t start;
  std::size_t length;
};

// A full match of the pattern's pieces with the engine's semantics (greedy
// captures, backtracking in the same order), without recursion: std::regex
// recurses once per character matched, which long paths turn into a stack
// overflow on the host's 1 MiB threads. Failed (capture, position) states are
// remembered, so each is explored at most once.
bool MatchPieces(const RouteDetail::RoutePattern& pattern, std::string_view path, std::vector<Span>& spans) {
  const std::size_t count = pattern.captures.size();
  if (!TextAt(path, 0, pattern.head)) return false;
  if (count == 0) return path.size() == pattern.head.size();

  struct Frame {
    std::size_t start;
    std::size_t next;  // one more than the next length to try
  };
  const std::size_t width = path.size() + 1;
  std::vector<bool> failed;
  if (count > 1) failed.assign(AllocationBytes(count, width), false);
  std::vector<Frame> frames;
  frames.reserve(count);
  auto open = [&](std::size_t index, std::size_t start) {
    frames.push_back({start, LongestCapture(path, start, pattern.captures[index].kind) + 1});
  };
  open(0, pattern.head.size());
  while (!frames.empty()) {
    const std::size_t index = frames.size() - 1;
    Frame& frame = frames.back();
    const std::string& after = pattern.captures[index].after;
    bool advanced = false;
    if (index + 1 == count) {
      // The last capture can only end where the closing text ends the path.
      const std::size_t tail = after.size() + frame.start;
      if (path.size() >= tail && path.size() - tail < frame.next && TextAt(path, path.size() - after.size(), after)) {
        frame.next = path.size() - tail;
        spans.clear();
        for (const Frame& f : frames) spans.push_back({f.start, f.next});
        return true;
      }
    } else {
      while (frame.next > 0) {
        const std::size_t length = --frame.next;
        const std::size_t end = frame.start + length;
        if (!TextAt(path, end, after)) continue;
        const std::size_t following = end + after.size();
        if (failed[(index + 1) * width + following]) continue;
        open(index + 1, following);
        advanced = true;
        break;
      }
    }
    if (advanced) continue;
    if (count > 1) failed[index * width + frames.back().start] = true;
    frames.pop_back();
  }
  return false;
}

}  // namespace

namespace RouteDetail {

std::shared_ptr<const RoutePattern> BuildPattern(std::string_view pathTemplate) {
  auto pattern = std::make_shared<RoutePattern>();
  ParseTemplate(pathTemplate, *pattern);
  return pattern;
}

}  // namespace RouteDetail

std::string MakeIdentifier(std::string_view methodText, std::string_view pathTemplate) {
  std::string source;
  source.reserve(methodText.size() + pathTemplate.size() + 8);
  if (!methodText.empty()) {
    source.push_back(methodText.front());
    for (char c : methodText.substr(1)) source.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    source.push_back('/');
  }
  // "{" gives "By" and starts a new word: the same as the separators around
  // a word "By"; "}" leaves no trace.
  for (char c : pathTemplate) {
    if (c == '{') {
      source += "/By/";
    } else if (c != '}') {
      source.push_back(c);
    }
  }
  return MakeIdentifier(source);
}

std::string TemplateToPattern(std::string_view pathTemplate, std::vector<RouteParameter>& parameters) {
  RouteDetail::RoutePattern pattern;
  ParseTemplate(pathTemplate, pattern);
  for (RouteParameter& parameter : pattern.parameters) parameters.push_back(std::move(parameter));
  return std::move(pattern.source);
}

std::string CheckRouteTemplate(std::string_view pathTemplate) {
  if (pathTemplate.empty()) return "the path is empty";
  if (pathTemplate.front() != '/') return "the path does not start with \"/\"";
  bool inside = false;
  std::size_t opened = 0;
  RouteParameter current;
  std::vector<std::string> names;
  for (std::size_t at = 0; at < pathTemplate.size(); ++at) {
    const char c = pathTemplate[at];
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) {
      return FormatMessage("the path holds a space or control character at offset %1", static_cast<std::uint64_t>(at));
    }
    if (!inside) {
      if (c == '{') {
        inside = true;
        opened = at;
        current.name.clear();
      }
      continue;
    }
    if (c == '{') {
      return FormatMessage("a \"{\" at offset %1 opens a parameter inside the one opened at offset %2",
                        static_cast<std::uint64_t>(at), static_cast<std::uint64_t>(opened));
    }
    if (c != '}') {
      const bool kindMark = current.name.empty() && at == opened + 1 && (c == '+' || c == '#');
      if (!kindMark) current.name.push_back(c);
      continue;
    }
    if (current.name.empty()) {
      return FormatMessage("the parameter at offset %1 has no name", static_cast<std::uint64_t>(opened));
    }
    for (const std::string& name : names) {
      if (name == current.name) return FormatMessage("the parameter \"%1\" appears twice", current.name);
    }
    names.push_back(current.name);
    inside = false;
  }
  if (inside) return FormatMessage("the parameter opened at offset %1 is not closed", static_cast<std::uint64_t>(opened));
  return {};
}

std::span<const RouteParameter> Route::Parameters() const noexcept {
  if (pattern == nullptr) return {};
  return pattern->parameters;
}

namespace {

// The route of a binding as MakeRoute builds it: the pattern prepared at
// registration, or else the template (the path, or the function's name when
// there is none), which is literal unless it holds a "{".
struct BindingRoute {
  std::shared_ptr<const RouteDetail::RoutePattern> pattern;
  std::string_view literalPath;
};

BindingRoute RouteOf(const RestBinding& binding) {
  if (!binding.path.empty() && binding.pattern != nullptr) return {binding.pattern, {}};
  const std::string& pathTemplate =
      binding.path.empty() && binding.function != nullptr ? binding.function->name : binding.path;
  if (pathTemplate.find('{') != std::string::npos) return {RouteDetail::BuildPattern(pathTemplate), {}};
  return {nullptr, pathTemplate};
}

bool MatchPath(const RouteDetail::RoutePattern* pattern, std::string_view literalPath, std::string_view path,
               RouteParameters& parameters) {
  if (pattern == nullptr) return path == literalPath;
  std::vector<Span> spans;
  if (!MatchPieces(*pattern, path, spans)) return false;
  const auto& names = pattern->parameters;
  for (std::size_t i = 0; i < spans.size() && i < names.size(); ++i)
    parameters[names[i].name] = UrlDecode(path.substr(spans[i].start, spans[i].length));
  return true;
}

bool MethodFits(const RouteMatch& match, const RestBinding& binding) noexcept {
  if (binding.method == 0) return true;
  return binding.method == match.method && binding.methodText == match.methodText;
}

}  // namespace

Route MakeRoute(const RestBinding& binding) {
  Route route;
  route.function = binding.function;
  route.binding = &binding;
  BindingRoute of = RouteOf(binding);
  route.pattern = std::move(of.pattern);
  if (route.pattern == nullptr) route.literalPath = of.literalPath;
  return route;
}

bool MatchRoute(const Route& route, std::string_view path, RouteParameters& parameters) {
  return MatchPath(route.pattern.get(), route.literalPath, path, parameters);
}

bool MatchBinding(RouteMatch& match, const RestBinding& binding) {
  const BindingRoute route = RouteOf(binding);
  RouteParameters parameters(8);
  if (!MatchPath(route.pattern.get(), route.literalPath, match.path, parameters) || !MethodFits(match, binding))
    return false;
  match.function = binding.function;
  match.binding = &binding;
  match.parameters = std::move(parameters);
  return true;
}

namespace {

std::size_t TotalLength(const RouteParameters& parameters) noexcept {
  std::size_t total = 0;
  for (const auto& [name, value] : parameters) total += value.size();
  return total;
}

}  // namespace

bool SelectRoute(RouteMatch& match, std::span<const Route> routes) {
  bool selected = false;
  std::size_t selectedLength = 0;
  for (const Route& route : routes) {
    if (route.binding == nullptr) continue;
    RouteParameters parameters(8);
    if (!MatchRoute(route, match.path, parameters) || !MethodFits(match, *route.binding)) continue;
    const std::size_t length = TotalLength(parameters);
    if (!selected || length < selectedLength) {
      selected = true;
      selectedLength = length;
      match.function = route.function;
      match.binding = route.binding;
      match.parameters = std::move(parameters);
      if (match.parameters.empty()) break;
    }
  }
  return selected;
}

namespace {

int HexDigit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string UrlDecode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      decoded.push_back(' ');
    } else if (c != '%') {
      decoded.push_back(c);
    } else if (text.size() - i < 3) {
      // Too short for an escape: the "%" alone is dropped.
    } else {
      const int high = HexDigit(text[i + 1]);
      const int low = HexDigit(text[i + 2]);
      if (high < 0 || low < 0) {
        // Not an escape: kept as written rather than turned into a
        // byte nobody sent.
        decoded.push_back(c);
        continue;
      }
      decoded.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    }
  }
  return decoded;
}

}  // namespace Vexa
