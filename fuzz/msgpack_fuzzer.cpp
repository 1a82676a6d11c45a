// Fuzzes the MessagePack reader: any bytes are decoded; a failure must carry
// one of the reader's own messages and the position must stay within the
// input; what decodes is written as JSON, which must read back (to the same
// text when no double is involved, as doubles are read with standard
// precision, and when no field name holds a NUL, as JSON field names end at
// their first NUL).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/json.h"
#include "codecs/msgpack.h"

namespace {

using Vexa::BindingProperty;
using Vexa::BindingPropertyKind;

[[noreturn]] void Fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
    std::abort();
}

// Whether the value holds a double, or a field name that JSON cannot carry
// whole.
bool WritesLossily(const BindingProperty& root)
{
    std::vector<const BindingProperty*> pending{&root};
    while (!pending.empty()) {
        const BindingProperty* value = pending.back();
        pending.pop_back();
        if (value->Kind() == BindingPropertyKind::Float) {
            return true;
        }
        for (const BindingProperty& element : value->Elements()) {
            pending.push_back(&element);
        }
        for (const auto field : value->Fields()) {
            if (field.name.text.find('\0') != std::string::npos) {
                return true;
            }
            pending.push_back(&field.value);
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::size_t position = size + 1;
    const Vexa::BindingResult result = Vexa::FromMsgpack(bytes, &position);
    if (position > size) {
        Fail("position past the input", std::to_string(position) + " of " + std::to_string(size));
    }

    const Vexa::BindingResult body = Vexa::FromMsgpackBody(bytes);
    if (result.Failed()) {
        if (result.ErrorMessage().rfind("Invalid MessagePack data", 0) != 0) {
            Fail("failure without the reader's message", result.ErrorMessage());
        }
        if (body.ErrorMessage() != result.ErrorMessage()) {
            Fail("a body fails otherwise than its value", body.ErrorMessage());
        }
        return 0;
    }
    if ((position < size) != body.Failed()) {
        Fail("a body with bytes after its value is judged wrongly", body.ErrorMessage());
    }

    const BindingProperty& value = result.Value();
    if (value.IsEmpty()) {
        return 0;
    }
    const std::string json = Vexa::ToJson(value);
    const Vexa::BindingResult again = Vexa::FromJson(json);
    if (again.Failed()) {
        Fail("written JSON does not read back", json + "\n" + again.ErrorMessage());
    }
    if (!WritesLossily(value) && Vexa::ToJson(again.Value()) != json) {
        Fail("written JSON reads back as another value", json);
    }
    return 0;
}
