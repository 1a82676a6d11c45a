// FromYaml: libyaml's events turned into a value tree.
//
// The reader keeps a stack of open nodes (the result, then every mapping and
// sequence being read, and for a moment an anchored scalar's target) and,
// alongside, the path from the result to each of them. Before each node event
// the target is chosen from the innermost open node: the field of the pending
// key in a mapping, a new element at the end of a sequence, else that node
// itself, which in a mapping means the event stands in key position. Other
// scalars and aliases are filled where they are found, without a step on
// either stack.
#include <yaml.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vexa/binding/value/property.h"
#include "vexa/binding/value/text_hash.h"
#include "vexa/codecs/yaml.h"
#include "vexa/codecs/yaml_messages.h"
#include "vexa/codecs/yaml_paths.h"
#include "vexa/codecs/yaml_scalar.h"
#include "vexa/util/format.h"

namespace Vexa {

namespace {

using YamlDetail::NodePaths;

const char* Text(const yaml_char_t* text) { return reinterpret_cast<const char*>(text); }

// The parser and its current event, released in libyaml's order on every way
// out: the last event, then the parser.
class EventParser {
 public:
  explicit EventParser(const std::string& text) {
    initialized_ = yaml_parser_initialize(&parser_) != 0;
    if (initialized_) {
      yaml_parser_set_encoding(&parser_, YAML_UTF8_ENCODING);
      yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    }
  }
  ~EventParser() {
    yaml_event_delete(&event_);
    if (initialized_) {
      yaml_parser_delete(&parser_);
    }
  }
  EventParser(const EventParser&) = delete;
  EventParser& operator=(const EventParser&) = delete;

  // The next event; false when libyaml reports an error (or could not start).
  bool Next() {
    if (!initialized_) {
      return false;
    }
    if (started_) {
      yaml_event_delete(&event_);
    }
    started_ = true;
    return yaml_parser_parse(&parser_, &event_) != 0;
  }

  const yaml_event_t& Event() const noexcept { return event_; }

  // The parser-error message, for after Next() returned false.
  std::string ErrorMessage() const {
    if (!initialized_ || parser_.problem == nullptr) {
      // libyaml names no problem when it runs out of memory.
      return FormatMessage(YamlDetail::kParserError, "memory error", std::uint64_t{0}, std::uint64_t{0});
    }
    return FormatMessage(YamlDetail::kParserError, parser_.problem,
                         static_cast<std::uint64_t>(parser_.problem_mark.line),
                         static_cast<std::uint64_t>(parser_.problem_mark.column));
  }

 private:
  yaml_parser_t parser_{};
  yaml_event_t event_{};
  bool initialized_ = false;
  bool started_ = false;
};

// The string table's keyed hash: a document cannot choose anchor names that
// crowd one bucket.
struct AnchorHash {
  std::size_t operator()(const std::string& name) const noexcept { return TextHash(name); }
};

// What an anchor stands for: the place of an anchored node, or the text of an
// anchored mapping key.
//
// An anchored mapping or sequence is open while it is being read, and an
// alias to it then would copy a node that contains the alias: a cycle. Each
// open node keeps its own anchor. An anchor on a mapping key stands for the
// key's text, which is complete once read, so it is never open: an alias to it
// inside the same mapping is no cycle, and the mapping's own anchor is not
// lost.
struct Anchor {
  bool isKey;
  bool open;
  NodePaths::PathId path;
  std::string key;
};

// An open anchored node: its level on the node stack and its anchor (the
// anchor table's entries do not move).
struct OpenAnchor {
  std::size_t depth;
  Anchor* anchor;
};

class YamlReader {
 public:
  YamlReader(BindingResult& result, std::size_t inputSize) : result_(result), anchors_(8) {
    anchors_.max_load_factor(1.0f);
    const std::uint64_t perByte = kYamlAliasBudgetPerByte;
    const std::uint64_t size = inputSize;
    budget_ =
        size > (UINT64_MAX - kYamlAliasBudgetFloor) / perByte ? UINT64_MAX : kYamlAliasBudgetFloor + size * perByte;
    open_.reserve(32);
    open_.push_back(&result.Value());
    paths_.PushRoot();
  }

  // Handles one event; false once the result has failed.
  bool Handle(const yaml_event_t& event) {
    switch (event.type) {
      case YAML_DOCUMENT_START_EVENT:
        // An empty first document closes the result without giving it a
        // value; any second document is refused, so nothing reads past
        // the node stack.
        if (documentSeen_) {
          return Fail(YamlDetail::kMultiDocument);
        }
        documentSeen_ = true;
        return true;
      case YAML_ALIAS_EVENT:
        return Alias(event);
      case YAML_SCALAR_EVENT:
        return Scalar(event);
      case YAML_SEQUENCE_START_EVENT:
        return StartContainer(event, event.data.sequence_start.anchor, true);
      case YAML_MAPPING_START_EVENT:
        return StartContainer(event, event.data.mapping_start.anchor, false);
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        // The node that ends is the innermost open one.
        if (!ChooseTarget(event.type == YAML_SEQUENCE_END_EVENT)) {
          return false;
        }
        Pop();
        return true;
      default:
        return true;
    }
  }

