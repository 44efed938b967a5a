// The rename job as the window runs it against the rename engine alone, on one folder of tagged
// MP3 files (10,000 unless told):
//
//   tsm_bench_jobs WORK_DIR [--files 10000] [--runs 5]
//
// WORK_DIR/source is made when it is missing or holds another number of files: small files with
// an ID3v2.3 tag (artist, title, album; Cyrillic and Latin) and three silent MPEG frames, a few
// of them with the tags of the one before, so that some names are taken and get the size prefix.
// Each run gives each contender a fresh hard-link copy of it at WORK_DIR/folder (the same path
// and names every time), the two taking turns which goes first, after one run of each that is
// not counted. Both rename by the mask "Artist - Title" of a settings file in WORK_DIR, with the
// items of the folder's list made before the clock starts:
//   engine  RenameFiles on this thread, with an observer that does nothing;
//   job     Jobs::StartJob("Rename") with frmProgress over a shown window (offscreen platform),
//           timed from StartJob until the tick calls RefreshAll: the 10 ms timer, making and
//           showing the progress window, the work on its own thread while this thread turns the
//           event loop and repaints the window, and the completion message, answered at once.
// The ratio is the median of the runs' job/engine ratios. For the job it also counts how often the
// progress window's file bar was painted, and the longest gap between two ticks of a 10 ms timer on
// the GUI thread (how long the windows went without being painted).
//
// Prints RESULT lines (see BenchSupport.h) and a table; exits 1 when the two leave different
// names or either leaves a file unrenamed that the other renamed.

#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "mainwindow/Jobs.h"
#include "mainwindow/ui/frmProgress.h"
#include "metadata/Id3v2Format.h"
#include "platform/Dialogs.h"
#include "rename/MaskModel.h"
#include "rename/RenameFiles.h"

namespace fs = std::filesystem;
using namespace tsm;
using namespace tsm::bench;

