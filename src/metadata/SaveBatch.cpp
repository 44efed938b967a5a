#include "SaveBatch.h"

#include <algorithm>

#include "base/Messages.h"

namespace tsm::save {

namespace {

// A group is handed on once it holds this many saves and a thread is free for it; while both
// threads still commit, it grows instead, up to the most the batch may hold, so that where the
// disk's flushes are slow the batch flushes less often, in larger groups.
constexpr std::size_t kGroupSaves = 256;
constexpr std::size_t kMostHeldSaves = 2048;
constexpr std::size_t kGroupsAtOnce = 2;
// Bytes of the regions of the saves held, at most: old and new bytes for each.
constexpr std::uint64_t kMostHeldBytes = std::uint64_t{32} << 20;
// Files left for the rest of the program, and what one save holds open at most: its file and its
// copy, or its file and its folder's journal, in the group held and in each group committed.
constexpr std::size_t kLeftForOthers = 256;
constexpr std::size_t kOpenPerSave = 2 * (kGroupsAtOnce + 1);

std::size_t mostHeldFor(std::size_t openFiles) {
    const std::size_t fit =
        openFiles > kLeftForOthers ? (openFiles - kLeftForOthers) / kOpenPerSave : 0;
    return std::clamp<std::size_t>(fit, 1, kMostHeldSaves);
}

std::uint64_t bytesOf(const Commit& save) {
    std::uint64_t n = 0;
    for (const journal::Region& r : save.change.regions)
        n += r.before.ownerSize() + r.after.ownerSize();
    return n;
}

}  // namespace

Committer::Committer(FileSystem& fs)
    : m_fs(fs),
      m_previousLimit(fs.raiseOpenFilesLimit(kMostHeldSaves * kOpenPerSave + kLeftForOthers)),
      m_mostHeld(mostHeldFor(fs.openFilesLimit())),
      m_groupSize(std::min(kGroupSaves, m_mostHeld)) {}

Committer::~Committer() {
    finishAll();
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_work.notify_all();
    for (std::thread& t : m_threads) t.join();
    m_fs.restoreOpenFilesLimit(m_previousLimit);
}

void Committer::hold(Commit save) {
    m_gathering.files.insert(idOf(save.info));
    m_gatheredBytes += bytesOf(save);
    m_gathering.saves.push_back(std::move(save));
    const std::size_t held = m_gathering.saves.size();
    if (held >= m_mostHeld || m_gatheredBytes >= kMostHeldBytes) {
        handOver();
    } else if (held >= m_groupSize) {
        while (!m_running.empty() && isDone(*m_running.front())) collectOldest();
        if (m_running.size() < kGroupsAtOnce) handOver();
    }
}

bool Committer::isDone(const Group& group) {
    std::lock_guard lock(m_mutex);
    return group.done;
}

void Committer::handOver() {
    if (m_gathering.saves.empty()) return;
    auto group = std::make_shared<Group>(std::move(m_gathering));
    m_gathering = Group{};
    m_gatheredBytes = 0;
    if (!m_fs.allowsThreads()) {
        group->outcome = commitSaves(m_fs, group->saves, m_flushes);
        take(*group);
        return;
    }
    while (m_running.size() >= kGroupsAtOnce) collectOldest();
    {
        std::lock_guard lock(m_mutex);
        if (m_threads.empty())
            for (std::size_t i = 0; i < kGroupsAtOnce; ++i)
                m_threads.emplace_back([this] { serve(); });
        m_queue.push_back(group);
    }
    m_running.push_back(std::move(group));
    m_work.notify_one();
}

void Committer::serve() {
    std::unique_lock lock(m_mutex);
    while (true) {
        m_work.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty()) return;  // stopping
        std::shared_ptr<Group> group = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        CommitOutcome outcome = commitSaves(m_fs, group->saves, m_flushes);
        lock.lock();
        group->outcome = std::move(outcome);
        group->done = true;
        m_finished.notify_all();
    }
}

void Committer::collectOldest() {
    std::shared_ptr<Group> group = std::move(m_running.front());
    m_running.pop_front();
    {
        std::unique_lock lock(m_mutex);
        m_finished.wait(lock, [&] { return group->done; });
    }
    take(*group);
}

void Committer::take(Group& group) {
    for (const Error& e : group.outcome.messages)
        showMessage({e.description, e.description, kProgramTitle, MessageIcon::None});
    for (std::size_t i = 0; i < group.saves.size(); ++i)
        if (group.outcome.failed[i])
            m_failures.push_back({group.saves[i].file, std::move(*group.outcome.failed[i])});
    group.saves.clear();
}

bool Committer::settle(const FileInfo& file) {
    const FileId id = idOf(file);
    const bool gathered = m_gathering.files.contains(id);
    auto running = std::find_if(m_running.begin(), m_running.end(),
                                [&](const auto& g) { return g->files.contains(id); });
    if (!gathered && running == m_running.end()) return false;
    // The groups before it come first, in their order.
    if (gathered) {
        handOver();
        while (!m_running.empty()) collectOldest();
        return true;
    }
    const std::size_t upTo = static_cast<std::size_t>(running - m_running.begin());
    for (std::size_t i = 0; i <= upTo; ++i) collectOldest();
    return true;
}

void Committer::finishAll() {
    // The last group is committed here, while those handed on go on.
    Group last = std::move(m_gathering);
    m_gathering = Group{};
    m_gatheredBytes = 0;
    if (!last.saves.empty()) last.outcome = commitSaves(m_fs, last.saves, m_flushes);
    while (!m_running.empty()) collectOldest();
    if (!last.saves.empty()) take(last);
}

std::vector<Batch::Failure> Committer::takeFailures() {
    finishAll();
    return std::exchange(m_failures, {});
}

}  // namespace tsm::save
