// A host function table for in-process tests of the module's host side.
//
// It records every call the module makes into the host, answers REST requests
// as a test arranges them (inline, with an error text, or as a stream read in
// chunks), keeps the subscriptions it was given so that a test can deliver
// events through them, and runs the timers it was handed when the test asks.
// Recording is locked, so host threads of a test may call in at once; the
// fake never holds its lock while it calls the plug-in.
//
//   FakeHostTable host;
//   host.answers["/qel-login/v1/session"] = FakeHostTable::Answer::Inline(session);
//   StartPlugin(module, &host.services);
//   host.Deliver("OnJsonApiEvent_qel-login_v1_session", resourceValue);
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "abi/host_table.h"
#include "binding/conversion/host_value_conversion.h"
#include "binding/value/property.h"

namespace Vexa::Testing {

struct FakeHostTable {
  struct Subscription {
    std::string name;
    std::uint32_t moduleHandle;
    HostEventCallback callback;
    void* context;
    std::uint32_t flags;
  };
  struct Line {
    std::int32_t level;
    std::string message;
  };
  // One REST request as the module sent it, its arguments read back.
  struct Request {
    std::int32_t method = 0;
    std::string url;
    bool argumentsNull = true;
    std::uint32_t argumentCount = 0;
    // Each argument's leading word is null.
    bool argumentNamesNull = true;
    std::vector<BindingProperty> arguments;
    std::uint32_t moduleHandle = 0;
    // Bytes 16 to 39 and 44 to 47 of the record.
    bool unusedZero = true;
  };
  struct Chunk {
    std::string bytes;
    bool more = false;
    bool fail = false;  // the read returns false
  };
  // How the host answers one request.
  struct Answer {
    BindingProperty body;
    const char* error = nullptr;
    std::int32_t status = 0;
    bool streamed = false;
    std::vector<Chunk> chunks;
    std::uint32_t expectedLength = 0;
    bool withClose = true;
    bool withRelease = true;

    static Answer Inline(BindingProperty body) {
      Answer answer;
      answer.body = std::move(body);
      return answer;
    }
    static Answer Text(const std::string& text) {
      BindingProperty body;
      body.SetString(text);
      return Inline(std::move(body));
    }
    static Answer Error(const char* error, std::int32_t status) {
      Answer answer;
      answer.error = error;
      answer.status = status;
      return answer;
    }
    static Answer Stream(std::vector<Chunk> chunks) {
      Answer answer;
      answer.streamed = true;
      answer.chunks = std::move(chunks);
      return answer;
    }
  };
  struct Sent {
    std::string name;
    BindingProperty payload;
    std::uint32_t word;
    void* context;
  };
  struct Timer {
    std::string name;
    HostTimerCallback callback;
    void* context;
    double delay;
    std::uint32_t zero;
    bool ran = false;
  };
  enum class WaitStep { Begin, Yield, End };
  struct Wait {
    WaitStep step;
    std::string label;
    std::uint32_t flag = 0;
    friend bool operator==(const Wait&, const Wait&) = default;
  };

