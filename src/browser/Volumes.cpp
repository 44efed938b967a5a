/*
 * Turns the kernel's mount table into the folder tree's places. systemVolumes reads the table, has
 * parseMountInfo split it into entries, fills in what only the machine can tell (removable flag,
 * folder or file, label) and hands them to treeVolumes, which selects, orders and types them;
 * getLabel later words a place for display. The facts must be filled in before treeVolumes runs,
 * because it reads them and does not look at the machine itself. No state is kept between calls.
 */
#include "Volumes.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>
#include <tuple>

#include "FolderKeys.h"

namespace tsm::browser {

namespace fs = std::filesystem;

namespace {

// mountinfo writes blanks, tabs, new lines and backslashes of its fields as \ooo.
std::string unescapeOctal(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
    for (std::size_t i = 0; i < field.size(); ++i) {
        // The bound keeps all three digits inside the field. "\040" gives 0*64 + 4*8 + 0 = 32, a
        // blank; a backslash without three octal digits after it is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) &&
            isOctal(field[i + 2]) && isOctal(field[i + 3])) {
            out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                            (field[i + 3] - '0')));
            // The loop's own ++i passes the fourth character of the escape. What was decoded is
            // not scanned again, so "\134040" yields the text "\040", not a blank.
            i += 3;
            continue;
        }
        out.push_back(field[i]);
    }
    return out;
}

