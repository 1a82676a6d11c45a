#include "tools/devhost/document_lines.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace Vexa::Devhost {
namespace {

struct Step {
  std::string key;        // a member, or
  std::size_t index = 0;  // an element, when key is empty
  bool element = false;
};

std::vector<Step> Steps(std::string_view path) {
  std::vector<Step> steps;
  std::size_t at = 0;
  while (at < path.size()) {
    if (path[at] == '.') {
      ++at;
    } else if (path[at] == '[') {
      const std::size_t end = path.find(']', at);
      if (end == std::string_view::npos) break;
      Step step;
      step.element = true;
      for (std::size_t i = at + 1; i < end && std::isdigit(static_cast<unsigned char>(path[i])); ++i)
        step.index = step.index * 10 + static_cast<std::size_t>(path[i] - '0');
      steps.push_back(step);
      at = end + 1;
    } else {
      const std::size_t end = std::min(path.find_first_of(".[", at), path.size());
      steps.push_back({std::string(path.substr(at, end - at))});
      at = end;
    }
  }
  return steps;
}

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Past blanks and "#" comments (which JSON has none of).
std::size_t SkipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size()) {
    if (Blank(text[at])) {
      ++at;
    } else if (text[at] == '#') {
      while (at < text.size() && text[at] != '\n') ++at;
    } else {
      break;
    }
  }
  return at;
}

// Whether `at` sits in a "#" comment of its line (outside quotes).
bool InComment(std::string_view text, std::size_t at) {
  const std::size_t newline = text.rfind('\n', at);
  char quote = 0;
  for (std::size_t i = newline == std::string_view::npos ? 0 : newline + 1; i < at; ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '#' && (i == 0 || Blank(text[i - 1]))) {
      return true;
    }
  }
  return false;
}

// The key, bare or quoted, followed by ":", from `from` on: where it starts
// and where its value does; npos when it is not there.
std::size_t FindKey(std::string_view text, const std::string& key, std::size_t from, std::size_t& value) {
  for (std::size_t at = text.find(key, from); at != std::string_view::npos; at = text.find(key, at + 1)) {
    std::size_t start = at;
    std::size_t end = at + key.size();
    const bool quoted = at > 0 && (text[at - 1] == '"' || text[at - 1] == '\'');
    if (quoted) {
      if (end >= text.size() || text[end] != text[at - 1]) continue;
      --start;
      ++end;
    }
    const char before = start == 0 ? '\n' : text[start - 1];
    if ((!Blank(before) && before != '{' && before != ',' && before != '-') || InComment(text, start)) continue;
    while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
    if (end < text.size() && text[end] == ':') {
      value = end + 1;
      return start;
    }
  }
  return std::string_view::npos;
}

// The start of element `index` of the list whose value begins at `from`.
std::size_t FindElement(std::string_view text, std::size_t from, std::size_t index) {
  std::size_t at = SkipBlanks(text, from);
  if (at >= text.size()) return std::string_view::npos;
  if (text[at] == '[') {
    // Flow: count the commas at this depth, outside strings.
    if (index == 0) return SkipBlanks(text, at + 1);
    std::size_t depth = 0;
    std::size_t seen = 0;
    char quote = 0;
    for (std::size_t i = at + 1; i < text.size(); ++i) {
      const char c = text[i];
      if (quote != 0) {
        if (c == '\\' && quote == '"') ++i;
        else if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '[' || c == '{') {
        ++depth;
      } else if ((c == ']' || c == '}') && depth == 0) {
        return std::string_view::npos;
      } else if (c == ']' || c == '}') {
        --depth;
      } else if (c == ',' && depth == 0 && ++seen == index) {
        return SkipBlanks(text, i + 1);
      }
    }
    return std::string_view::npos;
  }
  // Block: items are the "-" lines at the first item's column.
  const std::size_t lineStart = text.rfind('\n', at) == std::string_view::npos ? 0 : text.rfind('\n', at) + 1;
  const std::size_t column = at - lineStart;
  std::size_t seen = 0;
  for (std::size_t line = lineStart; line < text.size();) {
    const std::size_t end = std::min(text.find('\n', line), text.size());
    const std::size_t first = text.find_first_not_of(" \t", line);
    if (first < end && text[first] == '-' && first - line == column) {
      if (seen++ == index) return first + 1;
    } else if (first < end && text[first] != '#' && first - line < column) {
      break;  // the list has ended
    }
    line = end + 1;
  }
  return std::string_view::npos;
}

// Follows path as far as it goes: where its last step found sits, and
// whether every step was found.
std::size_t Follow(std::string_view text, std::string_view path, bool& whole) {
  std::size_t found = 0;  // where the last step found sits
  std::size_t at = 0;     // where the next step is looked for
  whole = false;
  for (const Step& step : Steps(path)) {
    std::size_t place = std::string_view::npos;
    if (step.element) {
      place = FindElement(text, at, step.index);
      if (place != std::string_view::npos) at = place;
    } else {
      std::size_t value = 0;
      place = FindKey(text, step.key, at, value);
      if (place != std::string_view::npos) at = value;
    }
    if (place == std::string_view::npos) return found;
    found = place;
  }
  whole = true;
  return found;
}

}  // namespace

std::size_t LineOfPath(std::string_view text, std::string_view path) {
  bool whole = false;
  const std::size_t found = Follow(text, path, whole);
  return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(found), '\n'));
}

std::size_t OffsetOfPath(std::string_view text, std::string_view path) {
  bool whole = false;
  const std::size_t found = Follow(text, path, whole);
  return whole ? found : std::string_view::npos;
}

void OrderAsWritten(Host::FlatValue& value, std::string_view text, const std::string& path) {
  if (value.kind() != Host::FlatValue::Kind::Map) return;
  std::vector<std::pair<std::size_t, Host::FlatValue::Field>> placed;
  for (const Host::FlatValue::Field& field : value.fields()) {
    Host::FlatValue member = field.second;
    const std::string at = path + "." + field.first;
    OrderAsWritten(member, text, at);
    placed.emplace_back(OffsetOfPath(text, at), Host::FlatValue::Field(field.first, std::move(member)));
  }
  std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Host::FlatValue::Field> fields;
  for (auto& entry : placed) fields.push_back(std::move(entry.second));
  value = Host::FlatValue::Map(std::move(fields));
}

}  // namespace Vexa::Devhost
