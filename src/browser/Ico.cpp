/*
 * Turns drive types, folders and files into IconSource values, which only name theme icons or a
 * picture file; no image is loaded here. Folders and launchers go through the same path:
 * smallFileText reads and decodes the settings file, sectionValues picks the entries of one
 * section, and the caller takes the first entry it can use. ShellIcons adds two caches, one per
 * MIME type that owns the FileType objects and one per extension that points into it, so its
 * references stay usable as long as the ShellIcons object lives.
 */
#include "Ico.h"

#include <QFile>
#include <QMimeType>

#include <algorithm>
#include <cctype>
#include <set>

#include "base/CodePage.h"
#include "base/FileSystem.h"
#include "base/Numeric.h"
#include "base/Unicode.h"

namespace tsm::browser::Ico {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxSettingsFile = 64 * 1024;

// The text of a small settings file (desktop.ini, a launcher): UTF-16 with its byte-order mark,
// UTF-8, or else Windows-1251, as Windows writes them. Empty when it cannot be read.
std::string smallFileText(const fs::path& path) {
    FileSystem& files = fileSystem();
    auto opened = files.openRead(path);
    if (!opened.ok()) return {};
    ScopedFile file(*opened);
    // The buffer starts at the limit and shrinks to the count read, so a longer file is judged by
    // its first 64 KiB alone.
    Bytes bytes(kMaxSettingsFile);
    auto got = files.readAt(file.get(), 0, bytes);
    if (!got.ok()) return {};
    bytes.resize(*got);
    const ByteView view(bytes.data(), bytes.size());
    if (bytes.size() >= 2 &&
        ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF)))
        return unicode::decodeUtf16(view, unicode::Utf16Order::LittleEndian);
    std::string text(bytes.begin(), bytes.end());
    // Left in place, the mark would stand before a "[" on the first line, and that section header
    // would not be recognised.
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    // The UTF-8 test has to come before the code page: Windows-1251 gives one character per byte
    // and would turn valid UTF-8 Cyrillic into pairs of wrong letters.
    if (unicode::isValidUtf8(text)) return text;
    return CodePage(CodePageId::Windows1251).decode(view);
}

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// The values of keys of one section of an INI-like text, in file order.
std::vector<std::pair<std::string, std::string>> sectionValues(std::string_view text,
                                                               std::string_view section) {
    std::vector<std::pair<std::string, std::string>> out;
    bool inside = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = trimBlanks(text.substr(start, end - start));
        // The second trim removes blanks that stood before the carriage return of a Windows line
        // end.
        if (!line.empty() && line.back() == '\r')
            line = trimBlanks(line.substr(0, line.size() - 1));
        start = end + 1;
        if (line.starts_with('[')) {
            // For "[.ShellClassInfo]" close is 16, so the 15 characters after the bracket are
            // compared. A header without "]" ends the current section and opens none. A section
            // that occurs twice gives the values of both parts.
            const std::size_t close = line.find(']');
            inside = close != std::string_view::npos &&
                     equalIgnoringAsciiCase(line.substr(1, close - 1), section);
            continue;
        }
        // Only the first "=" splits the line, so a value may contain more of them. A commented-out
        // line such as ";IconFile=a.ico" is kept under the name ";IconFile", which matches no name
        // the callers look for.
        const std::size_t eq = line.find('=');
        if (!inside || eq == std::string_view::npos) continue;
        out.emplace_back(std::string(trimBlanks(line.substr(0, eq))),
                         std::string(trimBlanks(line.substr(eq + 1))));
    }
    return out;
}

bool isPictureFile(const fs::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const std::set<std::string> pictures = {".ico", ".png", ".svg", ".xpm", ".bmp", ".jpg"};
    return pictures.count(ext) > 0;
}

bool isFile(const fs::path& path) {
    // A failed query counts as "not there", so callers fall back to the theme's icon instead of
    // reporting an error.
    auto there = fileSystem().exists(path);
    return there.ok() && *there;
}