namespace {

const char* const kArtists[] = {"Кино",         "Аквариум", "Сплин",      "Pink Floyd",
                                "Radiohead",    "Björk",    "Portishead", "Машина времени",
                                "Joy Division", "Земфира"};
const char* const kWords[] = {"звезда", "ночь",  "город", "blue",  "road", "rain",
                              "лето",   "дождь", "river", "light", "небо", "fire"};

Bytes frame(std::string_view id, std::string_view text) {
    const std::uint8_t encoding = id3v2::chooseEncoding({text});
    Bytes payload{encoding};
    const Bytes encoded = id3v2::encodeText(encoding, text, false);
    payload.insert(payload.end(), encoded.begin(), encoded.end());
    Bytes out(id.begin(), id.end());
    const auto size = static_cast<std::uint32_t>(payload.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(size >> shift));
    out.push_back(0);
    out.push_back(0);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes songFile(const std::string& artist, const std::string& title, const std::string& album) {
    Bytes frames;
    for (const Bytes& f : {frame("TPE1", artist), frame("TIT2", title), frame("TALB", album)})
        frames.insert(frames.end(), f.begin(), f.end());
    frames.resize(frames.size() + 64, 0);  // padding
    Bytes file = {'I', 'D', '3', 3, 0, 0};
    const Bytes size = id3v2::encodeSize7(static_cast<std::uint32_t>(frames.size()));
    file.insert(file.end(), size.begin(), size.end());
    file.insert(file.end(), frames.begin(), frames.end());
    // MPEG-1 Layer III, 128 kbit/s, 44.1 kHz: 417-byte frames of silence.
    for (int i = 0; i < 3; ++i) {
        const Bytes header = {0xFF, 0xFB, 0x90, 0x00};
        file.insert(file.end(), header.begin(), header.end());
        file.resize(file.size() + 413, 0);
    }
    return file;
}

std::size_t countFiles(const fs::path& folder) {
    std::error_code ec;
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file()) ++n;
    return n;
}

void makeSource(const fs::path& source, std::size_t files) {
    if (fs::exists(source) && countFiles(source) == files) return;
    fs::remove_all(source);
    fs::create_directories(source);
    std::string artist, title;
    for (std::size_t i = 0; i < files; ++i) {
        // Every 250th file has the tags of the one before it.
        if (i % 250 != 1) {
            artist = kArtists[(i * 7) % std::size(kArtists)];
            title = std::string(kWords[i % std::size(kWords)]) + " " +
                    kWords[(i / std::size(kWords)) % std::size(kWords)] + " " + std::to_string(i);
        }
        char name[32];
        std::snprintf(name, sizeof name, "track %05zu.mp3", i);
        const Bytes bytes = songFile(artist, title, "Album " + std::to_string(i % 97));
        std::ofstream(source / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
}

// A fresh copy of the source at `folder`, by hard links: renaming in it leaves the source alone.
void copyFolder(const fs::path& source, const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const auto& e : fs::directory_iterator(source))
        if (::link(e.path().c_str(), (folder / e.path().filename()).c_str()) != 0)
            fs::copy_file(e.path(), folder / e.path().filename());
}

std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

class PaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

struct JobRun {
    double seconds = 0;
    double startSeconds = 0;  // from StartJob until the tick asks for the folder's items
    int paints = 0;
    double longestGapMs = 0;
};

double runEngine(const fs::path& folder, const fs::path& settingsFile) {
    rename::RenameJob job{folder, rename::folderItems(folder, false),
                          rename::RenameScope::fromSettings(settingsFile)};
    const Stopwatch clock;
    const rename::MaskModel mask =
        rename::MaskModel::fromBar(rename::FillMaskBar(settingsFile, "Russian"));
    rename::RenameObserver quiet;
    const rename::RenameSummary summary =
        rename::RenameFiles(job, mask, rename::SettingsMask(settingsFile), quiet);
    const double seconds = clock.seconds();
    if (!summary.skipped.empty()) std::cerr << "engine: " << summary.skipped.size() << " skipped\n";
    return seconds;
}

JobRun runJob(const fs::path& folder, const Global::State& state, QWidget& window) {
    PaintCounter counter;
    std::vector<rename::ListItem> items = rename::folderItems(folder, false);
    double end = 0;
    std::optional<Stopwatch> clock;
    mainwindow::Jobs::Hooks hooks;
    const mainwindow::ProgressWindowFactory shown = mainwindow::frmProgress::over(window);
    hooks.progressWindow = [&](std::string_view job, std::string_view language,
                               std::atomic<bool>& cancel) {
        auto view = shown(job, language, cancel);
        if (auto* progress = dynamic_cast<QWidget*>(view.get()))
            if (QWidget* bar = progress->findChild<QWidget*>("pb1"))
                bar->installEventFilter(&counter);
        return view;
    };
    double start = 0;
    hooks.renameRequest = [&] {
        start = clock->seconds();
        return mainwindow::RenameRequest{folder, std::move(items)};
    };
    hooks.refreshAll = [&] { end = clock->seconds(); };
    mainwindow::Jobs jobs(state, hooks);

    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longestGap = std::max(longestGap, sinceTick.restart()); });

