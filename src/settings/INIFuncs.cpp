#include "INIFuncs.h"

#include <cerrno>
#include <optional>
#include <vector>

#include "base/CodePage.h"
#include "base/FileSystem.h"
#include "base/Unicode.h"

namespace tsm::INIFuncs {

namespace {

constexpr std::size_t kMaxValueCharacters = 254;

// What parse() learns about the file and WriteIni needs to put it back together. The defaults
// describe a new file: LF line ends and a newline after the last line.
struct IniText {
    std::vector<std::string> lines;  // without their line ends
    bool crlf = false;               // the file ends its lines with CR LF
    bool trailingNewline = true;
};

bool blank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Whether a pair of quotes of one kind encloses the text.
bool quoted(std::string_view s) {
    return s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front();
}

// A stored value as it reads: its enclosing quotes dropped.
std::string_view unquoted(std::string_view s) {
    return quoted(s) ? s.substr(1, s.size() - 2) : s;
}

// A value as it is stored: in double quotes where the read would otherwise change it.
std::string stored(std::string_view value) {
    const bool outerBlanks = !value.empty() && (blank(value.front()) || blank(value.back()));
    if (!outerBlanks && !quoted(value)) return std::string(value);
    return "\"" + std::string(value) + "\"";
}

bool sameName(std::string_view a, std::string_view b) {
    return unicode::foldCase(a) == unicode::foldCase(b);
}

// The file's text; an empty optional for a file that is not there; an error for one that is
// there but cannot be read (or is far too large to be a settings file).
Result<std::optional<std::string>> readWholeFile(const std::filesystem::path& file) {
    FileSystem& fs = fileSystem();
    auto opened = fs.openRead(file);
    if (!opened.ok()) {
        // Only a missing file counts as empty. Any other failure stays an error, which lets
        // WriteIni tell "create it" from "leave it alone".
        if (opened.error().code == ENOENT) return std::optional<std::string>();
        return opened.error();
    }
    ScopedFile handle(*opened);
    auto info = fs.info(handle.get());
    if (!info.ok()) return info.error();
    // The limit is 16 MiB, checked before the buffer is allocated.
    if (info->size > (std::uint64_t{16} << 20)) return systemError(EFBIG, file);
    std::string text(static_cast<std::size_t>(info->size), '\0');
    auto got = fs.readAt(handle.get(), 0,
                         std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
    if (!got.ok()) return got.error();
    // Fewer bytes may arrive than the size promised; the unread zero bytes are cut off.
    text.resize(*got);
    return std::optional<std::string>(std::move(text));
}

IniText parse(std::string text) {
    // Decoding comes first, so that everything after it, the name comparison included, works on
    // valid UTF-8.
    if (!unicode::isValidUtf8(text)) text = CodePage(CodePageId::Windows1251).decode(asBytes(text));
    // A byte order mark left in place would stand before the '[' of the first line and hide that
    // section. It is not written back.
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    IniText ini;
    ini.trailingNewline = text.empty() || text.back() == '\n';
    std::size_t start = 0;
    // "[A]\r\nx=1\r\n" gives the lines "[A]" and "x=1" with crlf and trailingNewline set. The
    // newline at the very end starts no further, empty line.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // One CR LF line is enough to mark the whole file, and WriteIni then ends all lines that
        // way.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            ini.crlf = true;
        }
        ini.lines.push_back(std::move(line));
        start = end + 1;
    }
    return ini;
}

// "[name]" gives the name; any other line nothing.
std::optional<std::string_view> sectionName(std::string_view line) {
    line = trimmed(line);
    if (line.size() < 2 || line.front() != '[') return std::nullopt;
    // Text after the first ']' is ignored: "[Start] x" names the section Start.
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return trimmed(line.substr(1, close - 1));
}

// "key=value" gives the key and the value; comments and other lines nothing.
std::optional<std::pair<std::string_view, std::string_view>> keyValue(std::string_view line) {
    const std::string_view t = trimmed(line);
    if (t.empty() || t.front() == ';' || t.front() == '#' || t.front() == '[') return std::nullopt;
    // The first '=' divides the line, so a value may contain more of them: "a=b=c" gives "a" and
    // "b=c".
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return std::pair{trimmed(line.substr(0, eq)), trimmed(line.substr(eq + 1))};
}

// Indexes into IniText::lines. sectionEnd has a meaning only when sectionLine is set, and keyLine
// is never set without it.
struct Place {
    std::optional<std::size_t> sectionLine;
    std::optional<std::size_t> keyLine;
    std::size_t sectionEnd = 0;  // the line after the section's last key
};

Place find(const IniText& ini, std::string_view section, std::string_view key) {
    Place place;
    bool inSection = false;
    for (std::size_t i = 0; i < ini.lines.size(); ++i) {
        if (auto name = sectionName(ini.lines[i])) {
            // Any header after the wanted section ends the search, so a later section of the same
            // name is not looked at.
            if (inSection) break;
            if (!place.sectionLine && sameName(*name, section)) {
                place.sectionLine = i;
                place.sectionEnd = i + 1;
                inSection = true;
            }
            continue;
        }
        if (!inSection) continue;
        if (auto kv = keyValue(ini.lines[i])) {
            // Only key lines move the end forward, so a new key goes before the blank lines and
            // comments that close a section. With "[Tags]", "A=1", "", "[Start]" it becomes 2,
            // right below "A=1".
            place.sectionEnd = i + 1;
            if (!place.keyLine && sameName(kv->first, key)) place.keyLine = i;
        }
    }
    return place;
}

// Counts code points, not bytes, so the cut never falls inside a multi-byte character.
std::string firstCharacters(std::string_view text, std::size_t count) {
    const std::u32string cps = unicode::decodeUtf8(text);
    if (cps.size() <= count) return std::string(text);
    return unicode::encodeUtf8(std::u32string_view(cps).substr(0, count));
}

void writeAtomically(const std::filesystem::path& file, const std::string& text) {
    FileSystem& fs = fileSystem();
    std::filesystem::path target = file;
    if (auto resolved = fs.resolveLinks(file); resolved.ok()) target = *resolved;
    // The settings keep the owner and permission bits they had; a new file is the user's alone.
    // A file the user may not write (its mode, an immutable file, a read-only file system) is
    // left as it is, even where the folder would let a new one be renamed over it.
    std::optional<FileInfo> old;
    if (auto exists = fs.exists(target); !exists.ok() || *exists) {
        auto opened = fs.openWithInfo(target, FileSystem::Open::ReadWrite);
        if (!opened.ok()) return;
        old = opened->info;
    }
    std::filesystem::path staging;
    Result<FileSystem::Handle> created = Error{};
    for (int attempt = 0; attempt < 20; ++attempt) {
        staging = target.parent_path() /
                  ("." + target.filename().string() + "." + randomNamePart() + ".tmp");
        created = fs.createExclusive(staging);
        if (created.ok() || created.error().code != EEXIST) break;
    }
    if (!created.ok()) return;
    ScopedFile handle(*created);
    bool ok = fs.writeAt(handle.get(), 0, asBytes(text)).ok();
    if (ok && old) ok = fs.copyOwnerAndMode(handle.get(), *old).ok();
    ok = ok && fs.sync(handle.get()).ok();
    ok = handle.close().ok() && ok;
    ok = ok && fs.rename(staging, target).ok();
    if (!ok) (void)fs.remove(staging);
}

}  // namespace

