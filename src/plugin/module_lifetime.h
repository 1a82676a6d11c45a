// Which plug-in objects the host may still reach, and when one is destroyed.
//
// The host calls into a module through pointers it was handed: the module
// itself (event deliveries carry it as their context), a function's dispatch
// context and a timer record. After StopPlugin those pointers dangle, yet a
// host may still deliver a late event or timer, or be in the middle of a call
// into the module on another thread (or further up the same thread, when it
// stops the plug-in from inside HostYield). So every entry the host calls
// first looks its pointer up here, under one process-wide lock, and counts
// itself into the module it finds:
//
//   void VEXA_CDECL DeliverTimer(void* record) {
//     LiveModules::Call call = LiveModules::EnterByTimer(record);
//     if (!call) return;                       // not live: do nothing
//     call.module()->timers().Run(call.timerId());
//   }                                          // leaves; may destroy the module
//
// StopPlugin retires the module: no new call finds it, and it is destroyed at
// once when no call is inside it, otherwise by the last call to leave. The
// pointers are only ever compared here, never read, so a freed one is
// harmless.
#pragma once

#include <cstdint>

namespace Vexa {

class AppModule;

namespace LiveModules {

// A call into a live module, counted while the object lives. Empty when the
// pointer it was entered by is not live.
class [[nodiscard]] Call {
 public:
  Call() noexcept = default;
  Call(Call&& other) noexcept : module_(other.module_), timerId_(other.timerId_) { other.module_ = nullptr; }
  Call& operator=(Call&&) = delete;
  Call(const Call&) = delete;
  ~Call();

  explicit operator bool() const noexcept { return module_ != nullptr; }
  AppModule* module() const noexcept { return module_; }
  // The id of the timer a call entered by EnterByTimer is for.
  std::uint64_t timerId() const noexcept { return timerId_; }

 private:
  friend Call EnterModule(const void* module);
  friend Call EnterByDispatchContext(const void* context);
  friend Call EnterByTimer(const void* record);
  Call(AppModule* module, std::uint64_t timerId) noexcept : module_(module), timerId_(timerId) {}

  AppModule* module_ = nullptr;
  std::uint64_t timerId_ = 0;
};

// Makes `module` reachable by the host's calls. Adding it again changes
// nothing.
void Add(AppModule& module);
// A dispatch context handed to the host for one of the module's functions.
void AddDispatchContext(const void* context, AppModule& module);
void RemoveDispatchContext(const void* context);
// A timer record handed to the host, with the id the module knows it by.
void AddTimer(const void* record, AppModule& module, std::uint64_t id);
void RemoveTimer(const void* record);

// Counts a call into the module that `module`, `context` or `record` leads
// to, when that module is live and not retired.
Call EnterModule(const void* module);
Call EnterByDispatchContext(const void* context);
Call EnterByTimer(const void* record);

// Whether `module` is live and not retired.
bool IsLive(const void* module);

// Retires `module` and everything that leads to it. It is destroyed (and its
// storage released, as CreateModule made it) now when no call is inside,
// else by the last call to leave. A module that was never added is destroyed
// at once.
void Retire(AppModule* module);

// Drops every entry of `module` without destroying it: for a module that is
// destroyed some other way (one made on the stack in a test).
void Forget(const AppModule* module) noexcept;

// Destroys a module made by CreateModule and releases its storage.
void DestroyModule(AppModule* module) noexcept;

}  // namespace LiveModules
}  // namespace Vexa
