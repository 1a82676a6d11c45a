// Where each open node of the YAML reader sits in the result, and the places
// anchors were defined, so that an alias can find its value again.
//
//   NodePaths paths;
//   paths.PushRoot();
//   paths.PushField("a");
//   paths.PushElement(1);
//   const NodePaths::PathId id = paths.Record();   // root -> "a" -> [1]
//   paths.Pop(); paths.Pop();
//   std::uint64_t steps = 0;
//   paths.Find(result, id, steps);                 // result.FindField("a").ElementAt(1)
//
// Recorded paths share their common beginnings and each open level is
// recorded at most once, so anchors on every level of a deep document cost
// memory in proportion to the document, not to its depth squared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/binding/value/property.h"

namespace Vexa::YamlDetail {

class NodePaths {
 public:
  using PathId = std::uint32_t;

  // The result itself, the first step of every path.
  void PushRoot();
  // A field of the current node, by name.
  void PushField(std::string_view name);
  // An element of the current node, by index.
  void PushElement(std::uint32_t index);
  // Leaves the current node. Recorded paths stay.
  void Pop();
  std::size_t Depth() const noexcept { return live_.size(); }

  // Keeps the path of the current node; its id stays valid for the life of
  // this object. There must be a current node.
  PathId Record();

  // Walks a recorded path from `root`: fields by FindField, elements by
  // ElementAt. A step that finds nothing ends at the shared empty value.
  // Adds the number of steps taken to `steps`.
  const BindingProperty& Find(const BindingProperty& root, PathId id, std::uint64_t& steps) const;

 private:
  enum class StepKind : std::uint8_t { Field = 0, Element = 1, Root = 2 };

  static constexpr PathId kNotRecorded = 0xFFFFFFFFu;

  struct LiveStep {
    StepKind kind;
    std::uint32_t index;
    std::size_t nameOffset;  // into names_
    std::size_t nameLength;
    PathId recorded;
  };

  struct RecordedStep {
    PathId parent;  // kNotRecorded for the root step
    StepKind kind;
    std::uint32_t index;
    std::string name;
  };

  std::vector<LiveStep> live_;
  // The field names of the live steps, one after the other.
  std::string names_;
  std::vector<RecordedStep> recorded_;
  mutable std::vector<PathId> walk_;
};

}  // namespace Vexa::YamlDetail