    clock.emplace();
    jobs.StartJob(mainwindow::kRenameJob);
    sinceTick.start();
    ticker.start();
    while (jobs.busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ticker.stop();
    if (jobs.lastRename() && !jobs.lastRename()->skipped.empty())
        std::cerr << "job: " << jobs.lastRename()->skipped.size() << " skipped\n";
    return {end, start, counter.paints, static_cast<double>(longestGap)};
}

std::string fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (argc < 2) {
        std::cerr << "usage: tsm_bench_jobs WORK_DIR [--files 10000] [--runs 5]\n";
        return 2;
    }
    const fs::path work = fs::absolute(argv[1]);
    std::size_t files = 10'000;
    int runs = 5;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--files")
            files = std::stoul(argv[i + 1]);
        else if (option == "--runs")
            runs = std::stoi(argv[i + 1]);
    }
    QApplication app(argc, argv);
    platform::ScriptedDialogs dialogs;
    CountingSink sink;
    setMessageSink(&sink);
    useTemporaryFolder(work / "private");

    const fs::path source = work / "source", folder = work / "folder";
    makeSource(source, files);
    Global::State state;
    state.settingsFile = work / "tsm.ini";
    rename::storeFieldSelection(state.settingsFile, 1, 1);  // Artist
    rename::storeFieldSelection(state.settingsFile, 2, 3);  // Title
    QWidget window;
    window.resize(800, 600);
    window.show();
    QCoreApplication::processEvents();

    std::vector<double> engine, job, ratios, starts, paintRates, gaps;
    std::vector<std::string> expected;
    bool same = true;
    for (int run = -1; run < runs; ++run) {
        for (const bool jobFirst : {run % 2 != 0, run % 2 == 0}) {
            // On a thread of its own, so that neither contender's processor has the new folder in
            // its caches for having made it.
            std::thread([&] { copyFolder(source, folder); }).join();
            if (jobFirst) {
                const JobRun r = runJob(folder, state, window);
                if (run >= 0) {
                    job.push_back(r.seconds);
                    starts.push_back(r.startSeconds);
                    paintRates.push_back(r.paints / r.seconds);
                    gaps.push_back(r.longestGapMs);
                }
            } else {
                const double s = runEngine(folder, state.settingsFile);
                if (run >= 0) engine.push_back(s);
            }
            const std::vector<std::string> now = names(folder);
            if (expected.empty()) expected = now;
            same = same && now == expected;
        }
        if (run >= 0) ratios.push_back(job.back() / engine.back());
        if (run >= 0)
            std::cerr << "run " << run + 1 << ": engine " << fixed(engine.back(), 3) << " s, job "
                      << fixed(job.back(), 3) << " s\n";
    }
    fs::remove_all(folder);

    const double engineMedian = median(engine), jobMedian = median(job);
    // The ratio of each run's pair, which the machine's other work disturbs less than the
    // ratio of the medians.
    const double ratio = median(ratios);
    const double rate = median(paintRates), gap = median(gaps);
    const auto minimum = [](const std::vector<double>& v) {
        return *std::min_element(v.begin(), v.end());
    };
    printResult({{"kind", "jobs"},
                 {"contender", "engine"},
                 {"files", std::to_string(files)},
                 {"runs", std::to_string(runs)},
                 {"seconds", formatSeconds(engineMedian)},
                 {"min", formatSeconds(minimum(engine))}});
    printResult({{"kind", "jobs"},
                 {"contender", "job"},
                 {"files", std::to_string(files)},
                 {"runs", std::to_string(runs)},
                 {"seconds", formatSeconds(jobMedian)},
                 {"min", formatSeconds(minimum(job))},
                 {"ratio", fixed(ratio, 3)},
                 {"start", formatSeconds(median(starts))},
                 {"paints_per_second", fixed(rate, 1)},
                 {"longest_gap_ms", fixed(gap, 0)},
                 {"same_names", same ? "yes" : "no"}});

    std::cout << "\nJOBS: the rename job through the window's job runner against the engine alone, "
              << files << " files, fresh hard-link copy per run, median of " << runs
              << " runs (time/engine: median of the runs' ratios)\n"
              << "contender                                          median s   min s  files/s  "
                 "time/engine\n"
              << "-------------------------------------------------  --------  ------  -------  "
                 "-----------\n";
    const auto row = [&](const char* name, double med, double min, const std::string& versus) {
        std::printf("%-49s  %8s  %6s  %7.0f  %11s\n", name, fixed(med, 3).c_str(),
                    fixed(min, 3).c_str(), static_cast<double>(files) / med, versus.c_str());
    };
    row("engine alone: RenameFiles, no observer", engineMedian, minimum(engine), "1.00x");
    row("job: StartJob, frmProgress offscreen, the tick", jobMedian, minimum(job),
        fixed(ratio, 3) + "x");
    std::cout << "target: the job at most 1.05x the engine's time: " << fixed(ratio, 3) << "x, "
              << (ratio <= 1.05 ? "met" : "NOT met")
              << " (fastest job / fastest engine: " << fixed(minimum(job) / minimum(engine), 3)
              << "x; of the job, " << fixed(median(starts) * 1000, 1)
              << " ms pass before the work starts: TimerProgress's 10 ms and the window)\n"
              << "progress window: file bar painted " << fixed(rate, 1)
              << " times a second; longest gap between two ticks of a 10 ms timer on the GUI "
                 "thread: "
              << fixed(gap, 0) << " ms\n"
              << "names: the job's and the engine's " << (same ? "the same" : "DIFFER") << "\n";
    return same ? 0 : 1;
}