 private:
  struct Target {
    BindingProperty* value;
    // The innermost open mapping itself: the event is in key position.
    bool isKey;
    // A new field (named by pendingKey_) or element (at `index`), not yet
    // on the node stack; otherwise the target is the innermost open node.
    bool isNew;
    bool isField;
    std::uint32_t index;
  };

  // Chooses the event's target, adding it when it is a new field or
  // element. A new target is not opened here: a scalar or alias is filled
  // and done, and only a mapping, a sequence or an anchored scalar needs its
  // place on the stacks (Enter). False (after failing the result) when no
  // node is open, which a well-formed event stream never gives.
  bool ChooseTarget(bool sequenceEnd) {
    if (open_.empty()) [[unlikely]] {
      return Fail(YamlDetail::kMultiDocument);
    }
    BindingProperty& open = *open_.back();
    if (open.Kind() == BindingPropertyKind::Structure) {
      if (!hasPendingKey_) {
        target_ = {&open, true, false, false, 0};
        return true;
      }
      hasPendingKey_ = false;
      target_ = {&open.GetField(pendingKey_), false, true, true, 0};
      return true;
    }
    if (open.Kind() == BindingPropertyKind::Collection && !sequenceEnd) {
      const std::uint32_t index = open.Size();
      target_ = {&open.AppendElement(), false, true, false, index};
      return true;
    }
    target_ = {&open, false, false, false, 0};
    return true;
  }

  // Opens a new target: it becomes the innermost open node.
  void Enter() {
    open_.push_back(target_.value);
    if (target_.isField) {
      paths_.PushField(pendingKey_);
    } else {
      paths_.PushElement(target_.index);
    }
  }

  // Done with a scalar's or alias's target: one that was already open (the
  // result itself) closes.
  void Leave() {
    if (!target_.isNew) {
      Pop();
    }
  }

  bool Alias(const yaml_event_t& event) {
    if (!ChooseTarget(false)) {
      return false;
    }
    const char* name = Text(event.data.alias.anchor);
    const auto found = anchors_.find(name);
    if (found == anchors_.end()) {
      return FailAt(YamlDetail::kUndefinedAlias, event, name);
    }
    const Anchor& anchor = found->second;
    if (anchor.open) {
      return FailAt(YamlDetail::kCyclicAlias, event, name);
    }

    std::uint64_t cost = 0;
    const BindingProperty* source = nullptr;
    if (anchor.isKey) {
      cost = anchor.key.size();
    } else {
      source = &paths_.Find(result_.Value(), anchor.path, cost);
    }
    if (target_.isKey) {
      // An alias as a mapping key stands for the text of what it names.
      if (source != nullptr && source->Kind() != BindingPropertyKind::String) {
        return FailAt(YamlDetail::kInvalidKey, event);
      }
      if (!Spend(cost, event, name)) {
        return false;
      }
      SetPendingKey(source != nullptr ? std::string_view(source->GetString()) : std::string_view(anchor.key));
      return true;
    }
    if (source != nullptr && cost <= Remaining()) {
      cost += CopyCost(*source, Remaining() - cost);
    }
    if (!Spend(cost, event, name)) {
      return false;
    }
    if (source != nullptr) {
      target_.value->Assign(*source);
    } else {
      target_.value->SetString(anchor.key);
    }
    Leave();
    return true;
  }

  bool Scalar(const yaml_event_t& event) {
    if (!ChooseTarget(false)) {
      return false;
    }
    const auto& scalar = event.data.scalar;
    const char* text = Text(scalar.value);
    const char* tag = Text(scalar.tag);
    if (target_.isKey) {
      if (tag != nullptr && std::strcmp(tag, YamlDetail::kStrTag) != 0) {
        return FailAt(YamlDetail::kInvalidKey, event);
      }
      SetPendingKey(std::string_view(text, scalar.length));
      if (scalar.anchor != nullptr) {
        return EnterKeyAnchor(event, Text(scalar.anchor), std::string(text, scalar.length));
      }
      return true;
    }
    const bool quoted =
        scalar.style == YAML_SINGLE_QUOTED_SCALAR_STYLE || scalar.style == YAML_DOUBLE_QUOTED_SCALAR_STYLE;
    if (!YamlDetail::ResolveScalar(result_, *target_.value, text, scalar.length, tag, quoted)) {
      return false;
    }
    if (scalar.anchor != nullptr && !AnchorScalar(event, Text(scalar.anchor))) {
      return false;
    }
    Leave();
    return true;
  }

  bool StartContainer(const yaml_event_t& event, const yaml_char_t* anchor, bool sequence) {
    if (!ChooseTarget(false)) {
      return false;
    }
    if (target_.isKey) {
      return FailAt(sequence ? YamlDetail::kUnexpectedSequence : YamlDetail::kUnexpectedMapping, event);
    }
    if (target_.isNew) {
      Enter();
    }
    // The target and every container around it are open.
    if (open_.size() > kYamlMaxDepth) {
      return Fail(FormatMessage(YamlDetail::kTooDeep, kYamlMaxDepth, Line(event), Column(event)));
    }
    if (sequence) {
      target_.value->MakeCollection();
    } else {
      target_.value->MakeStructure();
    }
    return anchor == nullptr || EnterNodeAnchor(event, Text(anchor), true);
  }

