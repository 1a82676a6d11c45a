// The operations BindingProperty::Accept calls while it walks a value.
//
// For a collection: BeginCollection(count), then per index BeginElement(i),
// the element's own walk, EndElement(i); last EndCollection(). For a structure:
// BeginStructure(count), then per field in name order BeginField(name), the
// value's walk, EndField(name); last EndStructure(). Scalars get one call.
// Every operation does nothing unless overridden. The JSON writer is one of
// these.
#pragma once

#include <cstdint>

#include "vexa/binding/value/property.h"

namespace Vexa {

class PropertyVisitor {
 public:
  // The order of the operations is the order of the visitor's slots.
  virtual void VisitEmpty() {}
  virtual void VisitBool(bool /*value*/) {}
  virtual void VisitSigned(std::int64_t /*value*/) {}
  virtual void VisitUnsigned(std::uint64_t /*value*/) {}
  virtual void VisitFloat(double /*value*/) {}
  virtual void VisitString(const StringEntry& /*entry*/) {}
  virtual void VisitBlob(const Blob& /*bytes*/) {}
  virtual void VisitEnum(const EnumValue& /*value*/) {}
  virtual void BeginCollection(std::uint32_t /*count*/) {}
  virtual void BeginElement(std::uint32_t /*index*/) {}
  virtual void EndElement(std::uint32_t /*index*/) {}
  virtual void EndCollection() {}
  virtual void BeginStructure(std::uint32_t /*count*/) {}
  virtual void BeginField(const StringEntry& /*name*/) {}
  virtual void EndField(const StringEntry& /*name*/) {}
  virtual void EndStructure() {}
  virtual ~PropertyVisitor() = default;
};

}  // namespace Vexa
