#include "vexa/host/plugin_loader.h"

#include <mutex>
#include <set>
#include <string_view>
#include <utility>

#include "vexa/platform/dynamic_library.h"

namespace Vexa::Host {
namespace {

// A back-end plug-in's library file starts with this before the plug-in's name.
constexpr std::string_view kLibraryPrefix = "tmk-be-";

}  // namespace

std::string EntryPointName(const std::string& path) {
  std::string_view name = path;
  const std::size_t folder = name.find_last_of("/\\");
  if (folder != std::string_view::npos) name.remove_prefix(folder + 1);
  const std::size_t extension = name.find('.');
  if (extension != std::string_view::npos) name = name.substr(0, extension);
  if (name.substr(0, kLibraryPrefix.size()) == kLibraryPrefix) name.remove_prefix(kLibraryPrefix.size());
  if (name.empty()) return {};
  std::string entry = "load_";
  for (const char c : name) entry += c == '-' ? '_' : c;
  return entry;
}

PluginLoader::~PluginLoader() {
  if (holdsPlugin()) Stop();
  Close();
}

bool PluginLoader::Load(const std::string& path, std::string* error) {
  const std::string entryPoint = EntryPointName(path);
  if (entryPoint.empty()) {
    if (holdsPlugin()) Stop();
    Close();
    if (error != nullptr) *error = "cannot name the entry point of " + path + ": the file name holds no plug-in name";
    return false;
  }
  return Load(path, entryPoint, error);
}

namespace {

// Keeps the library at path mapped until the process ends, whatever the
// loaders do with their own references. A C++ runtime linked into a plug-in
// sets aside an emergency exception pool each time the library is mapped and
// never returns it: a test program that loads and unloads plug-ins would grow
// by one pool per unload, and a leak checker rightly reports each one. One
// extra reference per path, taken once, keeps the library (and its pool)
// mapped across loads; each loader still opens and closes its own.
void KeepMapped(const std::string& path) {
  static std::mutex mutex;
  static std::set<std::string> kept;
  std::lock_guard lock(mutex);
  if (kept.count(path) != 0) return;
  if (Platform::OpenLibrary(path) != nullptr) kept.insert(path);
}

}  // namespace

bool PluginLoader::Load(const std::string& path, const std::string& entryPoint, std::string* error) {
  // The object of a library about to be closed must go first.
  if (holdsPlugin()) Stop();
  Close();
  std::string reason;
  if (privateCopies_) {
    copy_ = PrivateCopy::Make(path, &reason);
    if (!copy_) {
      if (error != nullptr) *error = "cannot load " + path + ": " + reason;
      return false;
    }
  }
  const std::string& opened = copy_ ? copy_->path() : path;
  library_ = Platform::OpenLibrary(opened, &reason);
  if (library_ == nullptr) {
    // The system names the file it opened; the caller knows the original.
    if (copy_)
      for (std::size_t at = reason.find(opened); at != std::string::npos; at = reason.find(opened, at + path.size()))
        reason.replace(at, opened.size(), path);
    if (error != nullptr) *error = "cannot load " + path + ": " + reason;
    copy_.reset();
    return false;
  }
  if (keepMapped_) KeepMapped(opened);
  entry_ = reinterpret_cast<PluginEntryPoint>(Platform::FindSymbol(library_, entryPoint.c_str()));
  if (entry_ == nullptr) {
    if (error != nullptr) *error = path + " has no entry point " + entryPoint;
    Close();
    return false;
  }
  return true;
}

void PluginLoader::Attach(PluginEntryPoint entry) {
  if (holdsPlugin()) Stop();
  Close();
  entry_ = entry;
}

void PluginLoader::Close() {
  entry_ = nullptr;
  getMemoryStats_ = nullptr;
  if (library_ != nullptr) Platform::CloseLibrary(library_);
  library_ = nullptr;
  // Unmapped now (unless kept), so the copy can go.
  copy_.reset();
}

bool PluginLoader::Handshake(HostVersion version) {
  if (entry_ == nullptr || record_.plugin != nullptr) return false;
  record_ = PluginHandshake{};
  record_.major = version.major;
  record_.minor = version.minor;
  record_.patch = version.patch;
  entry_(&record_);
  const bool filled = record_.pluginInterface != nullptr && record_.plugin != nullptr;
  // The entries are functions of the library, not of the object: the memory
  // statistics stay readable once the object is gone.
  if (filled) getMemoryStats_ = record_.pluginInterface->getMemoryStats;
  BindingTableView table = filled ? ReadBindingTable(record_.bindingTable) : BindingTableView{};
  std::lock_guard lock(mutex_);
  table_ = std::move(table);
  return filled;
}

std::optional<FunctionTarget> PluginLoader::FindFunction(const std::string& name) const {
  std::lock_guard lock(mutex_);
  const FunctionEntryView* function = table_.Find(name);
  if (function == nullptr || function->dispatch == nullptr) return std::nullopt;
  return FunctionTarget{function->dispatch, function->context};
}

bool PluginLoader::Start(HostServices& services) {
  if (record_.pluginInterface == nullptr || record_.pluginInterface->startPlugin == nullptr || started_) return false;
  started_ = true;
  return record_.pluginInterface->startPlugin(record_.plugin, &services) != 0;
}

void PluginLoader::Stop() {
  if (record_.pluginInterface != nullptr && record_.pluginInterface->stopPlugin != nullptr)
    record_.pluginInterface->stopPlugin(record_.plugin);
  started_ = false;
  // The object is gone; nothing in the record may be used from here on.
  record_.pluginInterface = nullptr;
  record_.plugin = nullptr;
  record_.shortName = nullptr;
  record_.bindingTable = nullptr;
  std::lock_guard lock(mutex_);
  table_ = BindingTableView{};
}

MemoryStats PluginLoader::ReadMemoryStats() {
  MemoryStats stats{};
  if (getMemoryStats_ != nullptr) getMemoryStats_(record_.plugin, &stats);
  return stats;
}

}  // namespace Vexa::Host
