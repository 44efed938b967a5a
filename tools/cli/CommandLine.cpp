#include "CliSupport.h"
#include "Commands.h"

namespace tsm::cli {

namespace {

constexpr std::string_view kUsage =
    "Usage: tunesmith-cli COMMAND [OPTION]... FILE...\n"
    "       tunesmith-cli info [--json] [--codepage NAME] FILE...\n"
    "       tunesmith-cli tag [--v1 KEY=VALUE]... [--v2 KEY=VALUE]... [--remove-v1] [--remove-v2]\n"
    "                         [--picture FILE | --remove-picture] [--codepage NAME] FILE...\n";

constexpr std::string_view kMainHelp =
    "Usage: tunesmith-cli COMMAND [OPTION]... FILE...\n"
    "\n"
    "Shows and edits the ID3v1 and ID3v2 tags of MP3 files, reading and saving them exactly as\n"
    "the Tunesmith tag editor does.\n"
    "\n"
    "Commands:\n"
    "  info    show the tags and the MPEG stream facts of each file\n"
    "  tag     change fields of the tags of each file and save it\n"
    "  help    show this help, or with a COMMAND the help of that command\n"
    "\n"
    "Run 'tunesmith-cli COMMAND --help' for the options of a command.\n"
    "\n"
    "Messages of the tag code are printed to standard error, in Russian when LC_ALL, else\n"
    "LC_MESSAGES, else LANG begins with \"ru\".\n"
    "\n"
    "Exit status: 0 when every file was handled, 1 when any file failed (each failure is told\n"
    "on standard error and the other files are still handled), 2 for a usage error.\n";

constexpr std::string_view kInfoHelp =
    "Usage: tunesmith-cli info [--json] [--codepage NAME] FILE...\n"
    "\n"
    "Shows what the tag editor shows of each file: its ID3v1 tag, its ID3v2 tag and the first\n"
    "MPEG audio frame header, one block per file.\n"
    "\n"
    "Options:\n"
    "  --json             print one JSON object per file, a JSON array of them for several\n"
    "                     files\n"
    "  --codepage NAME    the code page of single-byte tag text: windows-1251 (the default),\n"
    "                     windows-1252 or iso-8859-1\n"
    "  -h, --help         show this help\n"
    "\n"
    "The JSON object of a file has these keys:\n"
    "  path     the FILE as given (bytes that are not UTF-8 become U+FFFD)\n"
    "  id3v1    present, title, artist, album, year, comment, track (text, \"\" for none),\n"
    "           genre, genre_name\n"
    "  id3v2    present, version (2, 3 or 4; 0 without a tag), size (bytes after the tag\n"
    "           header), title, artist, album, year, track, genre, genre_user, comment,\n"
    "           composer, original, copyright, encoded, url, lyrics, picture (null, or\n"
    "           mime, type, description, bytes, sha256)\n"
    "  mpeg     found, location (byte offset, -1 when not found), version, layer, mode,\n"
    "           bitrate (kbit/s, -1 unknown), frequency (Hz), duration (seconds, -1 unknown),\n"
    "           vbr, crc, copyright, original\n"
    "A genre is a position of the genre list: 0 for none, p for ID3v1 genre number p - 1.\n"
    "A file that cannot be read is told on standard error and left out of the output.\n";

constexpr std::string_view kTagHelp =
    "Usage: tunesmith-cli tag [--v1 KEY=VALUE]... [--v2 KEY=VALUE]... [--remove-v1] [--remove-v2]\n"
    "                         [--picture FILE | --remove-picture] [--codepage NAME] FILE...\n"
    "\n"
    "Reads each file as the tag editor does, changes the fields given and saves the file as the\n"
    "editor saves it: a complete copy with the new ID3v2 tag (version 2.3) and ID3v1 tag is\n"
    "written beside the file and then takes its place, so that a failed save leaves the file as\n"
    "it was. Every field not given keeps its value.\n"
    "\n"
    "Options:\n"
    "  --v1 KEY=VALUE     set a field of the ID3v1 tag\n"
    "  --v2 KEY=VALUE     set a field of the ID3v2 tag\n"
    "  --remove-v1        remove the ID3v1 tag\n"
    "  --remove-v2        remove the ID3v2 tag\n"
    "  --picture FILE     make the picture in FILE the picture of the ID3v2 tag\n"
    "  --remove-picture   remove the picture of the ID3v2 tag\n"
    "  --codepage NAME    the code page of single-byte tag text, for reading and writing:\n"
    "                     windows-1251 (the default), windows-1252 or iso-8859-1\n"
    "  -h, --help         show this help\n"
    "\n"
    "Keys of both tags: title, artist, album, year, track, genre, comment.\n"
    "Keys of the ID3v2 tag only: genre-user, composer, original, copyright, encoded, url,\n"
    "lyrics.\n"
    "  genre     a position of the genre list, 0-148 (0 for none, p for ID3v1 genre number\n"
    "            p - 1), or a genre name in any letter case, such as \"rock\"\n"
    "  year      in the ID3v1 tag digits only; another value is rejected and the old year\n"
    "            stays\n"
    "  track     in the ID3v1 tag a number from 0 to 255; another value is rejected and\n"
    "            stores 0\n"
    "An empty VALUE clears the field. ID3v1 fields hold 30 characters (the year 4, the comment\n"
    "28 with a track) in the code page; longer values are cut.\n"
    "\n"
    "A tag the file lacks is added when a field of it is given (--picture counts for the\n"
    "ID3v2 tag). A file counts as failed when it cannot be read or saved, or when a value given\n"
    "for it was rejected; the other files are still handled.\n";

}  // namespace

std::string_view mainHelp() {
    return kMainHelp;
}
std::string_view infoHelp() {
    return kInfoHelp;
}
std::string_view tagHelp() {
    return kTagHelp;
}

int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        err << kUsage << "Run 'tunesmith-cli --help' for help.\n";
        return kExitUsage;
    }
    const std::string& command = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (command == "info") return runInfo(rest, out, err);
    if (command == "tag") return runTag(rest, out, err);
    if (command == "help" || command == "--help" || command == "-h") {
        if (command != "help" || rest.empty()) {
            out << mainHelp();
            return kExitOk;
        }
        if (rest.size() == 1 && rest[0] == "info") return out << infoHelp(), kExitOk;
        if (rest.size() == 1 && rest[0] == "tag") return out << tagHelp(), kExitOk;
        return usageError(err, "", "no help for '" + rest[0] + "'");
    }
    return usageError(err, "", "unknown command '" + command + "'");
}

}  // namespace tsm::cli
