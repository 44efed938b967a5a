// The file browser's logic on large folders, timed in one process: ScanFolder and FillLV of a
// folder of 10,000 MP3 files, each sort of its Files, and the folder tree reading a folder of
// 1,000 subfolders; then the peak resident memory of the process.
//
//   tsm_bench_browser FIXTURE_DIR [--reps 7]
//
// FIXTURE_DIR is made by bench/browser_bench.py: files/ (the MP3 files and a few others) and
// folders/ (album folders, each with one or two folders of its own). It is given to the browser
// as a volume of its own, the way systemVolumes gives a mount point; the settings file is one
// that does not exist, so OnlyMP3 has its default.
//
// The first scan of the process is reported on its own: it opens the MIME database and meets
// every type and image key for the first time, as the window's first folder does. Then --reps
// passes of each step, the rows of the last FillLV kept alive as the list would keep them. Each
// sort starts from the order of the scan, on a copy of Files. The tree is built again for each
// pass, its Desktop expanded as the window starts it, then: AddSubNode of the folder of 1,000
// (which the expansion of its volume does), AddSubNode of the folder of files, and the
// expansion of the folder of 1,000, which reads the level below each of its folders.
//
// Prints RESULT lines (see BenchSupport.h): one per step (median and fastest pass, and whether
// the sort left Files in order), and one with the memory in KiB: the resident size once the
// program has started, after the first scan, and the peak (ru_maxrss) at the end.

#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "base/Unicode.h"
#include "browser/FileList.h"
#include "browser/FolderTree.h"

namespace fs = std::filesystem;
using namespace tsm::bench;
using namespace tsm::browser;

namespace {

long residentKilobytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

long peakKilobytes() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Timings {
    std::vector<double> seconds;

    void add(double s) { seconds.push_back(s); }
    double fastest() const { return *std::min_element(seconds.begin(), seconds.end()); }
};

void printStep(const std::string& step, const Timings& t, std::size_t count,
               const std::string& ordered = "-") {
    printResult({{"kind", "browser"},
                 {"step", step},
                 {"reps", std::to_string(t.seconds.size())},
                 {"count", std::to_string(count)},
                 {"seconds", formatSeconds(median(t.seconds))},
                 {"min", formatSeconds(t.fastest())},
                 {"ordered", ordered}});
}

double timed(const std::function<void()>& step) {
    const Stopwatch clock;
    step();
    return clock.seconds();
}

struct SortCase {
    const char* step;
    const char* header;
    SortDirection direction;
    // Whether a goes before b or beside it in the finished order.
    std::function<bool(const FolderEntry& a, const FolderEntry& b)> notAfter;
};

std::vector<SortCase> sortCases() {
    auto folded = [](const FolderEntry& e) { return tsm::unicode::foldCase(e.Name); };
    return {
        {"sort-name-ascending", "Имя", SortDirection::Ascending,
         [=](const FolderEntry& a, const FolderEntry& b) { return folded(a) <= folded(b); }},
        {"sort-name-descending", "Имя", SortDirection::Descending,
         [](const FolderEntry& a, const FolderEntry& b) { return a.Name >= b.Name; }},
        {"sort-size-ascending", "Размер", SortDirection::Ascending,
         [](const FolderEntry& a, const FolderEntry& b) { return a.Size <= b.Size; }},
        {"sort-size-descending", "Размер", SortDirection::Descending,
         [](const FolderEntry& a, const FolderEntry& b) { return a.Size >= b.Size; }},
        {"sort-type-ascending", "Комментарий", SortDirection::Ascending,
         [](const FolderEntry& a, const FolderEntry& b) { return a.TypeName <= b.TypeName; }},
        {"sort-type-descending", "Комментарий", SortDirection::Descending,
         [](const FolderEntry& a, const FolderEntry& b) { return a.TypeName >= b.TypeName; }},
    };
}

bool inOrder(const std::vector<FolderEntry>& files, const SortCase& c) {
    for (std::size_t i = 1; i < files.size(); ++i)
        if (!c.notAfter(files[i - 1], files[i])) return false;
    return true;
}

// What the tree widget is told, counted.
struct CountingView final : TreeView {
    void nodeAdded(NodeId /*node*/) override { ++added; }
    std::size_t added = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    fs::path fixture;
    int reps = 7;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--reps" && i + 1 < argc)
            reps = std::max(1, std::atoi(argv[++i]));
        else
            fixture = arg;
    }
    if (fixture.empty() || !fs::is_directory(fixture / "files") ||
        !fs::is_directory(fixture / "folders")) {
        std::cerr << "usage: tsm_bench_browser FIXTURE_DIR [--reps N]\n"
                     "  (FIXTURE_DIR with files/ and folders/, made by bench/browser_bench.py)\n";
        return 2;
    }
    fixture = fs::absolute(fixture).lexically_normal();
    if (!fixture.has_filename()) fixture = fixture.parent_path();
    const long startKb = residentKilobytes();

