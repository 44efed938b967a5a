#pragma once
// A file system that passes every call to the real one and installs itself for its lifetime:
// the base of the test file systems that change one or two calls (a file planted at the last
// moment, a rename that waits) and leave the rest as they are.

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "base/FileSystem.h"

namespace tsm::test {

class ForwardingFileSystem : public FileSystem {
public:
    // The object is registered before a derived class's constructor body runs, so a call made that
    // early still gets the plain forwarding version.
    ForwardingFileSystem() : m_real(posixFileSystem()) { setFileSystem(this); }
    // Null goes in whatever was registered before, so a nested second object does not bring the
    // first one back when it ends.
    ~ForwardingFileSystem() override { setFileSystem(nullptr); }
    // The registered pointer is this object's own address; the end of a copy would unregister the
    // original while it is still in use.
    ForwardingFileSystem(const ForwardingFileSystem&) = delete;
    ForwardingFileSystem& operator=(const ForwardingFileSystem&) = delete;

    using Path = std::filesystem::path;
    std::uint32_t userId() const override { return m_real.userId(); }
    std::size_t raiseOpenFilesLimit(std::size_t count) override {
        return m_real.raiseOpenFilesLimit(count);
    }
    void restoreOpenFilesLimit(std::size_t previous) override {
        m_real.restoreOpenFilesLimit(previous);
    }
    Result<Handle> openRead(const Path& p) override { return m_real.openRead(p); }
    // As the real one, with one look at the file for the open and the information both; a file
    // system that changes an open of its own changes this too.
    Result<OpenedFile> openWithInfo(const Path& p, Open how) override {
        if (m_forwardOpens) return m_real.openWithInfo(p, how);
        return FileSystem::openWithInfo(p, how);
    }
    Result<Handle> openReadNoLinks(const Path& p) override { return m_real.openReadNoLinks(p); }
    Result<Handle> openReadWrite(const Path& p) override { return m_real.openReadWrite(p); }
    Result<Handle> createExclusive(const Path& p) override { return m_real.createExclusive(p); }
    Result<Handle> createUnnamed(const Path& folder) override {
        return m_real.createUnnamed(folder);
    }
    Result<void> linkUnnamed(Handle f, const Path& p) override { return m_real.linkUnnamed(f, p); }
    Result<FileInfo> info(Handle f) override { return m_real.info(f); }
    bool finelyStamped(Handle f, const FileInfo& i) override { return m_real.finelyStamped(f, i); }
    Result<std::size_t> readAt(Handle f, std::uint64_t at, std::span<std::uint8_t> b) override {
        return m_real.readAt(f, at, b);
    }
    Result<void> writeAt(Handle f, std::uint64_t at, ByteView b) override {
        return m_real.writeAt(f, at, b);
    }
    Result<void> truncate(Handle f, std::uint64_t size) override {
        return m_real.truncate(f, size);
    }
    Result<void> copyRange(Handle from, std::uint64_t fromOffset, std::uint64_t length, Handle to,
                           std::uint64_t toOffset) override {
        return m_real.copyRange(from, fromOffset, length, to, toOffset);
    }
    Result<void> sync(Handle f) override { return m_real.sync(f); }
    Result<void> syncData(Handle f) override { return m_real.syncData(f); }
    void startWriting(Handle f) override { m_real.startWriting(f); }
    std::optional<std::uint64_t> flushedTogether(std::span<const Handle> files,
                                                 std::span<const Path> folders) override {
        return m_real.flushedTogether(files, folders);
    }
    Result<void> syncFileSystem(Handle f) override { return m_real.syncFileSystem(f); }
    Result<void> checkWritten(Handle f) override { return m_real.checkWritten(f); }
    Result<void> copyOwnerAndMode(Handle f, const FileInfo& like) override {
        return m_real.copyOwnerAndMode(f, like);
    }
    Result<void> close(Handle f) override { return m_real.close(f); }
    Result<void> rename(const Path& from, const Path& to) override {
        return m_real.rename(from, to);
    }
    Result<void> exchange(const Path& a, const Path& b) override { return m_real.exchange(a, b); }
    Result<void> remove(const Path& p) override { return m_real.remove(p); }
    Result<void> syncDirectory(const Path& p) override { return m_real.syncDirectory(p); }
    Result<Path> resolveLinks(const Path& p) override { return m_real.resolveLinks(p); }
    Result<void> renameNoReplace(const Path& from, const Path& to) override {
        return m_real.renameNoReplace(from, to);
    }
    Result<FileInfo> infoAt(const Path& p) override { return m_real.infoAt(p); }
    Result<bool> tryLock(Handle f) override { return m_real.tryLock(f); }
    Result<bool> exists(const Path& p) override { return m_real.exists(p); }
    Result<std::vector<DirectoryEntry>> listFolder(const Path& folder) override {
        return m_real.listFolder(folder);
    }
    Result<std::vector<std::string>> listSubfolders(const Path& folder) override {
        return m_real.listSubfolders(folder);
    }

protected:
    FileSystem& real() { return m_real; }
    // Opens with information go straight to the real file system, past this one's opens.
    void forwardOpensWithInfo() { m_forwardOpens = true; }

private:
    FileSystem& m_real;
    bool m_forwardOpens = false;
};

}  // namespace tsm::test
