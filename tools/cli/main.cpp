// tunesmith-cli: the command-line companion of the tag editor (see Commands.h).

#include <stdlib.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "Commands.h"
#include "base/TempFolder.h"

namespace {

// The picture files of a run go to a folder of this process alone, removed at its end, so
// that they neither pile up nor replace those of an editor that is open on the same files.
class RunFolder {
public:
    RunFolder() {
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec) return;
        std::string pattern = (base / "tunesmith-cli-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;  // the tag code's default folder then
        m_path = pattern;
        tsm::setTemporaryFolder(m_path);
    }
    ~RunFolder() {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

private:
    std::filesystem::path m_path;
};

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    int status = 0;
    {
        RunFolder folder;
        status = tsm::cli::runCommandLine(args, std::cout, std::cerr);
    }
    std::cout.flush();
    if (std::cout.fail()) {
        std::cerr << "tunesmith-cli: the output could not be written\n";
        return status == 0 ? 1 : status;
    }
    return status;
}
