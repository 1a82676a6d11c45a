/*
 * Recognizes secret field names and blanks their values, both in structured values and in JSON
 * text carried inside strings. Mask walks a value tree with its own stack: a structure field whose
 * name matches becomes kMaskText, other values are queued, and strings holding a quote go through
 * MaskText. MaskText is a light scan for "name": value pairs, not a JSON parse. Names come from
 * NamesFrom and match whole, ignoring ASCII case.
 */
#include "vexa/plugin/recording/secret_mask.h"

#include <cstddef>

namespace Vexa::Recording {
namespace {

char Lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool IsSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The end (one past the closing quote) of the JSON string opening at `open`;
// npos when it does not close.
std::size_t StringEnd(const std::string& text, std::size_t open) noexcept {
  // A backslash skips the character after it, so an escaped quote does not close the string: for
  // "a\"b" opening at 0 the end is 6.
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return std::string::npos;
}

// The end of a scalar (number, true, false, null) starting at `start`.
std::size_t ScalarEnd(const std::string& text, std::size_t start) noexcept {
  std::size_t i = start;
  while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != ']' && !IsSpace(text[i])) ++i;
  return i;
}

}  // namespace

// Empty pieces are dropped and duplicates kept: " a,,b ," adds "a" and "b". The loop runs while
// start is at most the size, so the text after the last comma, or an empty text, is read once;
// comma + 1 then passes the size and ends it.
std::vector<std::string> SecretMask::NamesFrom(const std::optional<std::string>& extra) {
  std::vector<std::string> names{"password", "token"};
  if (!extra) return names;
  std::size_t start = 0;
  while (start <= extra->size()) {
    std::size_t comma = extra->find(',', start);
    if (comma == std::string::npos) comma = extra->size();
    std::string name = extra->substr(start, comma - start);
    while (!name.empty() && IsSpace(name.back())) name.pop_back();
    while (!name.empty() && IsSpace(name.front())) name.erase(0, 1);
    if (!name.empty()) names.push_back(std::move(name));
    start = comma + 1;
  }
  return names;
}

bool SecretMask::IsSecret(std::string_view name) const noexcept {
  for (const std::string& secret : names_) {
    if (SameIgnoringCase(name, secret)) return true;
  }
  return false;
}

void SecretMask::Mask(BindingProperty& value) const {
  // Values from the host may nest deeply: walked with a stack of our own.
  std::vector<BindingProperty*> pending{&value};
  while (!pending.empty()) {
    BindingProperty& next = *pending.back();
    pending.pop_back();
    switch (next.Kind()) {
      case BindingPropertyKind::String:
        // Only a string with a quote can hold a "name": pair, so other strings are left without a
        // copy.
        if (next.GetString().find('"') != std::string::npos) {
          std::string text = next.GetString();
          MaskText(text);
          next.SetString(text);
        }
        break;
      case BindingPropertyKind::Collection:
        for (BindingProperty& element : next.Elements()) pending.push_back(&element);
        break;
      case BindingPropertyKind::Structure:
        for (auto field : next.Fields()) {
          // A matching field is masked whatever its kind, so a secret structure or number becomes
          // the mask text and is not walked.
          if (IsSecret(field.name.text)) {
            field.value.SetString(kMaskText);
          } else {
            pending.push_back(&field.value);
          }
        }
        break;
      default:
        break;
    }
  }
}

void SecretMask::MaskText(std::string& text) const {
  std::size_t at = text.find('"');
  while (at != std::string::npos) {
    const std::size_t nameEnd = StringEnd(text, at);
    if (nameEnd == std::string::npos) return;
    std::size_t next = nameEnd;
    while (next < text.size() && IsSpace(text[next])) ++next;
    const bool named = next < text.size() && text[next] == ':';
    // The name lies between the quotes: for "token": 5 with at 0 the closing quote ends at 7, so
    // the name is the five characters from 1.
    if (named && IsSecret(std::string_view(text).substr(at + 1, nameEnd - at - 2))) {
      std::size_t start = next + 1;
      while (start < text.size() && IsSpace(text[start])) ++start;
      std::size_t end = start;
      // A quoted value is replaced through its closing quote, or to the end when unclosed; a
      // scalar up to the next comma, brace, bracket or space. An object or array keeps end at
      // start and is left as it is.
      if (start < text.size() && text[start] == '"') {
        end = StringEnd(text, start);
        if (end == std::string::npos) end = text.size();
      } else if (start < text.size() && text[start] != '{' && text[start] != '[') {
        end = ScalarEnd(text, start);
      }
      if (end > start) {
        const std::string replacement = "\"" + std::string(kMaskText) + "\"";
        text.replace(start, end - start, replacement);
        end = start + replacement.size();
      }
      // Scanning resumes after the replacement, so the mask text is not read again as a name.
      at = text.find('"', end);
    } else {
      // A quoted text with no colon after it is a value, not a name; the scan moves past it.
      at = text.find('"', nameEnd);
    }
  }
}

}  // namespace Vexa::Recording
