/*
 * Writes indented JSON straight to a stream as the calls arrive, keeping only a stack with one
 * flag per open container. Each key and value passes through beforeValue, which works out the
 * comma and the line break from the top flag; closing a container pops it. The depth of the stack
 * is also the indentation.
 */
#include "Json.h"

#include "base/Unicode.h"

namespace tsm::cli {

std::string jsonString(std::string_view text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out = "\"";
    for (char32_t cp : unicode::decodeUtf8(text)) {
        if (cp == '"' || cp == '\\') {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
            out += "\\u00";
            out += kDigits[cp >> 4];
            out += kDigits[cp & 15];
        } else {
            unicode::appendUtf8(out, cp);
        }
    }
    return out + "\"";
}

void JsonWriter::newLine() {
    m_out << '\n';
    for (std::size_t i = 0; i < m_empty.size(); ++i) m_out << "  ";
}

void JsonWriter::beforeValue() {
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (m_empty.empty()) return;
    if (!m_empty.back()) m_out << ',';
    m_empty.back() = false;
    newLine();
}

void JsonWriter::beginObject() {
    beforeValue();
    m_out << '{';
    m_empty.push_back(true);
}

void JsonWriter::close(char bracket) {
    // The flag is read before the pop, and the line break comes after it, so the bracket lines up
    // with the outer level; an empty container closes as {} or [] on one line.
    const bool empty = m_empty.back();
    m_empty.pop_back();
    if (!empty) newLine();
    m_out << bracket;
}

void JsonWriter::endObject() {
    close('}');
}

void JsonWriter::beginArray() {
    beforeValue();
    m_out << '[';
    m_empty.push_back(true);
}

void JsonWriter::endArray() {
    close(']');
}

void JsonWriter::key(std::string_view name) {
    beforeValue();
    m_out << jsonString(name) << ": ";
    m_afterKey = true;
}

void JsonWriter::string(std::string_view text) {
    beforeValue();
    m_out << jsonString(text);
}

void JsonWriter::number(std::int64_t n) {
    beforeValue();
    m_out << n;
}

void JsonWriter::boolean(bool b) {
    beforeValue();
    m_out << (b ? "true" : "false");
}

void JsonWriter::null() {
    beforeValue();
    m_out << "null";
}

}  // namespace tsm::cli