  // ---- Anchors ------------------------------------------------------------------

  bool EnterNodeAnchor(const yaml_event_t& event, const char* name, bool staysOpen) {
    if (anchors_.find(name) != anchors_.end()) {
      return FailAt(YamlDetail::kDuplicateAnchor, event, name);
    }
    const auto entry = anchors_.emplace(name, Anchor{false, staysOpen, paths_.Record(), {}}).first;
    if (staysOpen) {
      openAnchors_.push_back({open_.size() - 1, &entry->second});
    }
    return true;
  }

  // An anchored scalar's place is recorded with its target open for the
  // moment.
  bool AnchorScalar(const yaml_event_t& event, const char* name) {
    if (!target_.isNew) {
      return EnterNodeAnchor(event, name, false);
    }
    Enter();
    const bool entered = EnterNodeAnchor(event, name, false);
    Pop();
    return entered;
  }

  bool EnterKeyAnchor(const yaml_event_t& event, const char* name, std::string key) {
    if (anchors_.find(name) != anchors_.end()) {
      return FailAt(YamlDetail::kDuplicateAnchor, event, name);
    }
    anchors_.emplace(name, Anchor{true, false, 0, std::move(key)});
    return true;
  }

  // ---- Alias budget --------------------------------------------------------------

  std::uint64_t Remaining() const noexcept { return budget_ - spent_; }

  // What copying `value` costs: one unit per value and per byte of text,
  // blob or field name. Stops counting once past `limit`.
  std::uint64_t CopyCost(const BindingProperty& value, std::uint64_t limit) {
    std::uint64_t cost = 0;
    pending_.clear();
    pending_.push_back(&value);
    while (!pending_.empty() && cost <= limit) {
      const BindingProperty* next = pending_.back();
      pending_.pop_back();
      cost += 1;
      switch (next->Kind()) {
        case BindingPropertyKind::String:
        case BindingPropertyKind::Blob:
          cost += next->Size();
          break;
        case BindingPropertyKind::Collection:
          for (const BindingProperty& element : next->Elements()) {
            pending_.push_back(&element);
          }
          break;
        case BindingPropertyKind::Structure:
          for (const auto field : next->Fields()) {
            cost += field.name.text.size();
            pending_.push_back(&field.value);
          }
          break;
        default:
          break;
      }
    }
    return cost;
  }

  bool Spend(std::uint64_t cost, const yaml_event_t& event, const char* name) {
    if (cost > Remaining()) {
      return Fail(FormatMessage(YamlDetail::kAliasBudget, name, budget_, Line(event), Column(event)));
    }
    spent_ += cost;
    return true;
  }

  // ---- Stacks and failures ---------------------------------------------------------

  void SetPendingKey(std::string_view key) {
    pendingKey_.assign(key.data(), key.size());
    hasPendingKey_ = true;
  }

  void Pop() {
    open_.pop_back();
    paths_.Pop();
    while (!openAnchors_.empty() && openAnchors_.back().depth >= open_.size()) {
      openAnchors_.back().anchor->open = false;
      openAnchors_.pop_back();
    }
  }

  static std::uint64_t Line(const yaml_event_t& event) { return std::uint64_t{event.start_mark.line} + 1; }
  static std::uint64_t Column(const yaml_event_t& event) { return std::uint64_t{event.start_mark.column} + 1; }

  bool Fail(std::string_view message) {
    result_.SetFailure(message);
    return false;
  }

  bool FailAt(const char* format, const yaml_event_t& event) {
    return Fail(FormatMessage(format, Line(event), Column(event)));
  }

  bool FailAt(const char* format, const yaml_event_t& event, const char* name) {
    return Fail(FormatMessage(format, name, Line(event), Column(event)));
  }

  BindingResult& result_;
  std::vector<BindingProperty*> open_;
  NodePaths paths_;
  Target target_{nullptr, false, false, false, 0};
  std::string pendingKey_;
  // Kept apart from the text so that an empty key is a key.
  bool hasPendingKey_ = false;
  std::unordered_map<std::string, Anchor, AnchorHash> anchors_;
  std::vector<OpenAnchor> openAnchors_;
  bool documentSeen_ = false;
  std::uint64_t budget_ = 0;
  std::uint64_t spent_ = 0;
  std::vector<const BindingProperty*> pending_;
};

}  // namespace

BindingResult FromYaml(const std::string& text) {
  BindingResult result;
  EventParser parser(text);
  YamlReader reader(result, text.size());
  bool parsed = parser.Next();
  while (parsed && parser.Event().type != YAML_STREAM_END_EVENT) {
    if (!reader.Handle(parser.Event())) {
      return result;
    }
    parsed = parser.Next();
  }
  if (!parsed) {
    result.SetFailure(parser.ErrorMessage());
  }
  return result;
}

}  // namespace Vexa