std::string ReadIni(const std::filesystem::path& file, std::string_view section,
                    std::string_view key, std::string_view defaultValue) {
    auto text = readWholeFile(file);
    if (!text.ok() || !*text) return std::string(defaultValue);
    const IniText ini = parse(std::move(**text));
    const Place place = find(ini, section, key);
    if (!place.keyLine) return std::string(defaultValue);
    return firstCharacters(unquoted(keyValue(ini.lines[*place.keyLine])->second),
                           kMaxValueCharacters);
}

void WriteIni(const std::filesystem::path& file, std::string_view section, std::string_view key,
              std::string_view value) {
    std::string oneLine(value);
    for (char& c : oneLine)
        if (c == '\r' || c == '\n') c = ' ';
    const std::string entry = std::string(key) + "=" + stored(oneLine);

    // A file that is there but cannot be read is left alone: writing it anew would lose every
    // other setting in it.
    auto text = readWholeFile(file);
    if (!text.ok()) return;
    IniText ini = *text ? parse(std::move(**text)) : IniText{};
    const Place place = find(ini, section, key);
    if (place.keyLine) {
        ini.lines[*place.keyLine] = entry;
    } else if (place.sectionLine) {
        ini.lines.insert(ini.lines.begin() + static_cast<std::ptrdiff_t>(place.sectionEnd), entry);
    } else {
        if (!ini.trailingNewline && !ini.lines.empty()) ini.trailingNewline = true;
        ini.lines.push_back("[" + std::string(section) + "]");
        ini.lines.push_back(entry);
    }
    const char* newline = ini.crlf ? "\r\n" : "\n";
    std::string out;
    for (std::size_t i = 0; i < ini.lines.size(); ++i) {
        out += ini.lines[i];
        if (i + 1 < ini.lines.size() || ini.trailingNewline) out += newline;
    }
    writeAtomically(file, out);
}

}  // namespace tsm::INIFuncs
