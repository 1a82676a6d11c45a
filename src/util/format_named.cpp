/*
 * Rewrites a template with named "{...}" placeholders into a positional one ("%1", "%2$5d") and
 * records each name with its value in a ParameterTable. FormatNamed walks the template once and
 * gives each named or printf-style placeholder the next 1-based value number in turn.
 * ReadPlaceholder splits a brace placeholder into its parts. PositionalWriter builds the output:
 * it doubles "%" in literal text and stops the characters after a bare placeholder from being read
 * as part of it. FormatNamedMessage passes the result on with the same values.
 */
#include <string>

#include "vexa/util/format.h"
#include "vexa/util/internal/format_specification.h"

namespace Vexa {
namespace {

constexpr const char* kTypeSuffixes[] = {"_bool", "_int", "_long", "_float", "_str", "_time", "_ip"};

bool HasTypeSuffix(const std::string& name) {
  // Only the text from the last underscore is compared, so "count_long" counts as suffixed and
  // "count_long_x" does not.
  const std::size_t underscore = name.rfind('_');
  if (underscore == std::string::npos) {
    return false;
  }
  const std::string_view tail = std::string_view(name).substr(underscore);
  for (const char* suffix : kTypeSuffixes) {
    if (tail == suffix) {
      return true;
    }
  }
  return false;
}

const char* SuffixFor(NamedValue::Kind kind) {
  switch (kind) {
    case NamedValue::Kind::Boolean:
      return "_bool";
    case NamedValue::Kind::Double:
      return "_float";
    case NamedValue::Kind::Text:
      return "_str";
    case NamedValue::Kind::Signed:
    case NamedValue::Kind::Unsigned:
      break;
  }
  return "_int";
}

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The positional template being built.
class PositionalWriter {
 public:
  void Append(char c) {
    // A digit or "$" right after "%h" would be read as part of the
    // argument number; "%h$s" ends the placeholder there and still gets
    // the value's default conversion.
    if (out_.size() == bareEnd_ && ((c >= '0' && c <= '9') || c == '$')) {
      out_ += "$s";
    }
    out_ += c;
  }
  void Append(std::string_view text) {
    for (const char c : text) {
      Append(c);
    }
  }
  // Text that must come out of positional formatting unchanged.
  void AppendLiteral(std::string_view text) {
    for (const char c : text) {
      if (c == '%') {
        Append('%');
      }
      Append(c);
    }
  }
  void AppendPlaceholder(std::size_t index, const std::string& specification) {
    out_ += '%';
    out_ += std::to_string(index);
    if (specification.empty()) {
      bareEnd_ = out_.size();
    } else {
      out_ += '$';
      out_ += specification;
    }
  }
  void TrimTrailingWhiteSpace() {
    while (!out_.empty() && IsWhiteSpace(out_.back())) {
      out_.pop_back();
    }
  }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
  // Size of out_ just after the last placeholder written without a specification; npos before
  // there is one. Trimming whitespace can bring the size back to this mark, which is still right
  // after that placeholder.
  std::size_t bareEnd_ = std::string::npos;
};

struct Placeholder {
  std::string name;
  std::string specification;
  std::string alternative;
  bool typeSuffix = false;
  bool hasAlternative = false;
  bool hidden = false;
};

// Reads a placeholder whose "{" is at format[open]; returns the index after
// its "}" (or the end of the template when it is never closed, which closes it).
std::size_t ReadPlaceholder(std::string_view format, std::size_t open, Placeholder& placeholder) {
  std::size_t at = open + 1;
  if (at < format.size() && format[at] == '#') {
    placeholder.typeSuffix = true;
    ++at;
  }
  // Plain characters go to the part that section points at. ":" moves to the specification from
  // any part, but "?" moves only from the name, so a later "?" stays text.
  std::string* section = &placeholder.name;
  while (at < format.size()) {
    char c = format[at++];
    if (c == '}') {
      break;
    }
    if (c == '\\') {
      if (at >= format.size()) {
        break;
      }
      *section += format[at++];
      continue;
    }
    if (c == '!') {
      placeholder.hidden = true;
    } else if (c == '{') {
      // ignored
    } else if (c == ':') {
      section = &placeholder.specification;
    } else if (c == '?' && section == &placeholder.name) {
      placeholder.hasAlternative = true;
      section = &placeholder.alternative;
    } else {
      *section += c;
    }
  }
  return at;
}

}  // namespace

std::string FormatNamed(std::string_view format, const std::vector<NamedValue>& values, ParameterTable& table) {
  table.reserve(values.size());
  PositionalWriter out;
  std::size_t h = 1;
  std::size_t at = 0;
  while (at < format.size()) {
    const char c = format[at];
    const bool doubled = at + 1 < format.size() && format[at + 1] == c;
    if (c == '}') {
      out.Append('}');
      at += doubled ? 2 : 1;
    } else if (c == '%') {
      if (doubled) {
        out.Append("%%");
        at += 2;
        continue;
      }
      // A printf placeholder stands for value h and passes through as written.
      FormatDetail::ParsedSpecification spec;
      // The specification is parsed only to find where it ends. The counter is local, and the
      // count is capped so that it fits an int.
      int counter = 1;
      const int count = static_cast<int>(std::min<std::size_t>(values.size(), 1u << 30));
      FormatDetail::ParseSpecification(format, at, count, counter, spec);
      // max moves at past at least the "%" even when parsing read nothing after it.
      const std::size_t end = std::max(spec.end, at + 1);
      out.Append(format.substr(at, end - at));
      at = end;
      ++h;
    } else if (c == '{') {
      if (doubled) {
        out.Append('{');
        at += 2;
        continue;
      }
      Placeholder placeholder;
      at = ReadPlaceholder(format, at, placeholder);
      // A placeholder beyond the last value writes nothing and records nothing, but it still takes
      // its number.
      if (h <= values.size()) {
        const NamedValue& value = values[h - 1];
        // Example: "{#count}" with a Signed value records the name "count_int".
        if (placeholder.typeSuffix && !HasTypeSuffix(placeholder.name)) {
          placeholder.name += SuffixFor(value.kind());
        }
        // With "?" and an empty value, the alternative text replaces the placeholder and the name
        // is not recorded.
        if (placeholder.hasAlternative && value.IsEmpty()) {
          out.AppendLiteral(placeholder.alternative);
        } else {
          if (!placeholder.name.empty()) {
            // A repeated name keeps the later value.
            table.insert_or_assign(placeholder.name, value);
          }
          if (placeholder.hidden) {
            // A hidden value is recorded but not written, and the whitespace before it goes too:
            // "id {!x}." yields "id.".
            out.TrimTrailingWhiteSpace();
          } else {
            out.AppendPlaceholder(h, placeholder.specification);
          }
        }
      }
      ++h;
    } else {
      out.Append(c);
      ++at;
    }
  }
  return out.Take();
}

std::string FormatNamedMessage(std::string_view format, const std::vector<NamedValue>& values, ParameterTable& table) {
  return FormatMessageValues(FormatNamed(format, values, table), values);
}

}  // namespace Vexa
