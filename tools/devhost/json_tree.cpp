/*
 * Builds ordered JSON values in memory and writes them as indented text. Set and Push grow objects
 * and arrays, and Find looks members up by a linear scan. Write walks the tree recursively,
 * passing the depth down so that each level is indented two spaces further.
 */
#include "tools/devhost/json_tree.h"

#include <cstdio>

namespace Vexa::Devhost {

JsonTree JsonTree::Array(const std::vector<std::string>& texts) {
  JsonTree array = Array();
  for (const std::string& text : texts) array.Push(text);
  return array;
}

// Replacing through Find keeps a member at its first position, so Set("a", 1), then Set("b", 2),
// then Set("a", 3) writes {"a": 3, "b": 2} with no duplicate key.
JsonTree& JsonTree::Set(std::string_view key, JsonTree value) {
  if (JsonTree* existing = Find(key)) {
    *existing = std::move(value);
  } else {
    members_.emplace_back(std::string(key), std::move(value));
  }
  return *this;
}

JsonTree* JsonTree::Find(std::string_view key) {
  for (auto& [name, value] : members_)
    if (name == key) return &value;
  return nullptr;
}

const JsonTree* JsonTree::Find(std::string_view key) const { return const_cast<JsonTree*>(this)->Find(key); }

JsonTree& JsonTree::Push(JsonTree value) {
  elements_.push_back(std::move(value));
  return *this;
}

std::string JsonTree::Write() const {
  std::string out;
  Write(out, 0);
  return out;
}

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void JsonTree::Write(std::string& out, int depth) const {
  const auto newline = [&out](int level) {
    out += '\n';
    out.append(static_cast<std::size_t>(level) * 2, ' ');
  };
  switch (kind_) {
    case Kind::Null:
      out += "null";
      return;
    case Kind::Bool:
      out += integer_ != 0 ? "true" : "false";
      return;
    case Kind::Integer:
      out += std::to_string(integer_);
      return;
    case Kind::String:
      AppendJsonString(out, text_);
      return;
    case Kind::Array:
      // An empty container stays on one line. Otherwise each element goes on its own line one
      // level deeper, and the closing bracket returns to the caller's depth, so an array holding 1
      // at depth 0 writes "[\n  1\n]".
      if (elements_.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      for (std::size_t i = 0; i < elements_.size(); ++i) {
        if (i != 0) out += ',';
        newline(depth + 1);
        elements_[i].Write(out, depth + 1);
      }
      newline(depth);
      out += ']';
      return;
    case Kind::Object:
      if (members_.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      for (std::size_t i = 0; i < members_.size(); ++i) {
        if (i != 0) out += ',';
        newline(depth + 1);
        AppendJsonString(out, members_[i].first);
        out += ": ";
        members_[i].second.Write(out, depth + 1);
      }
      newline(depth);
      out += '}';
      return;
  }
}

}  // namespace Vexa::Devhost