std::string toUtf8(const QString& s) {
    const QByteArray bytes = s.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

std::vector<StandardImage> GetIcons() {
    return {
        {kFolder, {{"folder"}, {}}, true, true, true},
        {kOpenFolder, {{"folder-open", "folder"}, {}}, false, false, true},
        {kDefault,
         {{"application-octet-stream", "unknown", "text-x-generic"}, {}},
         true,
         true,
         false},
        {kDesktop, {{"user-desktop", "desktop"}, {}}, false, false, true},
    };
}

// Names run from the most specific to the most common, because the first one the theme has is
// drawn. Fixed leaves the switch and shares the final return with any value the cases don't name.
IconSource driveIcon(DriveType type) {
    switch (type) {
        case DriveType::Removable:
            return {{"drive-removable-media", "drive-harddisk"}, {}};
        case DriveType::Remote:
            return {{"folder-remote", "network-server", "drive-harddisk"}, {}};
        case DriveType::Cdrom:
            return {{"media-optical", "drive-optical", "drive-harddisk"}, {}};
        case DriveType::Ram:
            return {{"drive-harddisk-solidstate", "drive-harddisk"}, {}};
        case DriveType::Fixed:
            break;
    }
    return {{"drive-harddisk", "folder"}, {}};
}

std::vector<std::pair<std::string, IconSource>> LoadDriveIcons(const std::vector<Volume>& volumes) {
    std::vector<std::pair<std::string, IconSource>> out;
    for (const Volume& v : volumes) {
        const std::string key(driveImageKey(v.type));
        // A linear search keeps the order of first meeting; volumes of types Fixed, Remote, Fixed
        // give two entries, Fixed first.
        if (std::none_of(out.begin(), out.end(), [&](const auto& e) { return e.first == key; }))
            out.emplace_back(key, driveIcon(v.type));
    }
    return out;
}

bool hasDesktopIni(const fs::path& folder) {
    return isFile(folder / "desktop.ini");
}

// Entries are tried in file order and an unusable one is skipped, so an IconFile line can still
// serve after an IconResource line that names a Windows path. With no usable entry, or no readable
// desktop.ini, `file` stays empty and the theme's "folder" is used.
IconSource folderIcon(const fs::path& folder) {
    IconSource source{{"folder"}, {}};
    const std::string text = smallFileText(folder / "desktop.ini");
    for (const auto& [name, value] : sectionValues(text, ".ShellClassInfo")) {
        if (!equalIgnoringAsciiCase(name, "IconResource") &&
            !equalIgnoringAsciiCase(name, "IconFile"))
            continue;
        std::string file = value;
        // "name.ico,0": the icon's index follows the last comma.
        if (const std::size_t comma = file.rfind(','); comma != std::string::npos)
            file.erase(comma);
        // "Icons\my.ico,0" has become "Icons\my.ico" by now and turns into "Icons/my.ico", which
        // can be joined to the folder's path.
        std::replace(file.begin(), file.end(), '\\', '/');
        // A Windows path ("C:/Windows/...", "%SystemRoot%/...") names nothing here.
        if (file.empty() || file.find(':') != std::string::npos || file.starts_with('%') ||
            file.starts_with('/'))
            continue;
        const fs::path picture = folder / file;
        if (isPictureFile(picture) && isFile(picture)) {
            source.file = picture;
            break;
        }
    }
    return source;
}

// The comparison is exact, so the caller must pass the extension in lower case and without its
// dot.
bool hasOwnIcon(std::string_view ext) {
    return ext == "exe" || ext == "lnk" || ext == "ico" || ext == "pif" || ext == "desktop";
}

ShellIcons::ShellIcons() = default;

// Gives the one FileType kept for this MIME type, building it on first use. Each object sits
// behind a unique_ptr, so its address survives a rehash of m_types; the pointers in m_byExtension
// and the references already handed out depend on that.
const FileType& ShellIcons::remember(const QMimeType& mime) {
    std::string name = toUtf8(mime.name());
    auto found = m_types.find(name);
    if (found != m_types.end()) return *found->second;
    auto type = std::make_unique<FileType>();
    type->mimeName = name;
    type->typeName = std::string(trimBlanks(toUtf8(mime.comment())));
    for (const QString& icon : {mime.iconName(), mime.genericIconName()})
        if (!icon.isEmpty()) type->icon.themeNames.push_back(toUtf8(icon));
    // Added last, so that a type whose own icons the theme lacks still has a general one to try.
    type->icon.themeNames.push_back("application-octet-stream");
    return *m_types.emplace(std::move(name), std::move(type)).first->second;
}

// The extension cache is used only when extensionDecides agrees. For "song.mp3" the key is "mp3",
// and the next such name skips the database; a name like "a.tar.gz", where a longer glob may
// apply, is looked up every time. The key keeps its letter case, so "C" and "c" are separate
// entries.
const FileType& ShellIcons::fileType(std::string_view name) {
    const bool byExtension = m_globs.extensionDecides(name);
    std::string extension;
    if (byExtension) {
        extension = std::string(name.substr(name.rfind('.') + 1));
        if (auto found = m_byExtension.find(extension); found != m_byExtension.end())
            return *found->second;
    }
    const QString qname = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    const FileType& type =
        remember(m_database.mimeTypeForFile(qname, QMimeDatabase::MatchExtension));
    if (byExtension) m_byExtension.emplace(std::move(extension), &type);
    return type;
}

const FileType& ShellIcons::folderType() {
    return remember(m_database.mimeTypeForName(QStringLiteral("inode/directory")));
}

IconSource ShellIcons::ownIcon(const fs::path& file, std::string_view ext, const FileType& type) {
    IconSource source = type.icon;
    if (ext == "ico") {
        source.file = file;
    } else if (ext == "desktop") {
        const std::string text = smallFileText(file);
        for (const auto& [name, value] : sectionValues(text, "Desktop Entry")) {
            // The name must match exactly, so a translated entry such as "Icon[ru]" is passed
            // over, and the first non-empty Icon line ends the search.
            if (name != "Icon" || value.empty()) continue;
            if (value.starts_with('/')) {
                source.file = value;
            } else {
                // Theme icons are named without a file extension, so "player.png" becomes
                // "player". Only known picture extensions are cut: "org.example.App" keeps its
                // last part. The name goes in front, leaving the type's icons as fallbacks.
                fs::path icon(value);
                if (isPictureFile(icon)) icon.replace_extension();
                source.themeNames.insert(source.themeNames.begin(), icon.string());
            }
            break;
        }
    }
    return source;
}

}  // namespace tsm::browser::Ico
