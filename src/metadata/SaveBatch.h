#pragma once
// The commit of a batch's saves (save::Batch in SaveStages.h): the saves handed to it are held,
// with their files open and locked, and committed in groups on a pool of two threads, while the
// batch goes on with the next files, so that one group's flushes overlap the gathering of the
// next. A group is handed on once it holds 256 saves and a thread is free; while both still
// commit it grows instead (up to 2,048 saves, fewer where the process may open few files, and 32
// MB of the saves' bytes), so that where flushes are slow the batch makes fewer, larger ones. For
// as long as it lives the process may open as many files as that takes, where its hard limit
// allows; the limit before is given back at its end. A file whose save is held or being committed
// is committed before it is read or saved again (settle).
//
// Failures and messages are taken on the batch's own thread, group by group in their order.
// Where the file system does not allow threads, each group is committed on the batch's thread.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "SaveCommit.h"
#include "SaveStages.h"

namespace tsm::save {

class Committer {
public:
    explicit Committer(FileSystem& fs);
    // Commits what is held and waits for every group.
    ~Committer();
    Committer(const Committer&) = delete;
    Committer& operator=(const Committer&) = delete;

    // Holds the save, and hands the group on when it is full.
    void hold(Commit save);
    // When a save of this file is held or being committed: commits it, waits for it and takes
    // its outcome. True when it did.
    bool settle(const FileInfo& file);
    // Hands the group held so far on to be committed, without waiting for it: before the batch's
    // thread waits for a lock, so that no file it holds locked waits with it.
    void handOver();
    // Commits what is held and waits for every group, taking their outcomes.
    void finishAll();
    std::vector<Batch::Failure> takeFailures();

private:
    using FileId = std::pair<std::uint64_t, std::uint64_t>;  // device, inode
    struct Group {
        std::vector<Commit> saves;
        std::set<FileId> files;
        CommitOutcome outcome;
        bool done = false;
    };

    void serve();
    // Waits for the oldest group handed on and takes its outcome.
    void collectOldest();
    void take(Group& group);
    static FileId idOf(const FileInfo& file) { return {file.device, file.inode}; }

    bool isDone(const Group& group);

    FileSystem& m_fs;
    Flushes m_flushes;
    const std::size_t m_previousLimit;  // of open files, given back at the end
    const std::size_t m_mostHeld;       // saves held at most while the groups before commit
    const std::size_t m_groupSize;      // saves held before a free thread takes them
    Group m_gathering;
    std::uint64_t m_gatheredBytes = 0;
    std::deque<std::shared_ptr<Group>> m_running;  // handed on, the oldest first
    std::vector<Batch::Failure> m_failures;

    // The pool: started with the first group handed on.
    std::mutex m_mutex;
    std::condition_variable m_work, m_finished;
    std::deque<std::shared_ptr<Group>> m_queue;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

}  // namespace tsm::save
