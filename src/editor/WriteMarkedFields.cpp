#include "WriteMarkedFields.h"

#include <algorithm>
#include <cctype>

#include "metadata/SaveStages.h"
#include "metadata/TagFile.h"
#include "metadata/clsID3v1.h"
#include "metadata/clsID3v2.h"

namespace tsm::editor {

namespace fs = std::filesystem;

bool isBatchMp3(std::string_view text) {
    if (text.size() < 3) return false;
    std::string tail(text.substr(text.size() - 3));
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return tail == "mp3";
}

namespace {

template <typename T>
const T& pick(bool marked, const T& control, const T& own) {
    return marked ? control : own;
}

// One file: its ID3v2 stage, then its ID3v1 stage. The first failure's words, or nothing.
std::optional<std::string> writeFile(const fs::path& file, const EditorControls& c,
                                     const Marks& m) {
    clsID3v2 r;
    // A file that cannot be read goes no further: its own values are not known.
    if (auto read = r.set_FileName(file); !read.ok()) return read.error().description;
    clsID3v2 w;
    w.set_tTrack(r.tTrack());
    w.set_tTitle(r.tTitle());
    // The file's own picture, kept as it is: handed over as it was read, so that a batch writes
    // no picture files into the temporary folder.
    w.takePictureOf(r);
    w.set_iText(r.iText());
    w.set_tYear(pick(m.cYear[0], c.txtYear[0], r.tYear()));
    w.set_tArtist(pick(m.cArtist[0], c.txtArtist[0], r.tArtist()));
    w.set_tAlbum(pick(m.cAlbum[0], c.txtAlbum[0], r.tAlbum()));
    w.set_tGenreUser(pick(m.cUserGenre, c.txtGenre, r.tGenreUser()));
    w.set_nGenreStandart(m.cGenre[0] ? c.cboGenre[0] : r.nGenreStandart());
    w.set_cComment(pick(m.cComment[0], c.txtComment[0], r.cComment()));
    w.set_tComposer(pick(m.cComposer, c.txtComposer, r.tComposer()));
    w.set_tOriginal(pick(m.cOriginal, c.txtOriginal, r.tOriginal()));
    w.set_tCopyright(pick(m.cCopyright, c.txtCopyright, r.tCopyright()));
    w.set_wUrl(pick(m.cUrl, c.txtUrl, r.wUrl()));
    w.set_tEncoded(pick(m.cEncoded, c.txtEncoded, r.tEncoded()));
    const Result<void> stage1 = w.Save();

    clsID3v1 v;
    v.set_FileName(currentTagFile());
    v.set_sTitle(v.sTitle());
    v.set_sTrack(v.sTrack());
    v.set_tYear(pick(m.cYear[1], c.txtYear[1], v.tYear()));
    v.set_sArtist(pick(m.cArtist[1], c.txtArtist[1], v.sArtist()));
    v.set_sAlbum(pick(m.cAlbum[1], c.txtAlbum[1], v.sAlbum()));
    v.set_sGenre(m.cGenre[1] ? c.cboGenre[1] : v.sGenre());
    v.set_sComment(pick(m.cComment[1], c.txtComment[1], v.sComment()));
    const Result<void> stage2 = v.Save();
    if (!stage1.ok()) return stage1.error().description;
    if (!stage2.ok()) return stage2.error().description;
    return std::nullopt;
}

}  // namespace

BatchSummary WriteMarkedFields(const std::vector<BatchItem>& items, const fs::path& source,
                               const EditorControls& controls, const Marks& marks,
                               rename::RenameObserver& progress, const std::atomic<bool>* cancel) {
    BatchSummary summary;
    summary.total = static_cast<int>(items.size());
    // The files saved in place are flushed together, a folder's worth at a time.
    save::Batch batch;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (cancel && cancel->load()) {
            summary.cancelled = true;
            break;
        }
        const BatchItem& item = items[i];
        progress.fileBar(1, summary.total, static_cast<int>(i) + 1);
        progress.fileText(item.text);
        ++summary.handled;
        if (item.key == source || !isBatchMp3(item.text)) {
            ++summary.skipped;
            continue;
        }
        if (auto failure = writeFile(item.key, controls, marks))
            summary.failed.push_back({item.key, std::move(*failure)});
        else
            ++summary.written;
    }
    batch.finish();
    for (save::Batch::Failure& f : batch.takeFailures()) {
        --summary.written;
        summary.failed.push_back({std::move(f.file), std::move(f.error.description)});
    }
    setCurrentTagFile({});
    return summary;
}

std::string completionText(const BatchSummary& summary, std::string_view language) {
    const bool ru = language != "English";
    std::string text = "Готово";
    if (summary.cancelled)
        text = ru ? "Прервано после " + std::to_string(summary.handled) + " из " +
                        std::to_string(summary.total)
                  : "Cancelled after " + std::to_string(summary.handled) + " of " +
                        std::to_string(summary.total);
    if (summary.written == 0 && summary.failed.empty() && !summary.cancelled) return text;
    text += "\n";
    text += (ru ? "Записано файлов: " : "Files written: ") + std::to_string(summary.written);
    if (summary.failed.empty()) return text;
    constexpr std::size_t kShown = 10;
    text += "\n";
    text += (ru ? "Не удалось записать: " : "Could not write: ") +
            std::to_string(summary.failed.size());
    for (std::size_t i = 0; i < summary.failed.size() && i < kShown; ++i)
        text += "\n" + summary.failed[i].file.filename().string();
    if (summary.failed.size() > kShown)
        text += ru ? "\n…и ещё " + std::to_string(summary.failed.size() - kShown)
                   : "\n…and " + std::to_string(summary.failed.size() - kShown) + " more";
    return text;
}

}  // namespace tsm::editor
