// The plug-in as the host holds it: its library (or an entry point linked
// into the program), the handshake record, the binding table read at the
// handshake, and starting and stopping it.
//
//   PluginLoader loader;
//   if (!loader.Load(path, &error)) ...;   // "tmk-be-my-plugin.so" exports load_my_plugin
//   loader.Handshake({18, 0, 0});
//   loader.Start(services);
//   loader.Stop();
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "vexa/abi/handshake.h"
#include "vexa/host/binding_table_reader.h"
#include "vexa/host/private_copy.h"

namespace Vexa::Host {

struct HostVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
};

// A function of the plug-in, as its binding table lists it.
struct FunctionTarget {
  RestDispatchFunction dispatch = nullptr;
  const void* context = nullptr;
};

// The entry point a client resolves in the library at path: the file's name
// without folder, extension and "tmk-be-" prefix, "-" as "_", after "load_"
// ("/x/tmk-be-my-plugin.dll" exports "load_my_plugin"). Empty when the file
// name has no plug-in name in it.
std::string EntryPointName(const std::string& path);

class PluginLoader {
 public:
  // keepMapped: each library loaded stays mapped until the process ends (see
  // Load); a host that reloads libraries for a long time may not want that.
  // privateCopies: each load opens a private copy of the file (PrivateCopy),
  // removed when the library is closed, so that the file can be rebuilt while
  // the plug-in runs and loaded again.
  explicit PluginLoader(bool keepMapped = true, bool privateCopies = false)
      : keepMapped_(keepMapped), privateCopies_(privateCopies) {}
  // Stops a plug-in object still held and closes the library.
  ~PluginLoader();
  PluginLoader(const PluginLoader&) = delete;
  PluginLoader& operator=(const PluginLoader&) = delete;

  // Opens the library at path and resolves the plug-in's entry point, named
  // after the file as the client names it (EntryPointName). On failure
  // returns false and describes why in *error. Unless the loader was made
  // otherwise, a library once loaded stays mapped until the process ends (its
  // C++ runtime's emergency pool would otherwise be lost at each unload), so
  // statics of the library outlive a Close: a test of the library's own
  // unload steps runs in a child process. A private copy kept mapped stays on
  // disk where the system will not remove a mapped file (Windows) until the
  // process ends.
  bool Load(const std::string& path, std::string* error = nullptr);
  // The same with the entry point's name given: a library renamed for a test.
  bool Load(const std::string& path, const std::string& entryPoint, std::string* error = nullptr);
  void Attach(PluginEntryPoint entry);
  // Forgets the entry point and closes the library; the object must be gone.
  void Close();

  bool Handshake(HostVersion version);
  const PluginHandshake& handshake() const { return record_; }
  const BindingTableView& bindingTable() const { return table_; }
  // The function of that name in the binding table; none when not listed.
  std::optional<FunctionTarget> FindFunction(const std::string& name) const;

  bool Start(HostServices& services);
  // StopPlugin; the record's pointers and the table are dropped.
  void Stop();
  // A plug-in object was handed out and not yet stopped.
  bool holdsPlugin() const { return record_.plugin != nullptr; }
  bool loaded() const { return entry_ != nullptr; }
  bool started() const { return started_; }

  MemoryStats ReadMemoryStats();

 private:
  bool keepMapped_ = true;
  bool privateCopies_ = false;
  void* library_ = nullptr;
  // The file library_ was opened from, when it is a private copy.
  std::unique_ptr<PrivateCopy> copy_;
  PluginEntryPoint entry_ = nullptr;
  void(VEXA_CDECL* getMemoryStats_)(AppModule* plugin, MemoryStats* stats) = nullptr;
  PluginHandshake record_{};
  bool started_ = false;
  // Guards table_: functions are looked up from any thread.
  mutable std::mutex mutex_;
  BindingTableView table_;
};

}  // namespace Vexa::Host
