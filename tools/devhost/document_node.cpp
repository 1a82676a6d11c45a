#include "tools/devhost/document_node.h"

namespace Vexa::Devhost {

using Host::FlatValue;

DocumentNode DocumentNode::Array(const std::vector<std::string>& texts) {
  std::vector<FlatValue> elements;
  elements.reserve(texts.size());
  for (const std::string& text : texts) elements.push_back(FlatValue::Text(text));
  return DocumentNode(FlatValue::List(std::move(elements)));
}

// FlatValue is made whole, not changed in place: a member or element is added
// by making the object or array again. A document is made once, at the start.
DocumentNode& DocumentNode::Set(std::string_view key, DocumentNode value) {
  std::vector<FlatValue::Field> fields = value_.fields();
  bool replaced = false;
  for (FlatValue::Field& field : fields) {
    if (field.first == key) {
      field.second = std::move(value.value_);
      replaced = true;
      break;
    }
  }
  if (!replaced) fields.emplace_back(std::string(key), std::move(value.value_));
  value_ = FlatValue::Map(std::move(fields));
  return *this;
}

DocumentNode& DocumentNode::Push(DocumentNode value) {
  std::vector<FlatValue> elements = value_.elements();
  elements.push_back(std::move(value.value_));
  value_ = FlatValue::List(std::move(elements));
  return *this;
}

}  // namespace Vexa::Devhost
