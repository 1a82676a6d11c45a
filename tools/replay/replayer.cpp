/*
 * Replays a recording with the replayer acting as the library's host. Run walks the records in
 * order and hands each recorded call into the library to Perform, which makes it through
 * CallLibrary and then matches the recorded return. While a call runs, the library's host calls
 * arrive through the static functions in the table. Each one finds its replayer through Of and is
 * matched by HostCall against the next unconsumed record owned by the innermost call on stack_.
 * NextOf makes any recorded call into the library it meets on the way, which nests calls, and
 * consumed_ marks every record already used.
 */
#include "tools/replay/replayer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vexa/codecs/json.h"
#include "vexa/plugin/recording/boundary_records.h"

namespace Vexa::Replay {
namespace {

// Result of NextOf when no record is found; it is the largest size_t, which no index reaches.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// Difference prints this many records before the faulty one plus that record: at index 5 it prints
// 2 to 5, and at index 1 it prints 0 to 1.
constexpr std::size_t kLinesBefore = 3;
// Shown cuts longer texts to this many characters and adds "...", so a 401-character text prints
// as 400 characters plus "...".
constexpr std::size_t kShownChars = 400;

// Yields depend on the host's timing, so Run, Perform and HostCall pass over recorded yields the
// library does not make.
bool IsYield(const Record& record) { return record.kind == RecordKind::Out && record.call == "yield"; }

std::string Shown(const std::string& text) {
  return text.size() <= kShownChars ? text : text.substr(0, kShownChars) + "...";
}

}  // namespace

// consumed_ and uses_ hold one entry per record, indexed like recording_.records.
Replayer::Replayer(const RecordingReadResult& recording, Host::PluginLoader& loader, std::ostream& out, bool all)
    : recording_(recording),
      loader_(loader),
      out_(out),
      all_(all),
      mask_(recording.header.masked),
      consumed_(recording.records.size(), false),
      uses_(recording.records.size(), 0) {
  // The initialisation is positional: each pointer fills the HostFunctionTable field at the same
  // position.
  table_.functions = HostFunctionTable{&Request,   &Call1,    &SendEvent,  &Subscribe, &Unsubscribe,
                                       &ScheduleCallback, &YieldToHost, &BeginWait, &EndWait, &WriteLog};
  // The library receives &table_.functions through services_. Because functions is Table's first
  // member, that pointer also reaches this field.
  table_.replayer = this;
}

// This cast is valid only for the pointer handed out in services_, because it relies on functions
// being Table's first member.
Replayer& Replayer::Of(HostFunctionTable* self) noexcept { return *reinterpret_cast<Table*>(self)->replayer; }

std::size_t Replayer::Run() {
  for (std::size_t i = 0; i < recording_.records.size() && !ended_; ++i) {
    // Records consumed by nested matching inside host calls are skipped here.
    if (consumed_[i]) continue;
    const Record& record = recording_.records[i];
    consumed_[i] = true;
    if (record.kind == RecordKind::In) {
      Perform(i);
    } else if (!IsYield(record)) {
      // An unconsumed host call at the top level is one the library never made.
      Difference(&record, "the library did not make this call");
    }
  }
  // Stops the library if the loader still holds it, for example when the replay ended before a
  // recorded stop.
  if (loader_.holdsPlugin()) loader_.Stop();
  return differences_;
}

// Both sides are masked with the recording's mask before comparing. For an empty value the result
// is the text "null".
std::string Replayer::Normal(BindingProperty value) const {
  if (value.IsEmpty()) return "null";
  mask_.Mask(value);
  // Through the recording's own form, so that both sides read back alike.
  BindingResult read = FromJson(ToJson(value));
  // Round-tripping through JSON makes numbers read back the way the recording's do, for example a
  // non-negative signed value as unsigned. If parsing fails, the directly written form is used.
  return read.Succeeded() ? ToJson(read.Value()) : ToJson(value);
}

void Replayer::Difference(const Record* at, const std::string& what, const std::string& recorded,
                          const std::string& replayed) {
  // Once ended_ is set, nothing more is counted or printed.
  if (ended_) return;
  ++differences_;
  // The line is 0 for a host call that has no record, such as one after the recording's end.
  const std::size_t line = at != nullptr ? at->line : 0;
  out_ << "vexa-replay: difference at line " << line << ": " << what << "\n";
  if (!recorded.empty() || !replayed.empty()) {
    out_ << "  recorded: " << Shown(recorded) << "\n";
    out_ << "  replayed: " << Shown(replayed) << "\n";
  }
  if (at != nullptr) {
    // The index is found by pointer arithmetic, so `at` must point into recording_.records.
    const std::size_t index = static_cast<std::size_t>(at - recording_.records.data());
    out_ << "  the recording up to it:\n";
    for (std::size_t i = index >= kLinesBefore ? index - kLinesBefore : 0; i <= index; ++i) {
      out_ << "  " << recording_.records[i].line << ": " << Shown(recording_.records[i].text) << "\n";
    }
  }
  // _Exit skips destructors and stream flushing, so out_ and all C stdio buffers are flushed
  // first.
  out_.flush();
  if (!all_) {
    // The library may be inside a call of ours: end here, as the first
    // difference is all that was asked for.
    std::fflush(nullptr);
    std::_Exit(1);
  }
}

std::size_t Replayer::NextOf(std::uint64_t owner) {
  while (cursor_ < consumed_.size() && consumed_[cursor_]) ++cursor_;
  // cursor_ only skips a consumed prefix; unconsumed records further on are still checked one by
  // one.
  for (std::size_t i = cursor_; i < recording_.records.size(); ++i) {
    if (consumed_[i]) continue;
    const Record& record = recording_.records[i];
    // A call into the library recorded here happened on another thread or inside a host call. It
    // is made now, nested inside whatever call is running.
    if (record.kind == RecordKind::In) {
      consumed_[i] = true;
      Perform(i);
      if (ended_) return kNone;
      continue;
    }
    // Records owned by other calls are left unconsumed for their own owner to find.
    if (record.owner == owner) return i;
  }
  return kNone;
}

const Record* Replayer::HostCall(const char* call, BindingProperty args) {
  if (ended_) return nullptr;
  // The innermost recorded call being made owns the host call; outside any call the owner is 0.
  const std::uint64_t owner = stack_.empty() ? 0 : stack_.back();
  const bool yield = std::strcmp(call, "yield") == 0;
  std::size_t index = NextOf(owner);
  // How many turns a wait takes is the host's timing, not the library's
  // behaviour: recorded yields the library does not make are passed over,
  // and a yield the recording does not have is answered all the same.
  while (!yield && index != kNone && IsYield(recording_.records[index])) {
    consumed_[index] = true;
    index = NextOf(owner);
  }
  // A yield with no recorded yield next is answered with null and reported as no difference.
  if (yield && (index == kNone || !IsYield(recording_.records[index]))) return nullptr;
  if (index == kNone) {
    // A stopped recording that runs out ends the replay quietly; any other recording that runs out
    // counts as a difference.
    if (recording_.stopped) {
      ended_ = true;
    } else {
      Difference(nullptr, std::string("the library called ") + call + " on the host after the recording's end", "",
                 Normal(std::move(args)));
    }
    return nullptr;
  }
  const Record& record = recording_.records[index];
  // A Ret here means the library made an extra host call before returning.
  if (record.kind == RecordKind::Ret || record.call != call) {
    Difference(&record, std::string("the library called ") + call + " on the host; the recording has " +
                            (record.kind == RecordKind::Ret ? "the call's return" : record.call) + " here",
               "", Normal(std::move(args)));
    return nullptr;
  }
  // A line standing for several calls stays available until used count times: with a count of 3,
  // the third use consumes it.
  consumed_[index] = ++uses_[index] >= record.count;
  const std::string recorded = Normal(record.args);
  const std::string replayed = Normal(std::move(args));
  if (recorded != replayed) Difference(&record, std::string("the host call ") + call + " differs", recorded, replayed);
  return &record;
}

void Replayer::Perform(std::size_t index) {
  const Record& record = recording_.records[index];
  // Pushing the number makes host calls during this call match the records it owns.
  stack_.push_back(record.number);
  bool compare = true;
  BindingProperty answer = CallLibrary(record, compare);
  stack_.pop_back();
  // If the replay ended during the call, no return is matched.
  if (ended_) return;
  for (;;) {
    const std::size_t next = NextOf(record.number);
    if (next == kNone) {
      // With no return found, a stopped recording ends the replay. Otherwise the call's answer is
      // left uncompared.
      ended_ = ended_ || recording_.stopped;
      return;
    }
    const Record& found = recording_.records[next];
    consumed_[next] = true;
    if (IsYield(found)) continue;
    // Any host call still owned by this call before its return is one the library skipped.
    if (found.kind == RecordKind::Out) {
      Difference(&found, "the library did not call " + found.call + " on the host");
      continue;
    }
    // compare is false only for "memory", whose figures are not compared.
    if (compare) {
      const std::string recorded = Normal(found.answer);
      const std::string replayed = Normal(std::move(answer));
      if (recorded != replayed) Difference(&found, "the answer to " + record.call + " differs", recorded, replayed);
    }
    return;
  }
}

BindingProperty Replayer::CallLibrary(const Record& record, bool& compare) {
  // The answer starts as an empty structure, so calls with no result compare equal to their
  // recorded answer.
  BindingProperty answer;
  answer.MakeStructure();
  const BindingProperty& args = record.args;
  if (record.call == "handshake") {
    const BindingProperty& host = args.FindField("host");
    Host::HostVersion version{static_cast<std::uint32_t>(host.ElementAt(0).GetUnsigned()),
                              static_cast<std::uint32_t>(host.ElementAt(1).GetUnsigned()),
                              static_cast<std::uint32_t>(host.ElementAt(2).GetUnsigned())};
    if (loader_.Handshake(version)) {
      // The answer becomes the handshake's own record. functions_ collects every offered name the
      // loader can find.
      answer = Recording::HandshakeAnswer(loader_.handshake());
      for (const BindingProperty& name : answer.FindField("functions").Elements()) {
        if (auto target = loader_.FindFunction(name.GetString())) functions_[name.GetString()] = *target;
      }
    }
  } else if (record.call == "start") {
    // services_ is a member, so the table pointer it carries outlives Start.
    services_ = HostServices{&table_.functions, static_cast<std::uint32_t>(args.FindField("handle").GetUnsigned())};
    answer.GetField("result").SetUnsigned(loader_.Start(services_) ? 1 : 0);
  } else if (record.call == "stop") {
    loader_.Stop();
  } else if (record.call == "memory") {
    compare = false;
    loader_.ReadMemoryStats();
  } else if (record.call == "dispatch") {
    const auto found = functions_.find(args.FindField("function").GetString());
    // An unknown name falls back to another entry at the next step; with no entries at all there
    // is nothing to call.
    if (found == functions_.end() && functions_.empty()) {
      Difference(&record, "no function of the library can be called here");
      return answer;
    }
    // A function the recording could not name went through a context that
    // was not live: replayed through any entry with no context at all.
    const Host::FunctionTarget target =
        found != functions_.end() ? found->second : Host::FunctionTarget{functions_.begin()->second.dispatch, nullptr};
    // The request is built in store_, so its texts and arrays outlive the dispatch.
    RestRequestRecord request = store_.Request(args.FindField("request"), target.context);
    RestResponseRecord response{};
    target.dispatch(&response, &request);
    answer.GetField("response") = Recording::ResponseRecord(response);
    // The stream is closed and the response released only after the response has been recorded.
    if (response.streamClose != nullptr) response.streamClose(response.streamContext);
    if (response.release != nullptr) response.release(&response);
  } else if (record.call == "event") {
    const auto found = subscriptions_.find(args.FindField("name").GetString());
    if (found == subscriptions_.end()) {
      Difference(&record, "the event has no subscription in the replay");
      return answer;
    }
    HostEvent event = store_.Event(args, found->second.second);
    found->second.first(&event);
  } else if (record.call == "timer") {
    // A missing timer field reads as -1 and is reported below. Otherwise the value indexes timers_
    // in scheduling order.
    const std::int64_t timer = IntegerOf(args.FindField("timer"), -1);
    if (timer < 0 || static_cast<std::size_t>(timer) >= timers_.size()) {
      Difference(&record, "the timer was not scheduled in the replay");
      return answer;
    }
    timers_[static_cast<std::size_t>(timer)].first(timers_[static_cast<std::size_t>(timer)].second);
  } else {
    Difference(&record, "the replayer does not know the call " + record.call);
  }
  return answer;
}

void VEXA_CDECL Replayer::Request(HostFunctionTable* self, RestResponseRecord* response, RestRequestRecord* request) {
  Replayer& replayer = Of(self);
  const Record* record =
      replayer.HostCall("request", request != nullptr ? Recording::RequestRecord(*request) : BindingProperty());
  // Even without a response to fill, the call has already been matched above.
  if (response == nullptr) return;
  if (record != nullptr) {
    replayer.store_.FillResponse(*response, record->answer);
  } else {
    // With no recorded answer, the library gets a failed response carrying an error instead of an
    // empty one.
    BindingProperty failure;
    failure.GetField("error").SetString("the recording has no answer here");
    failure.GetField("failed").SetUnsigned(1);
    replayer.store_.FillResponse(*response, failure);
  }
}

void VEXA_CDECL Replayer::Call1(HostFunctionTable* self, std::uint32_t first, std::uint32_t second) {
  Of(self).HostCall("call1", Recording::Call1Record(first, second));
}

void VEXA_CDECL Replayer::SendEvent(HostFunctionTable* self, HostEvent* event) {
  Of(self).HostCall("send", event != nullptr ? Recording::EventRecord(*event) : BindingProperty());
}

void VEXA_CDECL Replayer::Subscribe(HostFunctionTable* self, const char* eventName, std::uint32_t moduleHandle,
                                    HostEventCallback callback, void* context, std::uint32_t flags) {
  Replayer& replayer = Of(self);
  // Known before the line is matched: a delivery may come before it.
  if (eventName != nullptr) replayer.subscriptions_[eventName] = {callback, context};
  replayer.HostCall("subscribe", Recording::SubscribeRecord(eventName, moduleHandle, flags));
}

void VEXA_CDECL Replayer::Unsubscribe(HostFunctionTable* self, const char* eventName, std::uint32_t moduleHandle) {
  Replayer& replayer = Of(self);
  replayer.HostCall("unsubscribe", Recording::UnsubscribeRecord(eventName, moduleHandle));
  // The subscription is erased only after matching, so an event delivered while matching still
  // finds it.
  if (eventName != nullptr) replayer.subscriptions_.erase(eventName);
}

void VEXA_CDECL Replayer::ScheduleCallback(HostFunctionTable* self, const char* name, HostTimerCallback callback,
                                           void* context, double delaySeconds, std::uint32_t zero) {
  Replayer& replayer = Of(self);
  // Numbered in the order scheduled, as the recorder numbers them.
  replayer.timers_.emplace_back(callback, context);
  replayer.HostCall("schedule", Recording::ScheduleRecord(name, delaySeconds, zero));
}

// The yield is matched only if one is recorded next; otherwise HostCall returns null and no
// difference is reported.
void VEXA_CDECL Replayer::YieldToHost(HostFunctionTable* self) { Of(self).HostCall("yield", BindingProperty()); }

void VEXA_CDECL Replayer::BeginWait(HostFunctionTable* self, const char* label, std::uint32_t zero) {
  Of(self).HostCall("beginWait", Recording::WaitRecord(label, zero));
}

void VEXA_CDECL Replayer::EndWait(HostFunctionTable* self) { Of(self).HostCall("endWait", BindingProperty()); }

void VEXA_CDECL Replayer::WriteLog(HostFunctionTable* self, std::int32_t level, const char* message) {
  Of(self).HostCall("log", Recording::LogRecord(level, message));
}

}  // namespace Vexa::Replay
