#pragma once
// JSON read from elsewhere (a server's answers) into a small tree of plain
// values, and JSON text written for it. A text that is not JSON, nests deeper
// than kMaxJsonDepth or does not fit is refused whole: the reader never
// throws and never crashes on what a server sends.

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

inline constexpr int kMaxJsonDepth = 64;

class JsonValue {
  public:
    enum class Type { Null, Bool, Number, String, Array, Object };

    // The tree of `text`, or nothing with `error` (if given) saying why.
    static std::optional<JsonValue> parse(std::string_view text, std::string* error = nullptr);

    JsonValue() = default;
    Type type() const { return type_; }
    bool isObject() const { return type_ == Type::Object; }
    bool isArray() const { return type_ == Type::Array; }
    bool isString() const { return type_ == Type::String; }
    bool isNumber() const { return type_ == Type::Number; }

    // An object's member, or null when this is no object or has no such key.
    const JsonValue* find(const std::string& key) const;
    // Members read with a fallback when missing or of another type.
    std::string stringOr(const std::string& key, const std::string& fallback) const;
    // A number member that is a whole number within int64's range.
    std::optional<long long> integer(const std::string& key) const;
    bool boolOr(const std::string& key, bool fallback) const;

    // This value as a string / number (empty / nothing for other types).
    const std::string& asString() const { return text_; }
    double asNumber() const { return number_; }

    // An array's items (empty for other types).
    const std::vector<JsonValue>& items() const { return items_; }

  private:
    friend struct JsonBuilder;
    Type type_ = Type::Null;
    bool bool_ = false;
    double number_ = 0;
    std::string text_;
    std::vector<JsonValue> items_;
    std::map<std::string, JsonValue> members_;
};

// A JSON string literal for `text`: quotes, backslashes and control
// characters (and DEL) escaped, UTF-8 passed through.
std::string jsonQuoted(std::string_view text);

}  // namespace engine
