/*
 * Turns JSON text into a tree of JsonValue, and quotes strings for JSON text going out. parse runs
 * the nlohmann parser under a depth limit, then JsonBuilder copies its result into plain values,
 * so no library type reaches the callers. The keyed readers all go through find and check the
 * type, so a missing member and one of the wrong type look the same to the caller.
 */
#include "engine/data/Json.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace engine {

// Fills JsonValue's private fields as its friend. It calls itself once per nested value, so it
// relies on parse having refused deep texts first.
struct JsonBuilder {
    static JsonValue from(const nlohmann::json& j) {
        JsonValue v;
        switch (j.type()) {
            case nlohmann::json::value_t::boolean:
                v.type_ = JsonValue::Type::Bool;
                v.bool_ = j.get<bool>();
                break;
            case nlohmann::json::value_t::number_integer:
            case nlohmann::json::value_t::number_unsigned:
            case nlohmann::json::value_t::number_float:
                v.type_ = JsonValue::Type::Number;
                // Integers become doubles as well, so those beyond 2^53 may lose their last
                // digits.
                v.number_ = j.get<double>();
                break;
            case nlohmann::json::value_t::string:
                v.type_ = JsonValue::Type::String;
                v.text_ = j.get<std::string>();
                break;
            case nlohmann::json::value_t::array:
                v.type_ = JsonValue::Type::Array;
                v.items_.reserve(j.size());
                for (const auto& item : j)
                    v.items_.push_back(from(item));
                break;
            case nlohmann::json::value_t::object:
                v.type_ = JsonValue::Type::Object;
                for (auto it = j.begin(); it != j.end(); ++it)
                    v.members_.emplace(it.key(), from(it.value()));
                break;
            // A JSON null lands here and keeps the default Type::Null.
            default:
                break;
        }
        return v;
    }
};

std::optional<JsonValue> JsonValue::parse(std::string_view text, std::string* error) {
    bool tooDeep = false;
    // The parser tells each value's depth; past the limit the text is refused,
    // so that building the tree (recursive) stays shallow.
    nlohmann::json::parser_callback_t limit = [&tooDeep](int depth, nlohmann::json::parse_event_t,
                                                         nlohmann::json&) {
        // Returning false only drops the value at hand and is no parse error, so the flag is what
        // gets the whole text refused. Once set, it drops whatever follows too.
        if (depth > kMaxJsonDepth)
            tooDeep = true;
        return !tooDeep;
    };
    // Without exceptions: the web build cannot catch one (a bad answer would
    // end the page), so a parse error comes back as a discarded value.
    nlohmann::json j = nlohmann::json::parse(text.begin(), text.end(), limit, false, false);
    if (tooDeep || j.is_discarded()) {
        if (error)
            *error = tooDeep ? "nested deeper than " + std::to_string(kMaxJsonDepth) : "not JSON";
        return std::nullopt;
    }
    return JsonBuilder::from(j);
}

// The pointer leads into this object's own map, so it must not outlive the object.
const JsonValue* JsonValue::find(const std::string& key) const {
    if (type_ != Type::Object)
        return nullptr;
    const auto it = members_.find(key);
    return it == members_.end() ? nullptr : &it->second;
}

std::string JsonValue::stringOr(const std::string& key, const std::string& fallback) const {
    const JsonValue* v = find(key);
    return v && v->type_ == Type::String ? v->text_ : fallback;
}

std::optional<long long> JsonValue::integer(const std::string& key) const {
    const JsonValue* v = find(key);
    // The bound lies just under 2^53 (about 9.007e15), where a double still holds each whole
    // number exactly and the cast cannot overflow. 2.0 gives 2; 2.5 and 1e16 give nothing.
    if (!v || v->type_ != Type::Number || !std::isfinite(v->number_) ||
        v->number_ != std::floor(v->number_) || std::fabs(v->number_) > 9.0e15) {
        return std::nullopt;
    }
    return static_cast<long long>(v->number_);
}

bool JsonValue::boolOr(const std::string& key, bool fallback) const {
    const JsonValue* v = find(key);
    return v && v->type_ == Type::Bool ? v->bool_ : fallback;
}

std::string jsonQuoted(std::string_view text) {
    std::string out = "\"";
    // Read as unsigned: with a signed char, UTF-8 bytes from 0x80 up would be negative and pass
    // the test for control characters below.
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

}  // namespace engine
