// Fuzzes the YAML reader: any text is decoded; what decodes is written as
// JSON, which must read back, and must write the same text again when no
// double is involved (doubles are read back with standard precision) and no
// field name holds a NUL (JSON field names end at their first NUL).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "codecs/json.h"
#include "codecs/yaml.h"

namespace {

using Vexa::BindingProperty;
using Vexa::BindingPropertyKind;

[[noreturn]] void Fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
    std::abort();
}

// Whether the value writes JSON text that must read back to the same text.
bool WritesStableText(const BindingProperty& root)
{
    std::vector<const BindingProperty*> pending{&root};
    while (!pending.empty()) {
        const BindingProperty* value = pending.back();
        pending.pop_back();
        if (value->Kind() == BindingPropertyKind::Float) {
            return false;
        }
        for (const BindingProperty& element : value->Elements()) {
            pending.push_back(&element);
        }
        for (const auto field : value->Fields()) {
            if (field.name.text.find('\0') != std::string::npos) {
                return false;
            }
            pending.push_back(&field.value);
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Vexa::BindingResult result = Vexa::FromYaml(text);
    if (result.Failed()) {
        if (result.ErrorMessage().empty()) {
            Fail("failure without a message", text);
        }
        return 0;
    }
    const BindingProperty& value = result.Value();
    if (value.IsEmpty()) {
        return 0;
    }

    const std::string json = Vexa::ToJson(value);
    const Vexa::BindingResult again = Vexa::FromJson(json);
    if (again.Failed()) {
        Fail("written text does not read back", json + "\n" + again.ErrorMessage());
    }
    if (WritesStableText(value) && Vexa::ToJson(again.Value()) != json) {
        Fail("written text reads back as another value", json);
    }
    return 0;
}
