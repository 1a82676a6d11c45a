// Helpers shared by the JSON tests.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "binding/property.h"
#include "codecs/json.h"

namespace Vexa::JsonTest {

// The value with its kinds spelled out: ~ for Empty, u7 / s-7 / f1.5 for the
// number kinds, strings as JSON, containers as in JSON without spaces.
inline std::string Describe(const BindingProperty& value)
{
    char number[40];
    switch (value.Kind()) {
    case BindingPropertyKind::Empty:
        return "~";
    case BindingPropertyKind::Bool:
        return value.GetBool() ? "true" : "false";
    case BindingPropertyKind::Signed:
        std::snprintf(number, sizeof number, "s%lld", static_cast<long long>(value.GetSigned()));
        return number;
    case BindingPropertyKind::Unsigned:
        std::snprintf(number, sizeof number, "u%llu", static_cast<unsigned long long>(value.GetUnsigned()));
        return number;
    case BindingPropertyKind::Float:
        std::snprintf(number, sizeof number, "f%.17g", value.GetFloat());
        return number;
    case BindingPropertyKind::Collection: {
        std::string out = "[";
        for (const BindingProperty& element : value.Elements()) {
            out += (out.size() > 1 ? "," : "") + Describe(element);
        }
        return out + "]";
    }
    case BindingPropertyKind::Structure: {
        std::string out = "{";
        for (const auto field : value.Fields()) {
            BindingProperty name;
            name.SetString(field.name.text);
            out += (out.size() > 1 ? "," : "") + ToJson(name) + ":" + Describe(field.value);
        }
        return out + "}";
    }
    default:
        return ToJson(value);
    }
}

// Whether a Float occurs anywhere in the value. Doubles are read with the
// reader's standard precision, which may miss the nearest double by a unit in
// the last place, so a written double does not always read back exactly.
inline bool HoldsFloat(const BindingProperty& value)
{
    if (value.Kind() == BindingPropertyKind::Float) {
        return true;
    }
    for (const BindingProperty& element : value.Elements()) {
        if (HoldsFloat(element)) {
            return true;
        }
    }
    for (const auto field : value.Fields()) {
        if (HoldsFloat(field.value)) {
            return true;
        }
    }
    return false;
}

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace Vexa::JsonTest
