/*
 * Records where YAML nodes sit so that their values can be found again from the root. live_ holds
 * one step per open level, and the steps' field names are stored back to back in names_. Record
 * copies the open levels into recorded_ and gives each one its parent's id. Find follows those ids
 * back to the root and walks down again. Push and Pop calls must pair as nesting opens and closes.
 */
#include "vexa/codecs/yaml_paths.h"

namespace Vexa::YamlDetail {

void NodePaths::PushRoot() { live_.push_back({StepKind::Root, 0, names_.size(), 0, kNotRecorded}); }

void NodePaths::PushField(std::string_view name) {
  live_.push_back({StepKind::Field, 0, names_.size(), name.size(), kNotRecorded});
  names_.append(name);
}

void NodePaths::PushElement(std::uint32_t index) {
  live_.push_back({StepKind::Element, index, names_.size(), 0, kNotRecorded});
}

void NodePaths::Pop() {
  // Truncating names_ to the level's offset drops this level's name, and only that name, because
  // names are appended in push order.
  names_.resize(live_.back().nameOffset);
  live_.pop_back();
}

// Needs at least one open level; returns the id of the innermost one.
NodePaths::PathId NodePaths::Record() {
  // Levels above the deepest recorded one are recorded already, so each
  // level is visited here once while it is open.
  std::size_t first = live_.size();
  while (first > 0 && live_[first - 1].recorded == kNotRecorded) {
    --first;
  }
  for (std::size_t level = first; level < live_.size(); ++level) {
    LiveStep& step = live_[level];
    const PathId parent = level == 0 ? kNotRecorded : live_[level - 1].recorded;
    recorded_.push_back({parent, step.kind, step.index, names_.substr(step.nameOffset, step.nameLength)});
    step.recorded = static_cast<PathId>(recorded_.size() - 1);
  }
  return live_.back().recorded;
}

const BindingProperty& NodePaths::Find(const BindingProperty& root, PathId id, std::uint64_t& steps) const {
  walk_.clear();
  for (PathId at = id; at != kNotRecorded; at = recorded_[at].parent) {
    walk_.push_back(at);
  }
  // The caller adds the path's depth to its running count of steps walked.
  steps += walk_.size();
  const BindingProperty* value = &root;
  for (auto it = walk_.rbegin(); it != walk_.rend(); ++it) {
    const RecordedStep& step = recorded_[*it];
    if (step.kind == StepKind::Field) {
      value = &value->FindField(step.name);
    } else if (step.kind == StepKind::Element) {
      value = &value->ElementAt(step.index);
    }
  }
  return *value;
}

}  // namespace Vexa::YamlDetail
