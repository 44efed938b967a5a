/*
 * Reads JSON text by recursive descent into a tree of values, and turns such a tree into a sorted
 * map from paths to literals that a test can compare. A parser object serves one document: it
 * holds the text, a cursor that only moves forward, and the first error met. The grammar methods
 * return false once a reason is recorded and their callers pass that false straight up, so the
 * cursor stays near the fault and supplies the reported offset. Flattening is a second recursion
 * over the finished tree and needs nothing from the parser.
 */
#include "JsonReader.h"

#include "base/Unicode.h"

namespace tsm::test {

namespace {

class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    // Exactly one value may stand in the text, with blanks around it. For "1 2" the value 1 is
    // read, the cursor stops at offset 2, and the result is an error instead of a partial value.
    std::optional<JsonValue> document(std::string* error) {
        JsonValue v;
        skipBlanks();
        if (value(v, 0)) {
            skipBlanks();
            if (m_at == m_text.size()) return v;
            m_error = "text after the value";
        }
        if (error) *error = m_error + " at offset " + std::to_string(m_at);
        return std::nullopt;
    }

private:
    // Keeps the first reason, which is the most precise one: a bad escape inside a key is recorded
    // by string(), and the "expected a key" that object() adds on the way out is ignored. It
    // returns false so that a caller can fail in one statement.
    bool fail(const char* why) {
        if (m_error.empty()) m_error = why;
        return false;
    }
    bool atEnd() const { return m_at >= m_text.size(); }
    // The NUL returned at the end matches no token, so the callers can compare characters without
    // testing for the end first.
    char peek() const { return atEnd() ? '\0' : m_text[m_at]; }
    void skipBlanks() {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++m_at;
    }
    // What follows the word is left to the caller: in "truex" the literal is accepted and the x is
    // then refused as text after the value.
    bool literal(std::string_view word) {
        if (m_text.substr(m_at, word.size()) != word) return fail("bad literal");
        m_at += word.size();
        return true;
    }

    // Expects the blanks before the value to be skipped already. The document starts at depth 0
    // and each array or object adds one, so the limit bounds the recursion and with it the stack.
    bool value(JsonValue& v, int depth) {
        if (depth > 64) return fail("nested too deeply");
        switch (peek()) {
            case '{':
                return object(v, depth);
            case '[':
                return array(v, depth);
            case '"':
                v.kind = JsonValue::Kind::String;
                return string(v.text);
            case 't':
                v.kind = JsonValue::Kind::Boolean, v.boolean = true;
                return literal("true");
            case 'f':
                v.kind = JsonValue::Kind::Boolean;
                return literal("false");
            case 'n':
                v.kind = JsonValue::Kind::Null;
                return literal("null");
            default:
                return number(v);
        }
    }

    bool object(JsonValue& v, int depth) {
        v.kind = JsonValue::Kind::Object;
        ++m_at;
        skipBlanks();
        // The empty object is settled before the loop. Inside the loop a key is required, which is
        // why {"a":1,} fails at its closing brace.
        if (peek() == '}') return ++m_at, true;
        for (;;) {
            std::string key;
            skipBlanks();
            if (peek() != '"' || !string(key)) return fail("expected a key");
            skipBlanks();
            if (peek() != ':') return fail("expected ':'");
            ++m_at;
            skipBlanks();
            JsonValue member;
            if (!value(member, depth + 1)) return false;
            if (v.find(key)) return fail("duplicate key");
            v.names.push_back(std::move(key));
            v.items.push_back(std::move(member));
            skipBlanks();
            if (peek() == '}') return ++m_at, true;
            if (peek() != ',') return fail("expected ',' or '}'");
            ++m_at;
        }
    }

    bool array(JsonValue& v, int depth) {
        v.kind = JsonValue::Kind::Array;
        ++m_at;
        skipBlanks();
        if (peek() == ']') return ++m_at, true;
        for (;;) {
            skipBlanks();
            JsonValue item;
            // After a comma a value is required: in [1,] the bracket reaches number(), which
            // refuses it.
            if (!value(item, depth + 1)) return false;
            v.items.push_back(std::move(item));
            skipBlanks();
            if (peek() == ']') return ++m_at, true;
            if (peek() != ',') return fail("expected ',' or ']'");
            ++m_at;
        }
    }

