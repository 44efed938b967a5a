#pragma once
// RenamePreview: what a dry run of the batch rename shows before the rename itself: every MP3
// file the batch takes, in the order it takes them, with the name it gets (also the name with
// the file's size in front, where its own is taken), or that it stays, or why it is skipped (a
// taken name, a tag that cannot be read, a name the system refuses). Since the real run is the
// same engine, it renames as the preview shows while nothing else changes the folders between.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "RenameFiles.h"

namespace tsm::rename {

struct PreviewRow {
    enum class Kind { Renamed, Sized, Stays, Skipped };
    std::filesystem::path from;
    std::filesystem::path to;  // the new path; `from` where the file stays or is skipped
    Kind kind = Kind::Stays;
    std::string reason;  // Skipped: why, in the interface language
};

struct RenamePreview {
    std::filesystem::path folder;  // the batch's folder, that the names are shown below
    std::vector<PreviewRow> rows;
    int renamed = 0, unchanged = 0, skipped = 0;
};

// Passes every report on to `inner` and records the files done.
class PreviewRecorder final : public RenameObserver {
public:
    explicit PreviewRecorder(RenameObserver& inner) : m_inner(inner) {}
    void folderBar(int minimum, int maximum, int value) override {
        m_inner.folderBar(minimum, maximum, value);
    }
    void fileBar(int minimum, int maximum, int value) override {
        m_inner.fileBar(minimum, maximum, value);
    }
    void scanText(std::string_view text) override { m_inner.scanText(text); }
    void folderText(std::string_view text) override { m_inner.folderText(text); }
    void fileText(std::string_view text) override { m_inner.fileText(text); }
    void fileDone(const std::filesystem::path& from, const std::filesystem::path& to) override {
        m_done.emplace_back(from, to);
        m_inner.fileDone(from, to);
    }
    void jobStarted(std::size_t job) override { m_inner.jobStarted(job); }

    const std::vector<std::pair<std::filesystem::path, std::filesystem::path>>& done() const {
        return m_done;
    }

private:
    RenameObserver& m_inner;
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> m_done;
};

// The preview of a dry run of `folder`'s batch, from its summary and the files its recorder saw.
RenamePreview previewOf(const std::filesystem::path& folder, const RenameSummary& dryRun,
                        const PreviewRecorder& recorder, std::string_view language);

}  // namespace tsm::rename
