// A document made in code, one FlatValue built fluently: objects keep their
// members in the order set, which keeps a generated document readable and the
// same from run to run.
//
//   DocumentNode doc = DocumentNode::Object();
//   doc.Set("openapi", "3.0.3").Set("paths", DocumentNode::Object());
//   std::string text = ToIndentedJsonText(doc.value());
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexa/host/flat_value.h"

namespace Vexa::Devhost {

class DocumentNode {
 public:
  DocumentNode() = default;  // null
  DocumentNode(const char* text) : value_(Host::FlatValue::Text(text)) {}
  DocumentNode(std::string text) : value_(Host::FlatValue::Text(std::move(text))) {}
  DocumentNode(bool value) : value_(Host::FlatValue::Bool(value)) {}
  DocumentNode(std::int64_t value) : value_(Host::FlatValue::Signed(value)) {}
  DocumentNode(int value) : value_(Host::FlatValue::Signed(value)) {}

  static DocumentNode Object() { return DocumentNode(Host::FlatValue::Map({})); }
  static DocumentNode Array() { return DocumentNode(Host::FlatValue::List({})); }
  static DocumentNode Array(const std::vector<std::string>& texts);

  // Sets a member of an object, replacing a member of the same key in place.
  DocumentNode& Set(std::string_view key, DocumentNode value);
  bool Has(std::string_view key) const { return value_.Find(key) != nullptr; }
  // Appends an element to an array.
  DocumentNode& Push(DocumentNode value);
  bool empty() const { return value_.fields().empty() && value_.elements().empty(); }

  const Host::FlatValue& value() const { return value_; }

 private:
  explicit DocumentNode(Host::FlatValue value) : value_(std::move(value)) {}

  Host::FlatValue value_;
};

}  // namespace Vexa::Devhost
