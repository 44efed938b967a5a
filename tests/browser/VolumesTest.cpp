// The places of the tree from a desktop machine's mount table: which volumes show, in which
// order, of which drive type, which of them ignore letter case, their node texts; the removable
// flag and the labels read from a sysfs and a /dev/disk/by-label built in a temporary folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "browser/Volumes.h"
#include "support/TestSupport.h"

namespace tsm::browser {
namespace {

namespace fs = std::filesystem;
using test::writeFile;

// Runs a fixed mount table through parseMountInfo and treeVolumes and compares the volumes with a
// list written by hand. The table's text cannot tell what is removable, labelled or a folder, so
// desktopMounts fills that in between the two steps. Letter case and node texts are checked on
// single entries built in place. The last test goes the whole way through systemVolumes, with a
// mount table, sysfs and label folder made in a temporary folder.
constexpr std::string_view kMountInfo =
    "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw,errors=remount-ro\n"
    "23 22 0:21 / /proc rw,nosuid shared:12 - proc proc rw\n"
    "24 22 0:22 / /sys rw shared:2 - sysfs sysfs rw\n"
    "25 24 0:26 / /sys/fs/cgroup rw shared:9 - cgroup2 cgroup2 rw\n"
    "26 22 0:5 / /dev rw shared:3 - devtmpfs udev rw,size=8k\n"
    "27 22 0:23 / /run rw shared:5 - tmpfs tmpfs rw,size=1600k\n"
    "28 22 259:1 / /boot/efi rw shared:30 - vfat /dev/nvme0n1p1 rw,codepage=437,iocharset=ascii\n"
    "29 22 0:30 / /tmp rw shared:31 - tmpfs tmpfs rw\n"
    "30 27 0:40 / /run/user/1000 rw shared:300 - tmpfs tmpfs rw,mode=700,uid=1000\n"
    "31 27 8:17 / /run/media/alice/USB\\040STICK rw,nosuid - vfat /dev/sdb1 rw,iocharset=utf8\n"
    "32 22 11:0 / /media/cdrom ro shared:401 - iso9660 /dev/sr0 ro\n"
    "33 22 0:50 / /mnt/music rw shared:402 - nfs4 nas:/music rw,vers=4.2\n"
    "34 22 0:51 / /home/alice/remote rw - fuse.sshfs alice@host: rw,user_id=1000\n"
    "35 22 0:52 / /var/lib/docker/overlay2/abc/merged rw - overlay overlay rw,lowerdir=x\n"
    "36 22 7:3 / /snap/core/123 ro - squashfs /dev/loop3 ro\n"
    "37 22 259:2 / /srv/again rw - ext4 /dev/nvme0n1p2 rw\n"
    "38 22 259:3 / /mnt/data rw - ext4 /dev/nvme0n1p3 rw\n"
    "39 22 259:4 / /mnt/data rw - xfs /dev/nvme0n1p4 rw\n"
    "40 22 259:2 /etc/hostname /etc/hostname rw - ext4 /dev/nvme0n1p2 rw\n"
    "41 30 0:60 / /home/alice/.cache/doc rw - fuse.portal portal rw\n"
    "42 22 0:61 / /mnt/ram rw - ramfs ramfs rw\n"
    "43 22 8:33 / /media/alice/DATA rw - ext4 /dev/sdc1 rw\n"
    "44 22 0:62 / /mnt/win rw - cifs //server/share rw,nocase\n"
    "45 22 259:5 / /home rw - btrfs /dev/nvme0n1p5 rw,subvol=/home\n"
    "not a mount line\n";

// One row for each volume in tree order, compared with the Volume at the same index.
struct Expected {
    std::string path;
    VolumeKind kind;
    DriveType type;
    bool ignoresCase;
};

std::vector<MountEntry> desktopMounts() {
    std::vector<MountEntry> mounts = parseMountInfo(kMountInfo);
    for (MountEntry& m : mounts) {
        // What systemVolumes would have found on that machine.
        if (m.source == "/dev/sdb1" || m.source == "/dev/sdc1" || m.source == "/dev/sr0")
            m.removable = true;
        // This mount puts a single file over /etc/hostname. Marked as no folder, it must not
        // appear among the volumes.
        if (m.mountPoint == "/etc/hostname") m.isFolder = false;
        if (m.source == "/dev/sdc1") m.label = "DATA";
    }
    return mounts;
}

TEST(Volumes, ParsesTheMountTable) {
    const std::vector<MountEntry> mounts = parseMountInfo(kMountInfo);
    // The table has 25 lines; the last one is not in the mount table's format and is dropped
    // without spoiling the others.
    ASSERT_EQ(mounts.size(), 24u);
    // The ids start at 22, so index 9 is the line with id 31.
    const MountEntry& usb = mounts[9];
    // The kernel writes a space in a path as \040, which is octal for 32, and the parser turns it
    // back.
    EXPECT_EQ(usb.mountPoint, "/run/media/alice/USB STICK");
    EXPECT_EQ(usb.fileSystemType, "vfat");
    EXPECT_EQ(usb.source, "/dev/sdb1");
    EXPECT_EQ(usb.major, 8u);
    EXPECT_EQ(usb.minor, 17u);
    // The mount's own options and those of the file system, after the dash, are joined by a comma,
    // hence rw twice. Options such as iocharset and nocase stand in the second part, where
    // ignoresCase needs to find them.
    EXPECT_EQ(usb.options, "rw,nosuid,rw,iocharset=utf8");
    // Index 18 is id 40. Its root is the path inside the file system that was mounted, not the
    // place it was mounted on.
    EXPECT_EQ(mounts[18].root, "/etc/hostname");
}

TEST(Volumes, ShowsTheRootTheHomeFolderAndTheRealVolumesInOrder) {
    // The slash at the end of the home folder has to go: the expected path is /home/alice.
    const std::vector<Volume> volumes = treeVolumes(desktopMounts(), "/home/alice/");
    // The root and the home folder lead, and the mounts follow by path. Twelve of the 24 mounts
    // show. Left out are system mounts such as /proc and /run, the overlay, the snap image, the
    // portal, the bind-mounted file, the covered ext4 on /mnt/data, and /srv/again, whose device
    // 259:2 already shows as the root.
    const std::vector<Expected> expected = {
        {"/", VolumeKind::Root, DriveType::Fixed, false},
        {"/home/alice", VolumeKind::Home, DriveType::Fixed, false},
        {"/boot/efi", VolumeKind::Mount, DriveType::Fixed, true},  // FAT, ASCII names
        {"/home", VolumeKind::Mount, DriveType::Fixed, false},
        {"/home/alice/remote", VolumeKind::Mount, DriveType::Remote, false},
        {"/media/alice/DATA", VolumeKind::Mount, DriveType::Removable, false},
        {"/media/cdrom", VolumeKind::Mount, DriveType::Cdrom, false},
        {"/mnt/data", VolumeKind::Mount, DriveType::Fixed, false},  // the xfs mounted over ext4
        {"/mnt/music", VolumeKind::Mount, DriveType::Remote, false},
        {"/mnt/ram", VolumeKind::Mount, DriveType::Ram, false},
        {"/mnt/win", VolumeKind::Mount, DriveType::Remote, true},
        {"/run/media/alice/USB STICK", VolumeKind::Mount, DriveType::Removable, false},
        {"/tmp", VolumeKind::Mount, DriveType::Ram, false},
    };
    // Must stop the test on a mismatch, because the loop indexes volumes by the length of
    // expected.
    ASSERT_EQ(volumes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].path);
        EXPECT_EQ(volumes[i].path, expected[i].path);
        EXPECT_EQ(volumes[i].kind, expected[i].kind);
        EXPECT_EQ(volumes[i].type, expected[i].type);
        EXPECT_EQ(volumes[i].ignoresCase, expected[i].ignoresCase);
    }
    // The home folder belongs to the deepest mount that contains it: /home on btrfs rather than /.
    EXPECT_EQ(volumes[1].mountPoint, "/home");
    // The home folder's label is the last part of its path.
    EXPECT_EQ(volumes[1].label, "alice");
    EXPECT_FALSE(volumes[0].readOnOpen());
    EXPECT_TRUE(volumes[4].readOnOpen());   // network
    EXPECT_TRUE(volumes[5].readOnOpen());   // removable
    EXPECT_TRUE(volumes[6].readOnOpen());   // CD
    EXPECT_FALSE(volumes[9].readOnOpen());  // RAM
}