  FakeHostTable() {
    current = this;
    table.request = &OnRequest;
    table.call1 = [](HostFunctionTable*, std::uint32_t, std::uint32_t) {};
    table.sendEvent = [](HostFunctionTable* self, HostEvent* event) {
      HostValue payload;
      std::memcpy(&payload, event->payload, sizeof payload);
      BindingResult value = FromHostValue(payload, "payload");
      FakeHostTable& host = From(self);
      std::lock_guard lock(host.mutex);
      host.sent.push_back({event->name, std::move(value.Value()), event->word, event->context});
    };
    table.subscribe = [](HostFunctionTable* self, const char* name, std::uint32_t handle, HostEventCallback callback,
                         void* context, std::uint32_t flags) {
      FakeHostTable& host = From(self);
      std::lock_guard lock(host.mutex);
      host.subscribed.push_back({name, handle, callback, context, flags});
      host.active[name] = host.subscribed.back();
    };
    table.unsubscribe = [](HostFunctionTable* self, const char* name, std::uint32_t handle) {
      FakeHostTable& host = From(self);
      std::lock_guard lock(host.mutex);
      host.unsubscribed.push_back({name, handle, nullptr, nullptr, 0});
      host.active.erase(name);
    };
    table.scheduleCallback = [](HostFunctionTable* self, const char* name, HostTimerCallback callback, void* context,
                                double delay, std::uint32_t zero) {
      FakeHostTable& host = From(self);
      std::lock_guard lock(host.mutex);
      host.timers.push_back({name, callback, context, delay, zero});
    };
    table.yield = [](HostFunctionTable* self) {
      FakeHostTable& host = From(self);
      std::function<void()> onYield;
      {
        std::lock_guard lock(host.mutex);
        host.waits.push_back({WaitStep::Yield, {}, 0});
        onYield = host.onYield;
      }
      if (onYield) onYield();
    };
    table.beginWait = [](HostFunctionTable* self, const char* label, std::uint32_t flag) {
      FakeHostTable& host = From(self);
      std::lock_guard lock(host.mutex);
      host.waits.push_back({WaitStep::Begin, label, flag});
    };
    table.endWait = [](HostFunctionTable* self) {
      FakeHostTable& host = From(self);
      std::lock_guard lock(host.mutex);
      host.waits.push_back({WaitStep::End, {}, 0});
    };
    table.writeLog = [](HostFunctionTable* self, std::int32_t level, const char* message) {
      FakeHostTable& host = From(self);
      std::lock_guard lock(host.mutex);
      host.lines.push_back({level, message});
    };
    services.functions = &table;
    services.moduleHandle = 0x77;
  }
  ~FakeHostTable() {
    if (current == this) current = nullptr;
    for (HostValue& body : unreleased_) DestroyHostValue(body);
  }
  FakeHostTable(const FakeHostTable&) = delete;
  FakeHostTable& operator=(const FakeHostTable&) = delete;

  static FakeHostTable& From(HostFunctionTable* self) { return *reinterpret_cast<FakeHostTable*>(self); }

  // Delivers `payload` (as the host's flat value) under `name` through the
  // active subscription of that name, with its context. False when there is
  // none.
  bool Deliver(const std::string& name, const BindingProperty& payload, std::uint32_t word = 0) {
    Subscription subscription{};
    {
      std::lock_guard lock(mutex);
      auto found = active.find(name);
      if (found == active.end()) return false;
      subscription = found->second;
    }
    HostValue flat = ToHostValue(payload);
    HostEvent event{};
    event.name = name.c_str();
    std::memcpy(event.payload, &flat, sizeof flat);
    event.word = word;
    event.context = subscription.context;
    subscription.callback(&event);
    DestroyHostValue(flat);
    return true;
  }

  // Runs every timer not run yet, once, in the order handed over; timers
  // handed over meanwhile wait for the next run. Returns how many ran.
  std::size_t RunTimers() {
    std::vector<Timer> due;
    {
      std::lock_guard lock(mutex);
      for (Timer& timer : timers) {
        if (timer.ran) continue;
        timer.ran = true;
        due.push_back(timer);
      }
    }
    for (const Timer& timer : due) timer.callback(timer.context);
    return due.size();
  }

  HostFunctionTable table{};  // first, so that the table's address is ours
  HostServices services{};

  // Arranged answers: by URL, else the default (success with an empty body).
  // onRequest, when set, decides instead and may call into the plug-in
  // before answering.
  std::map<std::string, Answer> answers;
  Answer defaultAnswer;
  std::function<Answer(const Request&)> onRequest;
  // Runs on every HostYield, after it is recorded.
  std::function<void()> onYield;

  std::mutex mutex;
  std::vector<Request> requests;
  std::vector<Sent> sent;
  std::vector<Timer> timers;
  std::vector<Wait> waits;
  std::vector<Subscription> subscribed;
  std::vector<Subscription> unsubscribed;
  std::map<std::string, Subscription> active;
  std::vector<Line> lines;
  int releases = 0;
  int reads = 0;
  int closes = 0;

 private:
  struct Stream {
    FakeHostTable* host;
    std::vector<Chunk> chunks;
    std::size_t next = 0;
  };

  static inline FakeHostTable* current = nullptr;

