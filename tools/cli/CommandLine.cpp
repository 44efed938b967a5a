/*
 * Picks the command named by the first argument, hands it the arguments that remain and gives its
 * exit status back unchanged. The help texts are constants local to this source, lent out by four
 * small functions, so that `help info` here and `info --help` in the command itself print the same
 * words. Help that was asked for goes to `out`, while a missing or unknown command is told on
 * `err` as a usage error. Nothing is stored between calls, and the options of a command are left
 * for that command to read.
 */
#include "CliSupport.h"
#include "Commands.h"
#include "tunesmith/Version.h"

namespace tsm::cli {

namespace {

// Printed in one case only, when there are no arguments at all. It ends with a newline because
// runCommandLine puts its "Run ..." hint directly behind it. The synopsis lines of the three
// commands stand here a second time, next to those that open kInfoHelp, kTagHelp and kRenameHelp,
// and nothing ties the copies together: an option added to a command has to be written in both
// places.
constexpr std::string_view kUsage =
    "Usage: tunesmith-cli COMMAND [OPTION]... FILE...\n"
    "       tunesmith-cli info [--json] [--picture-digest] [--codepage NAME] FILE...\n"
    "       tunesmith-cli tag [--v1 KEY=VALUE]... [--v2 KEY=VALUE]... [--remove-v1] [--remove-v2]\n"
    "                         [--picture FILE | --remove-picture] [--fix-encoding]\n"
    "                         [--codepage NAME] FILE...\n"
    "       tunesmith-cli tag --from-name [--mask FIELD,...] [--separator TEXT] [--into TAGS]\n"
    "                         [--settings FILE] [--codepage NAME] [--dry-run] FILE...\n"
    "       tunesmith-cli rename [--settings FILE] [--mask FIELD,...] [--separator TEXT]\n"
    "                            [--case MODE] [--replace C=TEXT]... [--codepage NAME]\n"
    "                            [--recursive] [--dry-run] PATH...\n"
    "       tunesmith-cli rename --undo[=N] [--dry-run] | --undo --list\n";

// The list of commands must follow the comparisons in runCommandLine, since neither is made from
// the other: a new command needs its branch there, its line here and, for `help COMMAND`, a branch
// in the help part too. The paragraph on the exit status is a promise to scripts. It separates a
// run in which some file failed (1, with the other files still handled) from a command line that
// was not understood (2), so a command must not mix the two.
constexpr std::string_view kMainHelp =
    "Usage: tunesmith-cli COMMAND [OPTION]... FILE...\n"
    "\n"
    "Shows and edits the ID3v1 and ID3v2 tags of MP3 files, reading and saving them exactly as\n"
    "the Tunesmith tag editor does, and renames MP3 files after their tags as its window does.\n"
    "\n"
    "Commands:\n"
    "  info    show the tags and the MPEG stream facts of each file\n"
    "  tag     change fields of the tags of each file and save it\n"
    "  rename  rename MP3 files after their tags by the name mask\n"
    "  help    show this help, or with a COMMAND the help of that command\n"
    "\n"
    "Run 'tunesmith-cli COMMAND --help' for the options of a command.\n"
    "\n"
    "Options:\n"
    "  -h, --help  show this help\n"
    "  --version   show the version\n"
    "\n"
    "Messages of the tag code are printed to standard error, in Russian when LC_ALL, else\n"
    "LC_MESSAGES, else LANG begins with \"ru\".\n"
    "\n"
    "Exit status: 0 when every file was handled, 1 when any file failed (each failure is told\n"
    "on standard error and the other files are still handled), 2 for a usage error.\n";

// The list of JSON keys is a copy by hand of what writeJson emits, in the same order, and scripts
// rely on it: a key added, renamed or moved there has to be changed here too. Genres are
// positions, one higher than the ID3v1 number, so that 0 is free to mean none: ID3v1 number 17 is
// shown as 18, and number 0 as 1. The -1 of location, bitrate and duration likewise means no
// value, so readers must test for it before calculating.
constexpr std::string_view kInfoHelp =
    "Usage: tunesmith-cli info [--json] [--picture-digest] [--codepage NAME] FILE...\n"
    "\n"
    "Shows what the tag editor shows of each file: its ID3v1 tag, its ID3v2 tag and the first\n"
    "MPEG audio frame header, one block per file.\n"
    "\n"
    "Options:\n"
    "  --json             print one JSON object per file, a JSON array of them for several\n"
    "                     files\n"
    "  --picture-digest   also give the SHA-256 digest of each picture's bytes (\"Picture\n"
    "                     SHA-256\", in JSON sha256, which is null without it); left out\n"
    "                     by default, since hashing every cover takes most of the time of\n"
    "                     a run over many files\n"
    "  --codepage NAME    the code page of single-byte tag text: automatic (the default),\n"
    "                     windows-1251, windows-1252 or iso-8859-1\n"
    "  -h, --help         show this help\n"
    "\n"
    "Single-byte tag text is every ID3v1 field and ID3v2 text under encoding byte 0. Automatic\n"
    "(or auto) reads each text as Windows-1251 when it reads as Cyrillic there, else as\n"
    "ISO-8859-1 (Windows-1252 for bytes 0x80 to 0x9F).\n"
    "\n"
    "The JSON object of a file has these keys:\n"
    "  path     the FILE as given (bytes that are not UTF-8 become U+FFFD)\n"
    "  id3v1    present, title, artist, album, year, comment, track (text, \"\" for none),\n"
    "           genre, genre_name\n"
    "  id3v2    present, version (2, 3 or 4; 0 without a tag), size (bytes after the tag\n"
    "           header), title, artist, album, year, track, genre, genre_user, comment,\n"
    "           composer, original, copyright, encoded, album_artist, disc (the disc\n"
    "           number as stored: \"1/2\"), url, lyrics, repaired (the fields\n"
    "           shown as mojibake repaired, under the automatic code page: Unicode text\n"
    "           that was Windows-1251 taken for Latin-1), misread (the fields other\n"
    "           programs read otherwise: those repaired, and code-page text that is not\n"
    "           ISO-8859-1; tag --fix-encoding rewrites them), picture (null, or mime,\n"
    "           type, description, bytes, sha256: null without --picture-digest)\n"
    "  mpeg     found, location (byte offset, -1 when not found), version, layer, mode,\n"
    "           bitrate (kbit/s, -1 unknown), frequency (Hz), duration (seconds, -1 unknown),\n"
    "           vbr, crc, copyright, original\n"
    "A genre is a position of the genre list: 0 for none, p for ID3v1 genre number p - 1;\n"
    "a number beyond the list has the name \"(n)\".\n"
    "A file that cannot be read is told on standard error and left out of the output.\n";

// Two forms share this text, and --from-name goes with no other change of the tags. The limits of
// the ID3v1 fields come from its fixed layout: the comment has 30 bytes, and a track takes the
// last two of them (a zero byte and the number), which leaves 28; the track is a single byte,
// hence 0 to 255. Genre positions are again one above the number, so 149 stands for number 148 and
// 256 for number 255, the highest that one byte holds.
constexpr std::string_view kTagHelp =
    "Usage: tunesmith-cli tag [--v1 KEY=VALUE]... [--v2 KEY=VALUE]... [--remove-v1] [--remove-v2]\n"
    "                         [--picture FILE | --remove-picture] [--fix-encoding]\n"
    "                         [--codepage NAME] FILE...\n"
    "       tunesmith-cli tag --from-name [--mask FIELD,...] [--separator TEXT] [--into TAGS]\n"
    "                         [--settings FILE] [--codepage NAME] [--dry-run] FILE...\n"
    "\n"
    "Reads each file as the tag editor does, changes the fields given and saves the file as the\n"
    "editor saves it: the new ID3v2 tag (version 2.3) and ID3v1 tag, written so that a failed\n"
    "save leaves the file as it was. Every field not given keeps its value, written back as it\n"
    "was read.\n"
    "\n"
    "Options:\n"
    "  --v1 KEY=VALUE     set a field of the ID3v1 tag\n"
    "  --v2 KEY=VALUE     set a field of the ID3v2 tag\n"
    "  --remove-v1        remove the ID3v1 tag\n"
    "  --remove-v2        remove the ID3v2 tag\n"
    "  --picture FILE     make the picture in FILE, a JPEG or PNG file, the picture of the\n"
    "                     ID3v2 tag\n"
    "  --remove-picture   remove the picture of the ID3v2 tag\n"
    "  --fix-encoding     write the ID3v2 text that other programs read otherwise than\n"
    "                     shown (info's \"misread\": code-page text that is not ISO-8859-1,\n"
    "                     mojibake shown repaired) anew as shown, in Unicode, so that every\n"
    "                     program reads it so; a file with no such text is left as it is\n"
    "                     (unless other changes are given). The ID3v1 tag, which holds no\n"
    "                     Unicode, stays as it is. The end tells how many files and fields\n"
    "                     were fixed\n"
    "  --codepage NAME    the code page of single-byte tag text, for reading and writing:\n"
    "                     automatic (the default), windows-1251, windows-1252 or iso-8859-1;\n"
    "                     automatic (or auto) reads each text as Windows-1251 when it reads\n"
    "                     as Cyrillic there, else as ISO-8859-1\n"
    "  -h, --help         show this help\n"
    "\n"
    "Tags from file names:\n"
    "  --from-name        take the fields from each file's name, split by the name mask read\n"
    "                     backwards, as the window's \"Tags from file names\" does: its values\n"
    "                     go into the tags chosen, every other field keeps its value (a track\n"
    "                     the file has as the same number, \"3/12\" for \"03\", stays as it is);\n"
    "                     no other change goes with it\n"
    "  --mask FIELD,...   up to four fields instead of the mask of the settings file (the\n"
    "                     fields of rename --mask); artist, album, title, comment, year and\n"
    "                     track go into either tag, the others into the ID3v2 tag, and the\n"
    "                     stream fields (bitrate, mode, freq, duration) give nothing\n"
    "  --separator TEXT   the text between the fields instead of the separator of the settings\n"
    "                     file, blanks included (\" - \"); \"Space\" stands for one blank\n"
    "  --into TAGS        the tags that take the values: v2, v1 or v1,v2; without it those of\n"
    "                     the settings file ([FromName] ID3v2 and ID3v1, both by default)\n"
    "  --settings FILE    the settings file of the mask and the tags, as for rename; it is\n"
    "                     only read\n"
    "  --dry-run          show what each file would get, and write nothing\n"
    "A name is cut at each separator and its parts go to the mask's fields in their order,\n"
    "without the blanks at their ends. A track or disc (1 to 3 digits, \"03\" gives 3) or a year\n"
    "(4 digits) may be missing from a name, as a rename leaves an empty field out; a text field\n"
    "may hold the separator where no other field could. A name that does not split in exactly\n"
    "one way (the ways that give the most numbers a part counting) is left as it is, with its\n"
    "reason on standard error. Each file is printed with its values (\"FILE: track=3,\n"
    "artist=Кино, title=Звезда\"); the last line is \"N written, N not split, N failed\" (with\n"
    "--dry-run \"N to write, N not split\"). A name that does not split counts as failed.\n"
    "\n"
    "Keys of both tags: title, artist, album, year, track, genre, comment.\n"
    "Keys of the ID3v2 tag only: genre-user, composer, original, copyright, encoded, url,\n"
    "lyrics, album-artist (TPE2), disc (TPOS, the disc number: \"1\" or \"1/2\").\n"
    "  genre     a position of the genre list, 0-148 (0 for none, p for ID3v1 genre number\n"
    "            p - 1; 149-256 for genre numbers 148-255 beyond the list), or a genre name\n"
    "            in any letter case, such as \"rock\"\n"
    "  year      in the ID3v1 tag digits only; another value is rejected and the old year\n"
    "            stays\n"
    "  track     in the ID3v1 tag a number from 0 to 255; another value is rejected and\n"
    "            stores 0\n"
    "An empty VALUE clears the field. ID3v1 fields hold 30 characters (the year 4, the comment\n"
    "28 with a track) in the code page; longer values are cut. Automatic stores a field in\n"
    "ISO-8859-1 (Windows-1252) when that holds it, else in Windows-1251.\n"
    "\n"
    "A tag the file lacks is added when a field of it is given (--picture counts for the\n"
    "ID3v2 tag). A file counts as failed when it cannot be read or saved, or when a value given\n"
    "for it was rejected; the other files are still handled. A file in which no MPEG audio\n"
    "frame is found after its ID3v2 tag (a FLAC, Ogg or WAV file, a picture or a text, whatever\n"
    "its name) is no MP3 file: it is refused and left as it is, and counts as failed. A picture\n"
    "FILE that is neither JPEG nor PNG by its content (GIF, BMP, WebP, an empty file, ...) is\n"
    "refused before any file is touched, with exit status 1.\n";

// The compiler joins neighbouring literals, so only \n ends a printed line. Several lines are
// split in the source because their escapes or Cyrillic letters make them long there; such a half
// has no \n, and adding one would break the printed line in the middle. A doubled backslash prints
// as one, and \" as a plain quote. The size in front of a taken name is shown by an example with
// Cyrillic letters, so this source has to stay in an encoding that the compiler reads correctly.
constexpr std::string_view kRenameHelp =
    "Usage: tunesmith-cli rename [--settings FILE] [--mask FIELD,...] [--separator TEXT]\n"
    "                            [--case MODE] [--replace C=TEXT]... [--codepage NAME]\n"
    "                            [--recursive] [--dry-run] PATH...\n"
    "       tunesmith-cli rename --undo[=N] [--dry-run]\n"
    "       tunesmith-cli rename --undo --list\n"
    "\n"
    "Renames MP3 files after their tags by the name mask, as the Tunesmith window does: the\n"
    "values of the mask's fields joined by the separator, then \".mp3\", in the file's own\n"
    "folder. A value comes from the ID3v2 tag, else from the ID3v1 tag; an empty value is left\n"
    "out with its separator; a track below 10 gets a \"0\" in front; the name gets its letter\n"
    "case, and characters are replaced by the table of replacements (by default each of\n"
    "/ \\ : * ? < > | and the double quote becomes \"-\"; \"/\" and control characters always "
    "go);\n"
    "a name longer than the file system allows (255 bytes on most) is cut at a character before\n"
    "\".mp3\". A file without tags, or whose name comes out empty, keeps its name.\n"
    "When the new name is taken, the file's size goes in front (\"4321 КБ - Artist - "
    "Title.mp3\");\n"
    "when that is taken too, the file keeps its name. A rename never replaces a file.\n"
    "\n"
    "A folder PATH renames the MP3 files in it (names ending in \"mp3\" or \"MP3\"; with "
    "OnlyMP3=1\n"
    "in the [Start] section of the settings file, names ending in \".mp3\" or \".MP3\"); with\n"
    "--recursive, first those of its subfolders at every depth, in the order of their paths\n"
    "(hidden folders and links to folders left out). A file PATH renames just that file. Files\n"
    "of several folders may be given together: the files of each folder are renamed together.\n"
    "The PATHs are handled in the order given; one that another PATH covers (the same folder\n"
    "again, a file in a folder given, with --recursive a folder inside one given) is handled\n"
    "only once, as part of the covering folder.\n"
    "\n"
    "Options:\n"
    "  --settings FILE    the settings file that holds the mask (the [Mask] section, and the\n"
    "                     fields the [AddField] section offers); without it the window's own:\n"
    "                     tsm.ini beside the program when that file is there or the program's\n"
    "                     folder is writable, else $XDG_CONFIG_HOME/tunesmith/tsm.ini\n"
    "                     (~/.config/tunesmith/tsm.ini). The file is only read.\n"
    "  --mask FIELD,...   up to four fields instead of the mask of the settings file: artist,\n"
    "                     album, title, comment, year, track, composer, original, copyright,\n"
    "                     encoded, bitrate, mode, freq, duration, album-artist, disc\n"
    "  --separator TEXT   the text between the fields instead of the separator of the settings\n"
    "                     file, blanks included (\" - \"); \"Space\" stands for one blank\n"
    "  --case MODE        the letter case of the names instead of the settings file's ([Rename]\n"
    "                     NameCase): tags (as in the tags, the default), title (Title Case),\n"
    "                     lower, upper, sentence (the first letter capital, the rest small)\n"
    "  --replace C=TEXT   the character C becomes TEXT (maybe empty) in the names, in place of\n"
    "                     what the table of the settings file ([Rename] Replace) says; C=C\n"
    "                     keeps C. TEXT cannot hold \"/\". May be given several times:\n"
    "                     --replace ':= -' --replace '?='\n"
    "  --codepage NAME    the code page of single-byte tag text: automatic (or auto: each\n"
    "                     text as Windows-1251 when it reads as Cyrillic there, else as\n"
    "                     ISO-8859-1), windows-1251, windows-1252 or iso-8859-1; without it the\n"
    "                     one of the settings file ([Tags] CodePage, automatic by default)\n"
    "  --recursive        rename in the subfolders of each folder PATH too\n"
    "  --dry-run          work out every new name, collisions included, and rename nothing\n"
    "                     (with --undo: every old name given back, and give back nothing)\n"
    "  --undo[=N]         take the last rename back (the newest not taken back yet), or rename\n"
    "                     N of --undo --list: each file that still has the name the rename gave\n"
    "                     it gets its old name back; nothing is replaced, and each file that\n"
    "                     cannot get its old name back is told with the reason\n"
    "  --list             with --undo: list the renames that can be taken back, newest first:\n"
    "                     number, time, program, files renamed, state (done, cut off, running,\n"
    "                     undone) and folder\n"
    "  -h, --help         show this help\n"
    "\n"
    "Every rename, of this program and of the Tunesmith window alike, is written down before its\n"
    "first file is renamed, in $XDG_DATA_HOME/tunesmith/renames (~/.local/share/tunesmith/\n"
    "renames; private to the user, the last 20 renames kept), so that it can be taken back\n"
    "later, also one cut off by a kill or a power cut. A rename that cannot be written down\n"
    "stops before the files it would have renamed. --dry-run writes nothing down.\n"
    "\n"
    "Each file renamed is printed as \"OLD -> NEW\" on standard output as it is renamed (with\n"
    "--dry-run: each file that would be). Then the files skipped, each with its reason, go to\n"
    "standard error, and the last line of standard output is \"N renamed, N unchanged,\n"
    "N skipped\" (with --dry-run, what a run would give). When standard error is a terminal, it\n"
    "shows a progress bar while the files are renamed. With --undo each file given back its old\n"
    "name is printed as \"NEW -> OLD\", the files that cannot be go to standard error, and the "
    "last\n"
    "line is \"N restored, N not restored\".\n"
    "\n"
    "Exit status: 0 when no file was skipped, 1 when any was (a tag that cannot be read, a\n"
    "track that is no number, both names taken, a rename the system refused), a folder could\n"
    "not be read or the rename could not be written down; with --undo when a file was not given\n"
    "back its old name or there was nothing to take back. 2 for a usage error: an unknown option,\n"
    "field or letter case, more than four fields, a --replace that is not one character and a\n"
    "TEXT without \"/\", no PATH (or one with --undo), a PATH that does not exist, is neither a\n"
    "file nor a folder, or is a file that is not an MP3 file, a settings FILE that does not\n"
    "exist, an --undo=N beyond the list. Nothing is renamed after a usage error.\n";

}  // namespace

// The view points into a string literal, which lives as long as the program, so callers may keep
// it without copying. The constant itself cannot be reached from other sources, because it sits in
// the unnamed namespace; this function is the way to it.
std::string_view mainHelp() {
    return kMainHelp;
}
// Needed outside this source as well: runInfo prints it when its own arguments ask for help, so
// `info --help` and `help info` cannot drift apart.
std::string_view infoHelp() {
    return kInfoHelp;
}
// As with the other help texts, the view stays valid for the whole run. The text already ends with
// a newline, so whoever prints it adds none.
std::string_view tagHelp() {
    return kTagHelp;
}
// Returns the whole text, both the renaming form and the --undo form; there is no separate help
// for taking a rename back.
std::string_view renameHelp() {
    return kRenameHelp;
}

// Expects the arguments without the program name, so args[0] is the command. The tests run from
// top to bottom and each match returns, which means that the last line is reached only by a word
// that none of them knows. The result is meant to be the exit status of the process. Both streams
// are passed in and handed on, so a caller can collect the output in string streams instead of the
// console.
int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // This test has to come first, because args[0] and args.begin() + 1 below need at least one
    // element. The usage goes to `err` rather than `out`, so that a script which forgot the
    // command does not take the text for results.
    if (args.empty()) {
        err << kUsage << "Run 'tunesmith-cli --help' for help.\n";
        return kExitUsage;
    }
    // A reference is enough here, since `args` belongs to the caller and is not changed while this
    // function runs.
    const std::string& command = args[0];
    // The commands expect only what follows their name: {"info", "--json", "a.mp3"} gives
    // {"--json", "a.mp3"}. With the command alone the range is empty but still valid, and it is
    // then up to the command to complain, as runInfo does with "no FILE given".
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    // The names are compared exactly, letter case included, so "Info" is an unknown command. A
    // --help behind the name is not looked for here: it travels along in `rest`, and the command
    // answers it. The status comes back as the command gave it, so a failed file is still told
    // apart from a usage error.
    if (command == "info") return runInfo(rest, out, err);
    if (command == "tag") return runTag(rest, out, err);
    if (command == "rename") return runRename(rest, out, err);
    // Only the first argument counts as --version. Anything behind it is ignored without a
    // message, and a --version behind a command name goes to that command as one of its own
    // arguments. The line goes to `out`, since it is the result asked for.
    if (command == "--version") {
        out << kProgramName << ' ' << kVersion << '\n';
        return kExitOk;
    }
    // Three spellings lead here, but only the plain word `help` takes the name of a command after
    // it; the condition inside tells them apart.
    if (command == "help" || command == "--help" || command == "-h") {
        // With --help or -h the main help is printed whatever follows, so `--help tag` does not
        // lead to the help of tag. For `help` it is printed only when nothing follows. Past this
        // block the command is therefore `help` and `rest` has at least one element, which the
        // uses of rest[0] below depend on.
        if (command != "help" || rest.empty()) {
            out << mainHelp();
            return kExitOk;
        }
        // The comma operator writes the text first and then yields kExitOk as the value to return,
        // which keeps each case on one line. The size test accepts exactly one name, so `help info
        // tag` matches none of the three cases and ends in the usage error below.
        if (rest.size() == 1 && rest[0] == "info") return out << infoHelp(), kExitOk;
        // The name is compared exactly here too, as in the dispatch above, so `help Tag` is not
        // found.
        if (rest.size() == 1 && rest[0] == "tag") return out << tagHelp(), kExitOk;
        // The last of the known names. A new command needs a line like this one, or `help` refuses
        // it although the command itself runs.
        if (rest.size() == 1 && rest[0] == "rename") return out << renameHelp(), kExitOk;
        // Reached for an unknown name, such as `help tga`, and for more than one name. The empty
        // second argument stands where a command passes its own name (runInfo's parser passes
        // "info"), because no command has been chosen at this point.
        return usageError(err, "", "no help for '" + rest[0] + "'");
    }
    // Options are not accepted in front of the command: in `--json info a.mp3` the first word is
    // "--json", which ends here as an unknown command. No command has started by then, so no file
    // has been opened or changed.
    return usageError(err, "", "unknown command '" + command + "'");
}

}  // namespace tsm::cli
