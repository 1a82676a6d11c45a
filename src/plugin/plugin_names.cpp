/*
 * Maps a plug-in's short name and kind to its naming record: the kind's name picks a fixed prefix,
 * an unknown kind gets the fallback prefix and an error log line, and the kind's extra text is
 * passed through unchanged.
 */
#include "vexa/plugin/plugin_names.h"

#include "vexa/log/log.h"
#include "vexa/util/format.h"

namespace Vexa {

const PluginKind kBackendPlugin{"backend", {}};
const PluginKind kFrontendPlugin{"frontend", {}};

PluginNames GetFullNameFromShortNameAndType(const std::string& shortName, const PluginKind& kind) {
  const char* prefix = "tmk-xx-";
  if (kind.name == "backend") {
    prefix = "tmk-be-";
  } else if (kind.name == "frontend") {
    prefix = "tmk-fe-";
  } else {
    const std::string message = FormatMessage(
        "GetFullNameFromShortNameAndType(\"%1\", \"%2\") called with an unknown type", shortName, kind.name);
    Log(kLogError, kCategoryDbg, "            Plugin Manager| %s", message.c_str());
  }
  return PluginNames{prefix + shortName, shortName, kind.name, kind.extra};
}

}  // namespace Vexa