TEST(Volumes, WithoutAMountTableTheRootAndTheHomeFolderRemain) {
    const std::vector<Volume> volumes = treeVolumes({}, "/home/bob");
    ASSERT_EQ(volumes.size(), 2u);
    EXPECT_EQ(volumes[0].path, "/");
    EXPECT_EQ(volumes[1].path, "/home/bob");
    EXPECT_EQ(treeVolumes({}, "/").size(), 1u);  // a home folder of "/" is the root itself
}

TEST(Volumes, FileSystemsThatIgnoreLetterCase) {
    // The file systems differ in their default. ntfs ignores case unless case_sensitive is given,
    // while ntfs3 and cifs do so only with nocase. For vfat the character set decides, and exfat
    // ignores case even with utf8.
    const std::tuple<std::string, std::string, bool> rows[] = {
        {"vfat", "rw,codepage=437,iocharset=iso8859-1", true},
        {"vfat", "rw,iocharset=utf8", false},  // the kernel makes FAT case-sensitive so
        {"msdos", "rw", true},
        {"exfat", "rw,iocharset=utf8", true},
        {"ntfs", "ro", true},
        {"ntfs", "ro,case_sensitive", false},
        {"ntfs3", "rw", false},
        {"ntfs3", "rw,nocase", true},
        {"cifs", "rw,vers=3.0", false},
        {"cifs", "rw,nocase", true},
        {"ext4", "rw", false},
    };
    for (const auto& [type, options, folds] : rows) {
        MountEntry m;
        m.fileSystemType = type;
        m.options = options;
        EXPECT_EQ(ignoresCase(m), folds) << type << " " << options;
    }
}

