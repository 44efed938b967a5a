#pragma once
// A small writer of indented JSON text (two blanks a level), enough for the `info` output.
// Strings are written as valid UTF-8 whatever they hold: each malformed byte sequence becomes
// U+FFFD. Quotes and backslashes are escaped, and so is every control character (C0, DEL, C1)
// as \uXXXX.
//
// The calls must form valid JSON (a key before each value of an object); the writer does not
// check them.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tsm::cli {

// The text as a JSON string literal, quotes included.
std::string jsonString(std::string_view text);

class JsonWriter {
public:
    explicit JsonWriter(std::ostream& out) : m_out(out) {}

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name);

    void string(std::string_view text);
    void number(std::int64_t n);
    void boolean(bool b);
    void null();

    // Shorthands for a key and its value.
    void field(std::string_view name, std::string_view text) { key(name), string(text); }
    void field(std::string_view name, const char* text) { key(name), string(text); }
    void field(std::string_view name, std::int64_t n) { key(name), number(n); }
    void field(std::string_view name, int n) { key(name), number(n); }
    void field(std::string_view name, bool b) { key(name), boolean(b); }

private:
    void beforeValue();
    void newLine();
    void close(char bracket);

    std::ostream& m_out;
    std::vector<bool> m_empty;  // one entry per open container: nothing written in it yet
    bool m_afterKey = false;
};

}  // namespace tsm::cli
