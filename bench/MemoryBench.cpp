// The memory a save needs: for each file given, a fresh child process reads it and saves a new
// title into it the way the tag editor does, and its peak resident memory is taken (ru_maxrss
// from wait4, and VmHWM as the child reports it). Saving must not need memory that grows with
// the file: compare a large file with a small one of the same tag.
//
//   tsm_bench_memory --tmp TEMP_DIR [--runs 3] FILE...
//
// The files are changed (their title); give copies. Prints one RESULT line per file with the
// largest peak of its runs.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "BenchSupport.h"

extern char** environ;

using namespace tsm::bench;

namespace {

long statusKilobytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
    return -1;
}

int runChild(const std::filesystem::path& file, const std::filesystem::path& temporary) {
    useTemporaryFolder(temporary);
    CountingSink sink;
    tsm::setMessageSink(&sink);
    const long before = statusKilobytes("VmHWM");
    const bool ok = saveWithTunesmith(file, benchTitle(0));
    std::printf("CHILD ok=%d messages=%d hwm_before_kb=%ld hwm_kb=%ld\n", ok ? 1 : 0, sink.count(),
                before, statusKilobytes("VmHWM"));
    return ok ? 0 : 1;
}

struct ChildRun {
    bool ok = false;
    long maxRssKb = 0;
    long hwmKb = 0;
    long hwmBeforeKb = 0;
};

ChildRun spawnChild(const std::filesystem::path& file, const std::filesystem::path& temporary) {
    ChildRun run;
    int out[2];
    if (::pipe(out) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string self = "/proc/self/exe", child = "--child", tmpFlag = "--tmp";
    std::string filePath = file.string(), tmpPath = temporary.string();
    char* args[] = {self.data(),    child.data(),   filePath.data(),
                    tmpFlag.data(), tmpPath.data(), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, self.c_str(), &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    if (spawned != 0) return run;
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid) return run;
    int ok = 0, messages = 0;
    if (std::sscanf(text.c_str(), "CHILD ok=%d messages=%d hwm_before_kb=%ld hwm_kb=%ld", &ok,
                    &messages, &run.hwmBeforeKb, &run.hwmKb) == 4)
        run.ok = ok == 1 && messages == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.maxRssKb = usage.ru_maxrss;
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path temporary;
    std::vector<std::filesystem::path> files;
    bool child = false;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--tmp" && i + 1 < argc)
            temporary = argv[++i];
        else if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--child")
            child = true;
        else
            files.emplace_back(arg);
    }
    if (temporary.empty() || files.empty()) {
        std::cerr << "usage: tsm_bench_memory --tmp TEMP_DIR [--runs N] FILE...\n";
        return 2;
    }
    if (child) return runChild(files.front(), temporary);

    bool allOk = true;
    std::vector<ChildRun> peaks(files.size());
    for (int r = 0; r < runs; ++r) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            const ChildRun run = spawnChild(files[i], temporary);
            allOk = allOk && run.ok;
            peaks[i].maxRssKb = std::max(peaks[i].maxRssKb, run.maxRssKb);
            peaks[i].hwmKb = std::max(peaks[i].hwmKb, run.hwmKb);
            peaks[i].hwmBeforeKb = std::max(peaks[i].hwmBeforeKb, run.hwmBeforeKb);
            peaks[i].ok = r == 0 ? run.ok : peaks[i].ok && run.ok;
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        printResult({{"kind", "memory"},
                     {"file", files[i].filename().string()},
                     {"bytes", std::to_string(std::filesystem::file_size(files[i]))},
                     {"maxrss_kb", std::to_string(peaks[i].maxRssKb)},
                     {"hwm_kb", std::to_string(peaks[i].hwmKb)},
                     {"hwm_before_save_kb", std::to_string(peaks[i].hwmBeforeKb)},
                     {"runs", std::to_string(runs)},
                     {"ok", peaks[i].ok ? "1" : "0"}});
    }
    return allOk ? 0 : 1;
}