TEST(Volumes, NodeTextsInTheFormsOfTheDrives) {
    auto volume = [](std::string path, DriveType type, std::string label, std::string source = {}) {
        Volume v;
        v.path = std::move(path);
        v.type = type;
        v.label = std::move(label);
        v.source = std::move(source);
        return v;
    };
    // The text is a name followed by the path in brackets. Without a label a removable drive takes
    // the text passed in, a CD its fixed name and a network volume its source; fixed and RAM
    // volumes keep an empty name, so their text begins with a space. A byte that is not valid
    // UTF-8 shows as U+FFFD.
    const std::pair<Volume, std::string> rows[] = {
        {volume("/media/alice/DATA", DriveType::Removable, "DATA"), "DATA (/media/alice/DATA)"},
        {volume("/media/alice/1234-ABCD", DriveType::Removable, ""),
         "Съёмный диск (/media/alice/1234-ABCD)"},
        {volume("/media/cdrom", DriveType::Cdrom, ""), "CD ROM (/media/cdrom)"},
        {volume("/mnt/music", DriveType::Remote, "", "nas:/music"), "nas:/music (/mnt/music)"},
        {volume("/", DriveType::Fixed, ""), " (/)"},
        {volume("/tmp", DriveType::Ram, ""), " (/tmp)"},
        {volume("/mnt/\xff", DriveType::Fixed, "Disk\xfe"), "Disk\uFFFD (/mnt/\uFFFD)"},
    };
    for (const auto& [v, text] : rows) EXPECT_EQ(getLabel(v, "Съёмный диск"), text);
}