    bool number(JsonValue& v) {
        v.kind = JsonValue::Kind::Number;
        const std::size_t start = m_at;
        auto digits = [this] {
            const std::size_t from = m_at;
            while (peek() >= '0' && peek() <= '9') ++m_at;
            return m_at > from;
        };
        if (peek() == '-') ++m_at;
        // A leading zero stands alone. In "01" the number ends after the 0, and the 1 left over
        // makes the caller fail.
        if (peek() == '0')
            ++m_at;
        else if (!digits())
            return fail("bad number");
        // The comma operator steps over the point before digits are counted, so "1." fails.
        if (peek() == '.' && (++m_at, !digits())) return fail("bad fraction");
        if (peek() == 'e' || peek() == 'E') {
            ++m_at;
            if (peek() == '+' || peek() == '-') ++m_at;
            if (!digits()) return fail("bad exponent");
        }
        // The literal is kept as written, not converted, so no precision is lost and 1.0 stays
        // different from 1.
        v.text = std::string(m_text.substr(start, m_at - start));
        return true;
    }

    bool hex4(char32_t& out) {
        out = 0;
        for (int i = 0; i < 4; ++i, ++m_at) {
            const char c = peek();
            out <<= 4;
            if (c >= '0' && c <= '9')
                out |= static_cast<char32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                out |= static_cast<char32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                out |= static_cast<char32_t>(c - 'A' + 10);
            else
                return fail("bad \\u escape");
        }
        return true;
    }

    // Starts on the opening quote and ends just past the closing one, appending the decoded
    // characters to out.
    bool string(std::string& out) {
        ++m_at;
        const std::size_t start = m_at;
        for (;;) {
            if (atEnd()) return fail("unterminated string");
            // Taken as unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and fall
            // under the control character test.
            const auto c = static_cast<unsigned char>(m_text[m_at]);
            if (c == '"') break;
            if (c < 0x20) return fail("raw control character in a string");
            if (c != '\\') {
                out += static_cast<char>(c);
                ++m_at;
                continue;
            }
            ++m_at;
            const char e = peek();
            ++m_at;
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    char32_t cp = 0;
                    if (!hex4(cp)) return false;
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        char32_t low = 0;
                        if (m_text.substr(m_at, 2) != "\\u") return fail("lone surrogate");
                        m_at += 2;
                        if (!hex4(low) || low < 0xDC00 || low > 0xDFFF)
                            return fail("lone surrogate");
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        return fail("lone surrogate");
                    }
                    unicode::appendUtf8(out, cp);
                    break;
                }
                default:
                    return fail("bad escape");
            }
        }
        // Checks the raw text between the quotes. Escapes are plain ASCII there, so only bytes
        // written directly can make it fail.
        if (!unicode::isValidUtf8(m_text.substr(start, m_at - start)))
            return fail("string is not valid UTF-8");
        ++m_at;
        return true;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
    std::string m_error;
};

std::string quote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Writes one entry for each leaf: {"a":[1,{}]} gives a.0 = 1 and a.1 = {}. A document that is a
// single scalar gets the empty path, and the prefix stays empty at the top so that no path starts
// with a dot.
void flatten(const JsonValue& v, const std::string& path, std::map<std::string, std::string>& out) {
    const std::string prefix = path.empty() ? "" : path + ".";
    switch (v.kind) {
        case JsonValue::Kind::Null:
            out[path] = "null";
            break;
        case JsonValue::Kind::Boolean:
            out[path] = v.boolean ? "true" : "false";
            break;
        case JsonValue::Kind::Number:
            out[path] = v.text;
            break;
        case JsonValue::Kind::String:
            out[path] = quote(v.text);
            break;
        case JsonValue::Kind::Array:
        case JsonValue::Kind::Object: {
            const bool object = v.kind == JsonValue::Kind::Object;
            if (v.items.empty()) out[path] = object ? "{}" : "[]";
            for (std::size_t i = 0; i < v.items.size(); ++i)
                flatten(v.items[i], prefix + (object ? v.names[i] : std::to_string(i)), out);
            break;
        }
    }
}

}  // namespace

// The pointer refers into items and lasts only until that vector changes. Arrays have no names, so
// a search in one finds nothing.
const JsonValue* JsonValue::find(std::string_view key) const {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == key) return &items[i];
    return nullptr;
}

std::optional<JsonValue> parseJson(std::string_view text, std::string* error) {
    return Parser(text).document(error);
}

std::map<std::string, std::string> flattenJson(const JsonValue& value) {
    std::map<std::string, std::string> out;
    flatten(value, "", out);
    return out;
}

}  // namespace tsm::test
