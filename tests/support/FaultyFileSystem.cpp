/*
 * Stands between the code under test and a real file system, counts operations by kind, and makes
 * a chosen one fail with an error or end the process. A test arms a fault and then runs its code;
 * the wrappers, flushedTogether aside, ask step for a decision before they pass the call to
 * m_real. A write or copy can also be left half done before the kill. Counts and armed faults
 * share m_mutex. The Op a wrapper passes decides which count it moves, and that is not always the
 * one its name suggests.
 */
#include "FaultyFileSystem.h"

#include <csignal>

#include "metadata/SaveJournal.h"

namespace tsm::test {

// The name goes into the injected error's message, as in "injected rename failure". With no
// default case, the compiler can warn about an Op added without a name.
const char* opName(Op op) {
    switch (op) {
        case Op::Open:
            return "open";
        case Op::Create:
            return "create";
        case Op::Read:
            return "read";
        case Op::Write:
            return "write";
        case Op::Sync:
            return "sync";
        case Op::Rename:
            return "rename";
        case Op::Remove:
            return "remove";
        case Op::Close:
            return "close";
        case Op::Mode:
            return "mode";
        case Op::List:
            return "list";
        case Op::Info:
            return "info";
        case Op::Count:
            break;
    }
    return "?";
}

FaultyFileSystem::FaultyFileSystem(FileSystem& inner) : m_real(inner) {
    setFileSystem(this);
}
// Withdraws the pointer given in the constructor, so that it is not left behind to a destroyed
// object.
FaultyFileSystem::~FaultyFileSystem() {
    setFileSystem(nullptr);
}

// reset takes m_mutex itself, so it has to finish before the lock here. Counting then starts at 1:
// with Op::Write and nth 2, the first write passes, the second returns the error and the third
// passes again.
void FaultyFileSystem::failAt(Op op, int nth, int error) {
    reset();
    std::lock_guard lock(m_mutex);
    m_faults.push_back({op, nth, error, false});
}

// The kill comes before the real operation, so the nth one leaves no trace on disk. The error of 0
// is not used.
void FaultyFileSystem::crashAt(Op op, int nth) {
    reset();
    std::lock_guard lock(m_mutex);
    m_faults.push_back({op, nth, 0, true});
}

void FaultyFileSystem::crashInWrite(int nth) {
    reset();
    std::lock_guard lock(m_mutex);
    m_faults.push_back({Op::Write, nth, 0, true, true});
}

// Here nth counts calls of every kind together, so a test can raise it by one per run to fail each
// step of an operation in turn.
void FaultyFileSystem::failAtCall(int nth, int error) {
    reset();
    std::lock_guard lock(m_mutex);
    m_callFault = CallFault{nth, error};
}

// Keeps the faults and counts already there, so a second failure can be added, such as a remove
// that fails while cleaning up after a failed rename. nth counts from the last reset, not from
// this call.
void FaultyFileSystem::alsoFailAt(Op op, int nth, int error) {
    std::lock_guard lock(m_mutex);
    m_faults.push_back({op, nth, error, false});
}

// Has no effect until openReadWrite opens this same path and fills in the handle, so it must be
// armed before the file is opened.
void FaultyFileSystem::failFirstWriteTo(const std::filesystem::path& file, int error) {
    std::lock_guard lock(m_mutex);
    m_writeFault = WriteFault{file, error, std::nullopt};
}

void FaultyFileSystem::reset() {
    std::lock_guard lock(m_mutex);
    m_counts = {};
    m_calls = 0;
    m_callFault.reset();
    m_firedCall.reset();
    m_faults.clear();
    m_fired = false;
    m_writeFault.reset();
}

// The caller holds m_mutex. With several faults, the name kept is that of the first call hit.
void FaultyFileSystem::fire(const char* call) {
    m_fired = true;
    if (!m_firedCall) m_firedCall = call;
}

FaultyFileSystem::Step FaultyFileSystem::step(Op op, const char* call) {
    std::lock_guard lock(m_mutex);
    const int n = ++m_counts[static_cast<int>(op)];
    // m_calls moves only while a call fault is armed. This fault is tested first, so it wins over
    // one in m_faults due at the same call.
    if (m_callFault && ++m_calls == m_callFault->nth) {
        fire(call);
        return {systemError(m_callFault->error, std::string("injected ") + opName(op) + " failure"),
                false};
    }
    // A fault stays in the list after it fires, but its count passes nth just once before a reset.
    for (const Fault& fault : m_faults) {
        if (fault.op != op || fault.nth != n) continue;
        fire(call);
        // Must come before the crash test, because crashInWrite sets both flags: the caller has to
        // do its partial write before the kill.
        if (fault.torn) return {std::nullopt, true};
        if (fault.crash) std::raise(SIGKILL);
        return {systemError(fault.error, std::string("injected ") + opName(op) + " failure"),
                false};
    }
    return {};
}

// Fires once, then disarms, so a retry on the same handle goes through. While the handle is still
// empty it equals no file.
std::optional<Error> FaultyFileSystem::takeWriteFault(Handle file) {
    std::lock_guard lock(m_mutex);
    if (!m_writeFault || m_writeFault->handle != file) return std::nullopt;
    const int error = m_writeFault->error;
    m_writeFault.reset();
    fire("writeAt");
    return systemError(error, "injected write failure");
}

// __func__ expands inside the wrapper, so the recorded call is the wrapper's own name. The torn
// flag is dropped here, which is harmless because it is set only for Op::Write, whose wrappers
// call step themselves.
#define TSM_STEP(op) \
    if (auto injected = step(op, __func__).error; injected) return *injected

Result<FileSystem::Handle> FaultyFileSystem::openRead(const std::filesystem::path& path) {
    TSM_STEP(Op::Open);
    return m_real.openRead(path);
}
Result<FileSystem::Handle> FaultyFileSystem::openReadWrite(const std::filesystem::path& path) {
    TSM_STEP(Op::Open);
    auto opened = m_real.openReadWrite(path);
    std::lock_guard lock(m_mutex);
    // Paths are compared as written, so another spelling of the same file does not match. Opening
    // the file again moves the fault to the newer handle.
    if (opened.ok() && m_writeFault && m_writeFault->file == path) m_writeFault->handle = *opened;
    return opened;
}
Result<FileInfo> FaultyFileSystem::infoAt(const std::filesystem::path& path) {
    // Counted as an open, not as Info.
    TSM_STEP(Op::Open);
    return m_real.infoAt(path);
}
Result<FileSystem::Handle> FaultyFileSystem::createExclusive(const std::filesystem::path& path) {
    TSM_STEP(Op::Create);
    return m_real.createExclusive(path);
}
Result<FileInfo> FaultyFileSystem::info(Handle file) {
    TSM_STEP(Op::Info);
    return m_real.info(file);
}
Result<std::size_t> FaultyFileSystem::readAt(Handle file, std::uint64_t offset,
                                             std::span<std::uint8_t> buffer) {
    TSM_STEP(Op::Read);
    return m_real.readAt(file, offset, buffer);
}
Result<void> FaultyFileSystem::writeAt(Handle file, std::uint64_t offset, ByteView bytes) {
    const Step decided = step(Op::Write, __func__);
    if (decided.error) return *decided.error;
    if (decided.torn) {
        // Torn where a sector ends, the one nearest the middle: a power cut leaves each sector
        // old or new, and a killed process stops between pages. A write within one sector is
        // made whole.
        const std::uint64_t end = offset + bytes.size(), middle = offset + bytes.size() / 2;
        // Rounds the middle to the nearest sector boundary. Four sectors written at offset 0 have
        // their middle at two sectors, so the first two are kept.
        std::uint64_t cut = (middle + journal::kSector / 2) / journal::kSector * journal::kSector;
        if (cut <= offset) cut += journal::kSector;
        // cut is above offset by now and a multiple of the sector, so the subtraction cannot wrap
        // below zero. For half a sector written at offset 0, cut goes from 0 up to one sector and
        // back to 0, which fails the test below and keeps all the bytes.
        if (cut >= end) cut -= journal::kSector;
        const std::size_t kept =
            cut > offset && cut < end ? static_cast<std::size_t>(cut - offset) : bytes.size();
        (void)m_real.writeAt(file, offset, bytes.first(kept));
        std::raise(SIGKILL);
    }
    // Comes after step, so a write failed here has still been counted.
    if (auto injected = takeWriteFault(file)) return *injected;
    return m_real.writeAt(file, offset, bytes);
}
// Shares the Op::Write count with writeAt and copyRange, so a truncation between two writes makes
// the later one the third.
Result<void> FaultyFileSystem::truncate(Handle file, std::uint64_t size) {
    const Step decided = step(Op::Write, __func__);
    if (decided.error) return *decided.error;
    if (decided.torn) {
        // A cut is never half made: the kill comes just after it.
        (void)m_real.truncate(file, size);
        std::raise(SIGKILL);
    }
    return m_real.truncate(file, size);
}
Result<void> FaultyFileSystem::copyRange(Handle from, std::uint64_t fromOffset,
                                         std::uint64_t length, Handle to, std::uint64_t toOffset) {
    const Step decided = step(Op::Write, __func__);
    if (decided.error) return *decided.error;
    if (decided.torn) {
        (void)m_real.copyRange(from, fromOffset, length / 2, to, toOffset);
        std::raise(SIGKILL);
    }
    return m_real.copyRange(from, fromOffset, length, to, toOffset);
}
Result<void> FaultyFileSystem::sync(Handle file) {
    TSM_STEP(Op::Sync);
    return m_real.sync(file);
}
Result<void> FaultyFileSystem::copyOwnerAndMode(Handle file, const FileInfo& like) {
    TSM_STEP(Op::Mode);
    return m_real.copyOwnerAndMode(file, like);
}
Result<void> FaultyFileSystem::close(Handle file) {
    // Written out instead of using TSM_STEP, which would return without closing the real handle
    // and leak it.
    if (auto injected = step(Op::Close, __func__).error) {
        (void)m_real.close(file);  // the handle is gone either way, as with a real close
        return *injected;
    }
    return m_real.close(file);
}
Result<void> FaultyFileSystem::rename(const std::filesystem::path& from,
                                      const std::filesystem::path& to) {
    TSM_STEP(Op::Rename);
    return m_real.rename(from, to);
}
Result<void> FaultyFileSystem::remove(const std::filesystem::path& path) {
    TSM_STEP(Op::Remove);
    return m_real.remove(path);
}
Result<void> FaultyFileSystem::syncDirectory(const std::filesystem::path& folder) {
    TSM_STEP(Op::Sync);
    return m_real.syncDirectory(folder);
}
Result<std::filesystem::path> FaultyFileSystem::resolveLinks(const std::filesystem::path& path) {
    TSM_STEP(Op::Info);
    return m_real.resolveLinks(path);
}
Result<void> FaultyFileSystem::renameNoReplace(const std::filesystem::path& from,
                                               const std::filesystem::path& to) {
    TSM_STEP(Op::Rename);
    return m_real.renameNoReplace(from, to);
}
Result<bool> FaultyFileSystem::exists(const std::filesystem::path& path) {
    // A lookup of one path moves the same count as listing a folder.
    TSM_STEP(Op::List);
    return m_real.exists(path);
}
Result<std::vector<DirectoryEntry>> FaultyFileSystem::listFolder(
    const std::filesystem::path& folder) {
    TSM_STEP(Op::List);
    return m_real.listFolder(folder);
}

Result<FileSystem::Handle> FaultyFileSystem::openReadNoLinks(const std::filesystem::path& path) {
    TSM_STEP(Op::Open);
    return m_real.openReadNoLinks(path);
}
Result<FileSystem::Handle> FaultyFileSystem::createUnnamed(const std::filesystem::path& folder) {
    // Returns before step, so this refusal is neither counted nor recorded as a fired fault.
    if (m_noUnnamed) return systemError(ENOTSUP, folder);
    TSM_STEP(Op::Create);
    return m_real.createUnnamed(folder);
}
Result<void> FaultyFileSystem::linkUnnamed(Handle file, const std::filesystem::path& path) {
    // Giving an unnamed file its name counts as a rename, as does exchange.
    TSM_STEP(Op::Rename);
    return m_real.linkUnnamed(file, path);
}
Result<void> FaultyFileSystem::syncData(Handle file) {
    TSM_STEP(Op::Sync);
    return m_real.syncData(file);
}
// Bypasses step, so it cannot be made to fail and moves no count. When m_together is set, the
// first file's device stands for the whole list without a look at the others, and files must not
// be empty.
std::optional<std::uint64_t> FaultyFileSystem::flushedTogether(
    std::span<const Handle> files, std::span<const std::filesystem::path>) {
    if (!m_together) return std::nullopt;
    auto info = m_real.info(files.front());
    return info.ok() ? std::optional<std::uint64_t>(info->device) : std::nullopt;
}
Result<void> FaultyFileSystem::syncFileSystem(Handle file) {
    TSM_STEP(Op::Sync);
    return m_real.syncFileSystem(file);
}
Result<void> FaultyFileSystem::checkWritten(Handle file) {
    // Shares one count with sync, syncData, syncDirectory and syncFileSystem, so nth depends on
    // which of them the tested code calls.
    TSM_STEP(Op::Sync);
    return m_real.checkWritten(file);
}
Result<void> FaultyFileSystem::exchange(const std::filesystem::path& a,
                                        const std::filesystem::path& b) {
    TSM_STEP(Op::Rename);
    return m_real.exchange(a, b);
}

#undef TSM_STEP

}  // namespace tsm::test
