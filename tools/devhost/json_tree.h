// A small ordered JSON tree for documents the development host writes itself:
// objects keep their keys in the order set, which keeps a generated document
// readable and the same from run to run.
//
//   JsonTree doc = JsonTree::Object();
//   doc.Set("openapi", "3.0.3").Set("paths", JsonTree::Object());
//   std::string text = doc.Write();
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Vexa::Devhost {

class JsonTree {
 public:
  enum class Kind { Null, Bool, Integer, String, Array, Object };

  JsonTree() = default;
  JsonTree(const char* text) : kind_(Kind::String), text_(text) {}
  JsonTree(std::string text) : kind_(Kind::String), text_(std::move(text)) {}
  JsonTree(bool value) : kind_(Kind::Bool), integer_(value ? 1 : 0) {}
  JsonTree(std::int64_t value) : kind_(Kind::Integer), integer_(value) {}
  JsonTree(int value) : kind_(Kind::Integer), integer_(value) {}

  static JsonTree Object() { return JsonTree(Kind::Object); }
  static JsonTree Array() { return JsonTree(Kind::Array); }
  static JsonTree Array(const std::vector<std::string>& texts);

  Kind kind() const { return kind_; }

  // Sets a member of an object, replacing a member of the same key in place.
  JsonTree& Set(std::string_view key, JsonTree value);
  // The member of that key, or null.
  JsonTree* Find(std::string_view key);
  const JsonTree* Find(std::string_view key) const;
  // Appends an element to an array.
  JsonTree& Push(JsonTree value);
  bool empty() const { return members_.empty() && elements_.empty(); }

  // Two-space indented text, ending without a line feed.
  std::string Write() const;

 private:
  explicit JsonTree(Kind kind) : kind_(kind) {}
  void Write(std::string& out, int depth) const;

  Kind kind_ = Kind::Null;
  std::int64_t integer_ = 0;
  std::string text_;
  std::vector<JsonTree> elements_;
  std::vector<std::pair<std::string, JsonTree>> members_;
};

// Appends text as a quoted JSON string.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace Vexa::Devhost
