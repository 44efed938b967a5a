#pragma once
// A strict little JSON reader for checking the output of tunesmith-cli: it accepts only
// well-formed JSON (RFC 8259) in valid UTF-8, and flattens a document into "a.b.c" paths.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tsm::test {

struct JsonValue {
    enum class Kind { Null, Boolean, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::string text;                // a string's value, or a number's literal
    std::vector<JsonValue> items;    // an array's items, or an object's member values
    std::vector<std::string> names;  // an object's member names, in their order, beside items

    // The member of that name; nullptr when there is none.
    const JsonValue* find(std::string_view key) const;
};

// The document, or nullopt with the reason in `error`.
std::optional<JsonValue> parseJson(std::string_view text, std::string* error = nullptr);

// Every leaf under its path ("id3v2.picture.bytes"; array items by index), written as JSON
// literals: strings quoted, numbers, true, false, null. Empty objects and arrays are leaves too.
std::map<std::string, std::string> flattenJson(const JsonValue& value);

}  // namespace tsm::test