// The pieces are views into `line`, valid only as long as its text lives. A run of blanks counts
// as one separator, so no piece is empty.
std::vector<std::string_view> splitBlanks(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// Compares whole path components: "/run/media" is under "/run", "/running" is not. "/" needs its
// own answer because the last test would look for a second slash right after it. `folder` must
// come without a final slash.
bool isUnder(const std::string& path, std::string_view folder) {
    if (folder == "/") return true;
    return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

// The value of a comma-separated option: nullopt when it is not there, "" when it has none.
std::optional<std::string_view> option(std::string_view options, std::string_view name) {
    std::size_t i = 0;
    // With <= an empty last item still gets its turn; i = end + 1 then steps past the size and
    // ends the loop. The first item of that name wins, and the result is a view into `options`.
    while (i <= options.size()) {
        std::size_t end = options.find(',', i);
        if (end == std::string_view::npos) end = options.size();
        const std::string_view item = options.substr(i, end - i);
        if (item == name) return std::string_view();
        // The '=' must follow the name at once, so that asking for "nocase" does not match
        // "nocase_x=1".
        if (item.size() > name.size() && item.substr(0, name.size()) == name &&
            item[name.size()] == '=')
            return item.substr(name.size() + 1);
        i = end + 1;
    }
    return std::nullopt;
}

bool isOneOf(std::string_view word, std::initializer_list<std::string_view> words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// A file that cannot be opened gives the same empty text as an empty file. It is read through to
// its end, not by its size, which /proc reports as 0.
std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// "\x20" and the like in a udev link name.
std::string decodeUdevName(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Both digits are checked first, so stoi has a number to read and cannot throw.
        // "My\x20Disk" becomes "My Disk".
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
            std::isxdigit(static_cast<unsigned char>(name[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(name[i + 3]))) {
            out.push_back(
                static_cast<char>(std::stoi(std::string(name.substr(i + 2, 2)), nullptr, 16)));
            i += 3;
        } else {
            out.push_back(name[i]);
        }
    }
    return out;
}

// "/" itself stays: the size test leaves the last character alone.
std::string stripFinalSlash(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

// Without a default case, compilers that warn of unhandled enumerators point here when a drive
// type is added.
std::string_view driveImageKey(DriveType type) {
    switch (type) {
        case DriveType::Removable:
            return "removable";
        case DriveType::Remote:
            return "remote";
        case DriveType::Cdrom:
            return "cdrom";
        case DriveType::Ram:
            return "ram";
        case DriveType::Fixed:
            break;
    }
    return "fixed";
}

std::vector<MountEntry> parseMountInfo(std::string_view text) {
    std::vector<MountEntry> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const auto fields = splitBlanks(text.substr(start, end - start));
        // Moved on before any `continue` below; otherwise a line passed over would be read again
        // without end.
        start = end + 1;
        // id parent major:minor root mount-point options [optional...] - type source super
        const auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
        // Six fixed fields come before the dash, and a type and a source after it. In "25 1 8:1 /
        // /data rw - ext4 /dev/sdb1 rw" the dash is field 6 with 4 fields from it to the end;
        // optional fields only move it further right.
        if (fields.size() < 6 || dash == fields.end() || dash - fields.begin() < 6 ||
            fields.end() - dash < 3)
            continue;
        MountEntry m;
        const std::string_view device = fields[2];
        const std::size_t colon = device.find(':');
        if (colon == std::string_view::npos) continue;
        // stoul throws when there are no digits or the number is too large; such a line is dropped
        // and the rest of the table still counts.
        try {
            m.major = static_cast<unsigned>(std::stoul(std::string(device.substr(0, colon))));
            m.minor = static_cast<unsigned>(std::stoul(std::string(device.substr(colon + 1))));
        } catch (...) {
            continue;
        }
        m.root = unescapeOctal(fields[3]);
        m.mountPoint = unescapeOctal(fields[4]);
        m.fileSystemType = std::string(dash[1]);
        m.source = unescapeOctal(dash[2]);
        m.options = std::string(fields[5]);
        // The file system's own options follow the mount's in one list, so that option() finds
        // either kind. For a name in both, the mount's value comes first and is the one found.
        if (dash + 3 != fields.end()) m.options += "," + std::string(dash[3]);
        out.push_back(std::move(m));
    }
    return out;
}

// The order of the tests decides where several fit: a disc in a drive flagged removable is Cdrom,
// and a network mount is Remote whatever its flag. Until `removable` is filled in, a memory stick
// answers Fixed.
DriveType driveTypeOf(const MountEntry& m) {
    const std::string_view type = m.fileSystemType;
    const std::string_view source = m.source;
    // "nas:/music" has a colon and no leading slash, so it is remote; a device path with a colon
    // in it, starting with "/", is not.
    const bool remoteSource =
        source.starts_with("//") ||
        (!source.empty() && source[0] != '/' && source.find(':') != std::string_view::npos);
    if (remoteSource ||
        isOneOf(type, {"nfs",           "nfs4",         "cifs",        "smb3",
                       "smbfs",         "sshfs",        "fuse.sshfs",  "9p",
                       "afs",           "ncpfs",        "ncp",         "coda",
                       "davfs",         "fuse.davfs2",  "glusterfs",   "fuse.glusterfs",
                       "ceph",          "fuse.ceph",    "lustre",      "orangefs",
                       "beegfs",        "fuse.rclone",  "fuse.s3fs",   "fuse.curlftpfs",
                       "fuse.smbnetfs", "fuse.gcsfuse", "fuse.goofys", "fuse.juicefs"}))
        return DriveType::Remote;
    if (isOneOf(type, {"iso9660", "udf"})) return DriveType::Cdrom;
    if (isOneOf(type, {"tmpfs", "ramfs"})) return DriveType::Ram;
    if (m.removable) return DriveType::Removable;
    return DriveType::Fixed;
}

bool ignoresCase(const MountEntry& m) {
    const std::string_view type = m.fileSystemType;
    if (isOneOf(type, {"vfat", "msdos", "fat", "umsdos"})) {
        // The kernel warns that FAT becomes case-sensitive with this character set.
        const auto charset = option(m.options, "iocharset");
        // No iocharset among the options counts as ignoring case; only the two UTF-8 spellings
        // turn it off.
        return !(charset && (*charset == "utf8" || *charset == "utf-8"));
    }
    if (type == "exfat") return true;
    if (type == "ntfs") {
        const auto sensitive = option(m.options, "case_sensitive");
        // The bare word counts as switched on, as do the four values; "case_sensitive=0" leaves
        // the mount ignoring case.
        return !(sensitive &&
                 (sensitive->empty() || isOneOf(*sensitive, {"yes", "true", "1", "on"})));
    }
    if (isOneOf(type, {"ntfs3", "cifs", "smb3"})) return option(m.options, "nocase").has_value();
    return false;
}

bool isSystemMount(const MountEntry& m) {
    // A root file system of one of these types, such as a container's overlay, is still the user's
    // "/", and so is not counted as the system's.
    if (isOneOf(m.fileSystemType,
                {"proc",        "sysfs",       "cgroup",          "cgroup2",
                 "devtmpfs",    "devpts",      "securityfs",      "pstore",
                 "bpf",         "debugfs",     "tracefs",         "configfs",
                 "fusectl",     "mqueue",      "hugetlbfs",       "autofs",
                 "binfmt_misc", "efivarfs",    "rpc_pipefs",      "nfsd",
                 "nsfs",        "selinuxfs",   "smackfs",         "apparmorfs",
                 "rootfs",      "overlay",     "overlayfs",       "aufs",
                 "fuse.lxcfs",  "fuse.portal", "fuse.gvfsd-fuse", "fuse.snapfuse"}))
        return m.mountPoint != "/";
    const std::string path = m.mountPoint.native();
    if (isUnder(path, "/run") && !isUnder(path, "/run/media")) return true;
    for (std::string_view folder :
         {"/proc", "/sys", "/dev", "/var/run", "/var/lock", "/snap", "/var/lib/docker",
          "/var/lib/containers", "/var/lib/kubelet", "/var/lib/lxcfs"})
        if (isUnder(path, folder)) return true;
    // Looks at each component, so "/home/u/.cache/x" is left out for its ".cache".
    for (const fs::path& part : m.mountPoint)
        if (part.native().starts_with('.')) return true;
    return false;
}

bool Volume::readOnOpen() const {
    return type == DriveType::Remote || type == DriveType::Removable || type == DriveType::Cdrom;
}

std::vector<Volume> treeVolumes(const std::vector<MountEntry>& mounts, const fs::path& home) {
    // A later mount on the same point hides the earlier one.
    std::map<std::string, std::size_t> top;
    // Later indexes overwrite earlier ones: with "/mnt" at entries 0 and 3, top["/mnt"] ends as 3,
    // and the loop below drops entry 0 while keeping the table's order.
    for (std::size_t i = 0; i < mounts.size(); ++i) top[mounts[i].mountPoint.native()] = i;
    std::vector<const MountEntry*> visible;
    for (std::size_t i = 0; i < mounts.size(); ++i)
        if (top[mounts[i].mountPoint.native()] == i) visible.push_back(&mounts[i]);

    // The deepest mount holding the path: for "/home/u" the entry "/home" beats "/", being longer.
    // Null when none holds it, as with an empty table; volumeOf then keeps the defaults, mount
    // point "/" and type Fixed.
    auto holding = [&](const std::string& path) -> const MountEntry* {
        const MountEntry* best = nullptr;
        for (const MountEntry* m : visible)
            if (isUnder(path, m->mountPoint.native()) &&
                (!best || m->mountPoint.native().size() > best->mountPoint.native().size()))
                best = m;
        return best;
    };
    auto volumeOf = [&](VolumeKind kind, fs::path path) {
        Volume v;
        v.kind = kind;
        v.path = std::move(path);
        v.mountPoint = "/";
        if (const MountEntry* m = holding(v.path.native())) {
            v.mountPoint = m->mountPoint;
            // A folder inside a volume does not take the volume's label, only the mount point
            // itself does.
            v.label = m->mountPoint == v.path ? m->label : std::string();
            v.source = m->source;
            v.type = driveTypeOf(*m);
            v.ignoresCase = ignoresCase(*m);
        }
        return v;
    };

    std::vector<Volume> out;
    out.push_back(volumeOf(VolumeKind::Root, "/"));
    std::set<std::tuple<unsigned, unsigned, std::string>> seen;
    // The root's device and folder count as seen, so a second mount of the same folder elsewhere
    // is not listed again.
    if (const MountEntry* r = holding("/")) seen.insert({r->major, r->minor, r->root});

    std::string homePath;
    // Mount points are compared with this text by equality, so "/home/u/" must become "/home/u",
    // or a home on its own volume would be listed twice.
    if (!home.empty()) homePath = stripFinalSlash(home.lexically_normal().native());
    if (!homePath.empty() && homePath != "/") {
        Volume v = volumeOf(VolumeKind::Home, fs::path(homePath));
        v.label = v.path.filename().native();
        out.push_back(std::move(v));
    }

    std::vector<Volume> others;
    for (const MountEntry* m : visible) {
        const std::string& path = m->mountPoint.native();
        // These tests come before the insert into `seen`: a mount that is not shown must not claim
        // the key and so hide a later mount of the same folder that is.
        if (path == "/" || path == homePath || !m->isFolder || isSystemMount(*m)) continue;
        // The mounted folder is part of the key, so two different folders of one device both
        // appear.
        if (!seen.insert({m->major, m->minor, m->root}).second) continue;
        others.push_back(volumeOf(VolumeKind::Mount, m->mountPoint));
    }
    std::sort(others.begin(), others.end(),
              [](const Volume& a, const Volume& b) { return a.path.native() < b.path.native(); });
    for (Volume& v : others) out.push_back(std::move(v));
    return out;
}

std::string getLabel(const Volume& v, std::string_view removableDefaultLabel) {
    const std::string path = " (" + displayText(v.path.native()) + ")";
    // A label goes before any wording by type. The home folder has its name as label and so reads
    // "u (/home/u)".
    if (!v.label.empty()) return displayText(v.label) + path;
    switch (v.type) {
        case DriveType::Removable:
            return std::string(removableDefaultLabel) + path;
        case DriveType::Cdrom:
            return "CD ROM" + path;
        case DriveType::Remote:
            return displayText(v.source) + path;
        case DriveType::Fixed:
        case DriveType::Ram:
            break;
    }
    return path;
}

bool blockDeviceRemovable(unsigned major, unsigned minor, const fs::path& sys) {
    // Major 0 marks a file system without a block device, which has no entry to look up.
    if (major == 0) return false;
    const fs::path device =
        sys / "dev" / "block" / (std::to_string(major) + ":" + std::to_string(minor));
    std::string flag = fileText(device / "removable");
    if (flag.empty()) {
        // A partition: the flag is its disk's, the folder above it.
        std::error_code ec;
        // The entry is a link; resolved, it ends in something like ".../sdb/sdb1", whose parent is
        // the disk's folder.
        const fs::path real = fs::canonical(device, ec);
        if (ec) return false;
        flag = fileText(real.parent_path() / "removable");
    }
    return flag.starts_with('1');
}

std::string volumeLabel(const fs::path& device, const fs::path& labels) {
    std::error_code ec;
    // Both sides are resolved before comparing, since the mount's source may itself be a link to
    // the device.
    const fs::path real = fs::canonical(device, ec);
    if (ec) return {};
    for (fs::directory_iterator it(labels, ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from `ec`, which steers the loop: one dangling link is passed over instead of
        // ending the search.
        std::error_code linkError;
        if (fs::canonical(it->path(), linkError) == real && !linkError)
            return decodeUdevName(it->path().filename().native());
    }
    return {};
}

std::vector<Volume> systemVolumes(const fs::path& home, const MachinePaths& paths) {
    std::vector<MountEntry> mounts = parseMountInfo(fileText(paths.mountInfo));
    for (MountEntry& m : mounts) {
        // Asked before anything touches the mount point, so that a server that does not answer
        // cannot hold up the tree. The Remote answer does not depend on `removable`, which is not
        // yet set here.
        if (driveTypeOf(m) == DriveType::Remote || isSystemMount(m)) continue;
        m.removable = blockDeviceRemovable(m.major, m.minor, paths.sys);
        if (m.root != "/") {
            // A bind mount of one folder or file of a file system: only folders are places.
            std::error_code ec;
            // On an error is_directory gives false, and the mount is left out of the tree.
            m.isFolder = fs::is_directory(m.mountPoint, ec);
        }
        // Only a source that is a path can be matched with the label links; "tmpfs" is just a
        // name.
        if (m.major != 0 && m.source.starts_with('/'))
            m.label = volumeLabel(m.source, paths.labels);
    }
    return treeVolumes(mounts, home);
}

}  // namespace tsm::browser
