/*
 * Joins a dry run's summary with the path pairs its recorder saw into one row per pair, in
 * recorded order.
 */
#include "RenamePreview.h"

#include <map>
#include <set>

namespace tsm::rename {

RenamePreview previewOf(const std::filesystem::path& folder, const RenameSummary& dryRun,
                        const PreviewRecorder& recorder, std::string_view language) {
    RenamePreview preview;
    preview.folder = folder;
    preview.renamed = dryRun.renamed;
    preview.unchanged = dryRun.unchanged;
    preview.skipped = static_cast<int>(dryRun.skipped.size());
    std::map<std::string, const Skipped*> skipped;
    // The map points into dryRun, which outlives it; for a repeated path emplace keeps the first
    // entry.
    for (const Skipped& s : dryRun.skipped) skipped.emplace(s.file.native(), &s);
    std::set<std::size_t> sized(dryRun.sized.begin(), dryRun.sized.end());
    std::size_t rename = 0;
    for (const auto& [from, to] : recorder.done()) {
        PreviewRow row{from, to, PreviewRow::Kind::Stays, {}};
        if (from.native() != to.native()) {
            // The numbers in sized count changed names only, so the counter must not move for
            // files that stay: with sized {1} and pairs a to b, c to c, d to e, the third row is
            // Sized.
            row.kind = sized.count(rename++) ? PreviewRow::Kind::Sized : PreviewRow::Kind::Renamed;
        } else if (const auto s = skipped.find(from.native()); s != skipped.end()) {
            row.kind = PreviewRow::Kind::Skipped;
            row.reason = skippedReason(*s->second, language);
        }
        preview.rows.push_back(std::move(row));
    }
    return preview;
}

}  // namespace tsm::rename
