/*
 * Keeps, under one mutex, which modules the host may still call into and which dispatch contexts
 * and timer records lead to each. An Enter function raises a found module's call count and returns
 * a Call, whose destructor lowers it again. Retire drops a module's contexts and timers and marks
 * it retired. The module is then destroyed by Retire when no call is inside, or else by the Call
 * that brings the count to zero, and always after the lock is released.
 */
#include "vexa/plugin/module_lifetime.h"

#include <iterator>
#include <map>
#include <mutex>
#include <new>

#include "vexa/binding/value/page_pool.h"
#include "vexa/plugin/app_module.h"

namespace Vexa::LiveModules {
namespace {

struct ModuleEntry {
  // Number of Call objects alive for this module; a retired module is destroyed only when this
  // returns to zero.
  std::uint32_t calls = 0;
  bool retired = false;
};

struct TimerEntry {
  AppModule* module = nullptr;
  std::uint64_t id = 0;
};

// Ordered maps free their nodes on erase, so a module's start-to-stop cycle
// leaves the plug-in's bytes in use where it found them.
struct Tables {
  // Guards all three maps; every function below takes it, and std::mutex is not recursive.
  std::mutex mutex;
  std::map<const void*, ModuleEntry> modules;
  std::map<const void*, AppModule*> contexts;
  std::map<const void*, TimerEntry> timers;
};

// Built on first use and never allocating by itself; it lives as long as the
// library.
Tables& Live() {
  static Tables tables;
  return tables;
}

template <class Map>
void EraseOf(Map& map, const AppModule* module) {
  // Erase hands back the following node, so one pass drops every entry owned by the module without
  // touching a freed iterator.
  for (auto it = map.begin(); it != map.end();) {
    const AppModule* owner;
    if constexpr (std::is_same_v<typename Map::mapped_type, TimerEntry>) {
      owner = it->second.module;
    } else {
      owner = it->second;
    }
    it = owner == module ? map.erase(it) : std::next(it);
  }
}

// Counts a call into `module` when it is live; called under the lock.
bool CountIn(Tables& tables, const void* module) {
  auto found = tables.modules.find(module);
  // A retired module stays in the table while calls are inside it, but no new call counts into it.
  if (found == tables.modules.end() || found->second.retired) return false;
  ++found->second.calls;
  return true;
}

}  // namespace

Call::~Call() {
  if (module_ == nullptr) return;
  bool destroy = false;
  {
    Tables& tables = Live();
    std::lock_guard lock(tables.mutex);
    auto found = tables.modules.find(module_);
    // Absent when Forget dropped the module meanwhile; then this call destroys nothing.
    if (found == tables.modules.end()) return;
    // Example: Retire ran with one call inside (calls 1, retired true); this call brings calls to
    // 0, erases the entry and destroys the module.
    if (--found->second.calls == 0 && found->second.retired) {
      tables.modules.erase(found);
      destroy = true;
    }
  }
  // Outside the lock, so the module's destructor does not run while the table's mutex is held.
  if (destroy) DestroyModule(module_);
}

void Add(AppModule& module) {
  Tables& tables = Live();
  std::lock_guard lock(tables.mutex);
  // try_emplace leaves an existing entry, with its count and retired flag, untouched.
  tables.modules.try_emplace(&module);
}

void AddDispatchContext(const void* context, AppModule& module) {
  Tables& tables = Live();
  std::lock_guard lock(tables.mutex);
  // Assignment replaces whatever module a reused context pointer was mapped to before.
  tables.contexts[context] = &module;
}

void RemoveDispatchContext(const void* context) {
  Tables& tables = Live();
  std::lock_guard lock(tables.mutex);
  tables.contexts.erase(context);
}

void AddTimer(const void* record, AppModule& module, std::uint64_t id) {
  Tables& tables = Live();
  std::lock_guard lock(tables.mutex);
  tables.timers[record] = TimerEntry{&module, id};
}

void RemoveTimer(const void* record) {
  Tables& tables = Live();
  std::lock_guard lock(tables.mutex);
  tables.timers.erase(record);
}

Call EnterModule(const void* module) {
  Tables& tables = Live();
  std::lock_guard lock(tables.mutex);
  if (!CountIn(tables, module)) return {};
  // The table is keyed by the module's own address, so the looked-up pointer is the module; calls
  // entered this way carry timer id 0.
  return Call(const_cast<AppModule*>(static_cast<const AppModule*>(module)), 0);
}

Call EnterByDispatchContext(const void* context) {
  Tables& tables = Live();
  std::lock_guard lock(tables.mutex);
  auto found = tables.contexts.find(context);
  if (found == tables.contexts.end() || !CountIn(tables, found->second)) return {};
  return Call(found->second, 0);
}

Call EnterByTimer(const void* record) {
  Tables& tables = Live();
  std::lock_guard lock(tables.mutex);
  auto found = tables.timers.find(record);
  if (found == tables.timers.end() || !CountIn(tables, found->second.module)) return {};
  return Call(found->second.module, found->second.id);
}

bool IsLive(const void* module) {
  Tables& tables = Live();
  std::lock_guard lock(tables.mutex);
  auto found = tables.modules.find(module);
  // The answer can be stale once the lock is released; only a Call keeps a module from being
  // destroyed.
  return found != tables.modules.end() && !found->second.retired;
}

void Retire(AppModule* module) {
  if (module == nullptr) return;
  bool destroy = true;
  {
    Tables& tables = Live();
    std::lock_guard lock(tables.mutex);
    // Contexts and timers are dropped whatever the call count, so no later host call by context or
    // record reaches the module while calls still hold it.
    EraseOf(tables.contexts, module);
    EraseOf(tables.timers, module);
    auto found = tables.modules.find(module);
    if (found != tables.modules.end()) {
      found->second.retired = true;
      if (found->second.calls != 0) {
        destroy = false;
      } else {
        tables.modules.erase(found);
      }
    }
  }
  if (destroy) DestroyModule(module);
}

void Forget(const AppModule* module) noexcept {
  Tables& tables = Live();
  std::lock_guard lock(tables.mutex);
  EraseOf(tables.contexts, module);
  EraseOf(tables.timers, module);
  // Nothing is destroyed here; a Call still outstanding then finds no entry and leaves without
  // destroying.
  tables.modules.erase(module);
}

void DestroyModule(AppModule* module) noexcept {
  if (module == nullptr) return;
  // Mirrors CreateModule's placement construction: the destructor runs explicitly and the raw
  // storage goes back through ::operator delete.
  module->~AppModule();
  ::operator delete(static_cast<void*>(module));
  // The module's trees are gone: the regions they leave empty go back to the
  // system rather than wait, resident, for a next module.
  PagePool::ReturnReserve();
}

}  // namespace Vexa::LiveModules