    Volume volume;
    volume.path = volume.mountPoint = fixture;
    volume.label = "bench";
    const std::vector<Volume> volumes = {volume};
    const FolderKeys keys(fixture, volumes);
    const std::string filesKey = keys.key(fixture / "files");
    const std::string foldersKey = keys.key(fixture / "folders");

    FileList list(keys, fixture / "no-settings.ini");
    std::vector<ListRow> rows;
    bool scanned = true;
    auto scan = [&] { scanned = list.ScanFolder(filesKey).ok() && scanned; };
    auto fill = [&] { rows = list.FillLV(); };

    Timings firstScan, firstFill, firstBoth;
    firstScan.add(timed(scan));
    firstFill.add(timed(fill));
    firstBoth.add(firstScan.seconds[0] + firstFill.seconds[0]);
    const long afterScanKb = residentKilobytes();

    Timings scans, fills, both;
    for (int r = 0; r < reps; ++r) {
        const double s = timed(scan);
        const double f = timed(fill);
        scans.add(s);
        fills.add(f);
        both.add(s + f);
    }
    if (!scanned) {
        std::cerr << "ScanFolder failed on " << filesKey << "\n";
        return 1;
    }
    const std::size_t entries = list.SubFolders().size() + list.Files().size() - 1;
    printStep("scan-fill-first", firstBoth, entries);
    printStep("scan-first", firstScan, entries);
    printStep("fill-first", firstFill, rows.size());
    printStep("scan-fill", both, entries);
    printStep("scan", scans, entries);
    printStep("fill", fills, rows.size());

    // The folder followed after a change of another program, its files sorted by type (ties
    // everywhere, which their old order settles): read again keeping that order, then drawn.
    Timings again;
    list.columnClick(2, "Комментарий");
    for (int r = 0; r < reps; ++r)
        again.add(timed([&] {
            scanned = list.ScanFolderAgain().ok() && scanned;
            fill();
        }));
    printStep("scan-again-fill", again, entries);
    // Back to the scan's order for the sorts.
    scan();

    const std::vector<FolderEntry> scanOrder = list.Files();
    for (const SortCase& c : sortCases()) {
        Timings t;
        bool ordered = true;
        for (int r = 0; r < reps; ++r) {
            std::vector<FolderEntry> files = scanOrder;
            t.add(timed([&] { SortFiles(files, sortColumnFromHeader(c.header), c.direction); }));
            ordered = ordered && inOrder(files, c);
        }
        printStep(c.step, t, scanOrder.size(), ordered ? "yes" : "no");
    }

    Timings subNodes, fileSubNodes, expansions;
    std::size_t subNodeCount = 0, expandCount = 0;
    for (int r = 0; r < reps; ++r) {
        CountingView view;
        FolderTree tree(keys, &view);
        tree.FillTree(volumes);
        tree.setExpanded(tree.root(), true);
        const NodeId folders = tree.find(foldersKey);
        const NodeId files = tree.find(filesKey);
        if (folders == kNoNode || files == kNoNode) {
            std::cerr << "the fixture's folders are not in the tree\n";
            return 1;
        }
        subNodes.add(timed([&] { subNodeCount = tree.AddSubNode(folders).size(); }));
        fileSubNodes.add(timed([&] { tree.AddSubNode(files); }));
        const std::size_t before = view.added;
        expansions.add(timed([&] { tree.expand(folders); }));
        expandCount = view.added - before;
    }
    printStep("tree-subnodes", subNodes, subNodeCount);
    printStep("tree-subnodes-files", fileSubNodes, list.Files().size() - 1);
    printStep("tree-expand", expansions, expandCount);

    printResult({{"kind", "browser-memory"},
                 {"start_kb", std::to_string(startKb)},
                 {"after_first_scan_kb", std::to_string(afterScanKb)},
                 {"maxrss_kb", std::to_string(peakKilobytes())}});
    return 0;
}