TEST(Volumes, ReadsTheRemovableFlagAndLabelsOfTheMachine) {
    test::TempDir tmp;
    const fs::path sys = tmp / "sys";
    // A removable disk with one partition, and a fixed disk.
    fs::create_directories(sys / "devices/usb/block/sdb/sdb1");
    // As in the real sysfs, the flag belongs to the disk: the partition folder sdb1 has no such
    // file.
    writeFile(sys / "devices/usb/block/sdb/removable", std::string_view("1\n"));
    fs::create_directories(sys / "devices/pci/block/sda");
    writeFile(sys / "devices/pci/block/sda/removable", std::string_view("0\n"));
    fs::create_directories(sys / "dev/block");
    // The link's target is relative to dev/block, so two steps up lead back to sys.
    fs::create_directory_symlink("../../devices/usb/block/sdb/sdb1", sys / "dev/block/8:17");
    fs::create_directory_symlink("../../devices/usb/block/sdb", sys / "dev/block/8:16");
    fs::create_directory_symlink("../../devices/pci/block/sda", sys / "dev/block/8:0");
    // 8:17 leads to the partition, so the flag has to be taken from the disk folder above it.
    EXPECT_TRUE(blockDeviceRemovable(8, 17, sys));
    EXPECT_TRUE(blockDeviceRemovable(8, 16, sys));
    EXPECT_FALSE(blockDeviceRemovable(8, 0, sys));
    // No link exists for 8:99, nor for 0:50 below; an unknown device counts as not removable.
    EXPECT_FALSE(blockDeviceRemovable(8, 99, sys));
    EXPECT_FALSE(blockDeviceRemovable(0, 50, sys));

    const fs::path dev = tmp / "dev";
    fs::create_directories(dev / "disk/by-label");
    // Plain files do for the device nodes, as the lookup only needs the links to lead to them.
    writeFile(dev / "sdb1", std::string_view());
    writeFile(dev / "sda1", std::string_view());
    // udev writes a space in a link's name as \x20, hexadecimal for 32; volumeLabel must undo
    // that.
    fs::create_symlink("../../sdb1", dev / "disk/by-label/USB\\x20STICK");
    EXPECT_EQ(volumeLabel(dev / "sdb1", dev / "disk/by-label"), "USB STICK");
    EXPECT_EQ(volumeLabel(dev / "sda1", dev / "disk/by-label"), "");

    // The whole lookup over that machine: the stick is removable and labelled, a bind-mounted
    // file is no place, a network volume is never looked at.
    const fs::path stick = tmp / "media/USB";
    fs::create_directories(stick);
    writeFile(tmp / "hostname", std::string_view("box"));
    // In order: the root, the stick, a file mounted over another file, and a network volume on a
    // folder this test never creates.
    const std::string mountInfo = "1 0 8:0 / / rw - ext4 " + (dev / "sda1").string() + " rw\n" +
                                  "2 1 8:17 / " + stick.string() + " rw - vfat " +
                                  (dev / "sdb1").string() + " rw\n" + "3 1 8:0 /etc/hostname " +
                                  (tmp / "hostname").string() + " rw - ext4 /dev/sda1 rw\n" +
                                  "4 1 0:40 / " + (tmp / "nas").string() + " rw - nfs nas:/x rw\n";
    writeFile(tmp / "mountinfo", std::string_view(mountInfo));
    const std::vector<Volume> volumes =
        systemVolumes(tmp / "home", {tmp / "mountinfo", sys, dev / "disk/by-label"});
    // The root, the home folder, the stick and the network volume. The bind-mounted file is gone,
    // and media/USB sorts before nas.
    ASSERT_EQ(volumes.size(), 4u);
    EXPECT_EQ(volumes[2].path, stick);
    EXPECT_EQ(volumes[2].type, DriveType::Removable);
    EXPECT_EQ(volumes[2].label, "USB STICK");
    // A vfat mount without iocharset=utf8 ignores letter case.
    EXPECT_TRUE(volumes[2].ignoresCase);
    EXPECT_EQ(volumes[3].path, tmp / "nas");
    EXPECT_EQ(volumes[3].type, DriveType::Remote);
}

}  // namespace
}  // namespace tsm::browser
