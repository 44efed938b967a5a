#pragma once
// The places below the Desktop in the folder tree, where Windows has its drives: the root file
// system, the home folder and every mounted volume a user works with.
//
// The mount table is read from /proc/self/mountinfo, which also lists the network and FUSE file
// systems. Left out are pseudo file systems (proc, sysfs, cgroup, devtmpfs, ...), the system's own
// mounts (below /proc, /sys, /dev, /run but /run/media, /snap, the container stores), overlays of
// containers other than "/", mounts in hidden folders, bind-mounted files, and duplicates: a later
// mount on the same point hides an earlier one, and the same folder of the same device mounted
// twice is listed once.
//
// Order: the root file system, the home folder, then the other volumes by path.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tsm::browser {

// The drive types of the tree, each with its image key.
enum class DriveType { Fixed, Removable, Remote, Cdrom, Ram };

// "fixed", "removable", "remote", "cdrom", "ram".
std::string_view driveImageKey(DriveType type);

// One line of the mount table.
struct MountEntry {
    std::filesystem::path mountPoint;
    std::string root;  // the folder of the file system that is mounted there, "/" for all of it
    std::string fileSystemType;
    std::string source;   // "/dev/sdb1", "nas:/music", "//server/share", "tmpfs"
    std::string options;  // mount and file-system options, comma-separated
    unsigned major = 0;   // the device number; 0 for file systems without a block device
    unsigned minor = 0;
    // Facts from the machine, filled in by systemVolumes before the selection:
    bool removable = false;  // the block device's removable flag
    bool isFolder = true;    // false for a file mounted over a file
    std::string label;       // the volume label, empty when it has none
};

// The entries of a mountinfo text, in its order; lines that do not parse are passed over.
std::vector<MountEntry> parseMountInfo(std::string_view text);

// The drive type of a mount: remote (network file systems, or a source "host:..." or
// "//host/..."), cdrom (iso9660, udf), ram (tmpfs, ramfs), removable (the removable flag),
// otherwise fixed.
DriveType driveTypeOf(const MountEntry& mount);

// Whether names on this mount match without regard to letter case: FAT and exFAT always (FAT but
// when iocharset=utf8 makes it case-sensitive), the kernel's old NTFS driver unless mounted
// case_sensitive, ntfs3 and CIFS mounted nocase.
bool ignoresCase(const MountEntry& mount);

// Whether the mount is one of the system's own or a pseudo file system, never shown.
bool isSystemMount(const MountEntry& mount);

enum class VolumeKind { Root, Home, Mount };

struct Volume {
    VolumeKind kind = VolumeKind::Mount;
    std::filesystem::path path;        // "/", the home folder, a mount point; no final "/"
    std::filesystem::path mountPoint;  // where the file system holding `path` is mounted
    std::string label;                 // volume label; for the home folder the folder's name
    std::string source;                // the mount's source
    DriveType type = DriveType::Fixed;
    bool ignoresCase = false;  // of the file system holding `path`

    // Remote, removable and CD volumes are read only when the user opens them.
    bool readOnOpen() const;
};

// The tree's places from a mount table: "/", the home folder (typed by the mount holding it),
// every other volume to show.
std::vector<Volume> treeVolumes(const std::vector<MountEntry>& mounts,
                                const std::filesystem::path& home);

// The text of a volume's node: "LABEL (PATH)"; without a label, for a removable volume
// removableDefaultLabel followed by " (PATH)", for a CD "CD ROM (PATH)", for a network volume its
// source followed by " (PATH)", for any other " (PATH)" with the blank in front. PATH is the
// volume's path as it stands; bytes that are not UTF-8 show as U+FFFD.
std::string getLabel(const Volume& volume, std::string_view removableDefaultLabel = {});

// Where systemVolumes looks; tests point these at folders of their own.
struct MachinePaths {
    std::filesystem::path mountInfo = "/proc/self/mountinfo";
    std::filesystem::path sys = "/sys";
    std::filesystem::path labels = "/dev/disk/by-label";
};

// The removable flag of a block device, from <sys>/dev/block/MAJOR:MINOR/removable or, for a
// partition, its disk's flag; false when there is none.
bool blockDeviceRemovable(unsigned major, unsigned minor, const std::filesystem::path& sys);

// The label of a block device from the links of <labels> ("\x20" and the like decoded), matched
// on the canonical device path; empty when it has none.
std::string volumeLabel(const std::filesystem::path& device, const std::filesystem::path& labels);

// The volumes of this machine for the tree. Network volumes are not touched at all; a local
// mount point is looked at once (is it a folder). Without a readable mount table, only "/" and
// the home folder.
std::vector<Volume> systemVolumes(const std::filesystem::path& home,
                                  const MachinePaths& paths = {});

}  // namespace tsm::browser
