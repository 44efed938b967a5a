#pragma once
// What a long piece of work (a batch rename, a batch tag write) reports as it goes: a bar for
// the folders, a bar for the files, and three lines of text (what is being scanned, the folder,
// the file). Every call is optional, and made on the thread that runs the work, which may be
// other than the one that shows it. Texts are UTF-8.

#include <string_view>

namespace tsm {

class ProgressObserver {
public:
    virtual ~ProgressObserver() = default;
    virtual void folderBar(int /*minimum*/, int /*maximum*/, int /*value*/) {}
    virtual void fileBar(int /*minimum*/, int /*maximum*/, int /*value*/) {}
    virtual void scanText(std::string_view /*text*/) {}    // lblScan
    virtual void folderText(std::string_view /*text*/) {}  // lblFolder
    virtual void fileText(std::string_view /*text*/) {}    // lblfile
};

}  // namespace tsm
