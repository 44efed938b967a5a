#pragma once
// The commands of tunesmith-cli. Each takes the arguments after its name, writes its results to
// `out` and its messages and failures to `err`, and gives the exit status: 0 when every file was
// handled, 1 when any failed (the others are still handled), 2 for a usage error (nothing is
// then touched).
//
// While a command runs, the tag code's messages go to `err` (Russian when the environment asks
// for it, see russianFromEnvironment), and the tag code page is the one given with --codepage;
// both are restored afterwards. The private temporary folder is whatever the caller set.

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tsm::cli {

// The whole command line without the program name: "info ...", "tag ...", "rename ...",
// "help [COMMAND]", "--help", "--version" (prints "tunesmith-cli 0.1.0"). No arguments print the
// usage to `err` and give 2.
int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// info [--json] [--picture-digest] [--codepage NAME] FILE...
int runInfo(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// tag [--v1 KEY=VALUE]... [--v2 KEY=VALUE]... [--remove-v1] [--remove-v2]
//     [--picture FILE | --remove-picture] [--fix-encoding] [--codepage NAME] FILE...
// tag --from-name [--mask FIELD,...] [--separator TEXT] [--into TAGS] [--settings FILE]
//     [--codepage NAME] [--dry-run] FILE...
int runTag(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// rename [--settings FILE] [--mask FIELD,...] [--separator TEXT] [--case MODE]
//        [--replace C=TEXT]... [--recursive] [--dry-run] PATH...
// rename --undo[=N] [--dry-run] | --undo --list
int runRename(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

std::string_view mainHelp();
std::string_view infoHelp();
std::string_view tagHelp();
std::string_view renameHelp();

}  // namespace tsm::cli