  static Request ReadRequest(const RestRequestRecord& record) {
    Request request;
    request.method = record.method;
    request.url = record.url != nullptr ? record.url : "";
    request.argumentsNull = record.arguments == nullptr;
    request.argumentCount = record.argumentCount;
    request.moduleHandle = record.moduleHandle;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    for (std::size_t at = offsetof(RestRequestRecord, dispatchContext); at < offsetof(RestRequestRecord, moduleHandle);
         ++at)
      request.unusedZero = request.unusedZero && bytes[at] == 0;
    for (std::size_t at = offsetof(RestRequestRecord, methodText); at < sizeof record; ++at)
      request.unusedZero = request.unusedZero && bytes[at] == 0;
    for (std::uint32_t i = 0; record.arguments != nullptr && i < record.argumentCount; ++i) {
      const RestArgument& argument = record.arguments[i];
      request.argumentNamesNull = request.argumentNamesNull && argument.name == nullptr;
      HostValue value;
      std::memcpy(&value, reinterpret_cast<const unsigned char*>(&argument) + offsetof(RestArgument, value),
                  sizeof value);
      BindingResult read = FromHostValue(value, "argument");
      request.arguments.push_back(std::move(read.Value()));
    }
    return request;
  }

  static void VEXA_CDECL OnRequest(HostFunctionTable* self, RestResponseRecord* response, RestRequestRecord* record) {
    FakeHostTable& host = From(self);
    const Request request = ReadRequest(*record);
    std::function<Answer(const Request&)> decide;
    Answer answer;
    {
      std::lock_guard lock(host.mutex);
      host.requests.push_back(request);
      decide = host.onRequest;
      if (!decide) {
        auto found = host.answers.find(request.url);
        answer = found != host.answers.end() ? found->second : host.defaultAnswer;
      }
    }
    if (decide) answer = decide(request);

    if (answer.error != nullptr) {
      response->error = answer.error;
      response->status = answer.status;
    }
    if (answer.streamed) {
      std::lock_guard lock(host.mutex);
      host.streams_.push_back({&host, answer.chunks, 0});
      response->streamRead = &Read;
      response->streamClose = answer.withClose ? &Close : nullptr;
      response->streamContext = &host.streams_.back();
      response->expectedLength = answer.expectedLength;
    } else {
      const HostValue flat = ToHostValue(answer.body);
      std::memcpy(reinterpret_cast<unsigned char*>(response) + offsetof(RestResponseRecord, value), &flat, sizeof flat);
      // Nobody will release it: the host frees it at the end.
      if (!answer.withRelease) {
        std::lock_guard lock(host.mutex);
        host.unreleased_.push_back(flat);
      }
    }
    response->release = answer.withRelease ? &Release : nullptr;
  }

  static std::uint8_t VEXA_CDECL Read(void* context, void* buffer, std::uint32_t* count, std::uint8_t* more) {
    Stream& stream = *static_cast<Stream*>(context);
    {
      std::lock_guard lock(stream.host->mutex);
      ++stream.host->reads;
    }
    if (stream.next >= stream.chunks.size()) {
      *count = 0;
      *more = 0;
      return 1;
    }
    const Chunk& chunk = stream.chunks[stream.next++];
    if (chunk.fail) return 0;
    const std::size_t n = chunk.bytes.size() < *count ? chunk.bytes.size() : *count;
    std::memcpy(buffer, chunk.bytes.data(), n);
    *count = static_cast<std::uint32_t>(n);
    *more = chunk.more ? 1 : 0;
    return 1;
  }

  static void VEXA_CDECL Close(void* context) {
    Stream& stream = *static_cast<Stream*>(context);
    std::lock_guard lock(stream.host->mutex);
    ++stream.host->closes;
  }

  static void VEXA_CDECL Release(RestResponseRecord* record) {
    HostValue flat;
    std::memcpy(&flat, reinterpret_cast<const unsigned char*>(record) + offsetof(RestResponseRecord, value),
                sizeof flat);
    DestroyHostValue(flat);
    std::memset(record, 0, sizeof *record);
    if (current != nullptr) {
      std::lock_guard lock(current->mutex);
      ++current->releases;
    }
  }

  std::deque<Stream> streams_;
  std::vector<HostValue> unreleased_;
};

}  // namespace Vexa::Testing
