// textzine-pack: the command line of the issue builder.
#include "articles/IssueLayout.h"
#include "hosts/record/ScreenPicture.h"
#include "tools/pack/Pack.h"
#include "tools/pack/PackFace.h"
#include "tools/pack/PackPictures.h"
#include "tools/pack/Site.h"

#include <algorithm>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Turns the arguments into one subcommand and that subcommand's outcome into the exit status. main
// takes off the command word, and a handler checks the remaining arguments, calls the pack
// functions and reports. Build, Init, Preview and Site share a parser driven by a small table,
// while List, Extract and Face read their arguments themselves. Errors and warnings go to stderr,
// results to stdout. List, Extract and Preview open the issue through OpenIssueFile and must close
// its descriptor themselves on their way out.
constexpr int ExitBadInput = 1;
constexpr int ExitBadUsage = 2;

// The help's limits and titles come from the format and the reader's layout.
std::string HelpText() {
    // Sets one comma before the last three digits: 999 stays as it is, 12345 becomes "12" + "," +
    // "345". One comma is right for numbers of up to six digits.
    const auto thousands = [](int n) {
        const std::string digits = std::to_string(n);
        return digits.size() > 3
                   ? digits.substr(0, digits.size() - 3) + "," + digits.substr(digits.size() - 3)
                   : digits;
    };
    // The limits spliced in below follow their constants; the row limit is a whole-number
    // division, so a part of a row would not count. Figures inside the literals, such as the rows
    // of the face images or the ten labels, are plain text and have to be edited by hand when the
    // format changes.
    return "usage: textzine-pack build [--any-source] MANIFEST -o ARTICLES.DAT\n"
           "       textzine-pack list FILE\n"
           "       textzine-pack extract FILE N OUT.bin|OUT.ans|OUT.png|OUT.txt\n"
           "       textzine-pack preview FILE -o SHEET.png\n"
           "       textzine-pack init DIR -o MANIFEST\n"
           "       textzine-pack site ARTICLES.DAT -o DIR\n"
           "       textzine-pack face -o DIR\n"
           "       textzine-pack --help | --version\n"
           "\n"
           "build    makes the article file from a TOML manifest: one [[article]] table per "
           "record,\n"
           "         in index order, with title, byline, category (\"text\", \"picture\" or "
           "0-255),\n"
           "         source (.ans ANSI art, .bin BinaryText, .xb XBin, .txt .asc .nfo .diz plain\n"
           "         text; relative to the manifest), for plain text attribute (default 7), for\n"
           "         .ans keep_screens (true: art that clears the screen keeps every screen, one\n"
           "         below the other), for ANSI art and text encoding (\"cp437\" or \"utf-8\";\n"
           "         without it UTF-8 is taken when the bytes are UTF-8 beyond ASCII or begin\n"
           "         with a byte order mark), rows (N keeps the first N rows of the source,\n"
           "         [FIRST, LAST] rows FIRST to LAST, from 1). Sources must lie inside the\n"
           "         manifest's folder once links are followed; --any-source takes them from\n"
           "         anywhere. Nothing is written when an entry breaks a rule; warnings name\n"
           "         what the reader's screens cannot show well. A build that succeeds prints\n"
           "         one line: records, texts, pictures and bytes.\n"
           "list     prints the index (number, title, byline, category, offset, length, rows) and\n"
           "         what in the file lies outside the format.\n"
           "extract  writes the body of record N (numbered from 0), by the extension of OUT: .bin\n"
           "         BinaryText, .ans ANSI art with a SAUCE record, .png the whole article as the\n"
           "         VGA shows it (9x16 cells), .txt its characters as UTF-8 text.\n"
           "preview  draws a contact sheet of the issue: one tile per record, its first 25 rows\n"
           "         at half size, labelled with number, title, byline and category.\n"
           "init     drafts a manifest from the sources in DIR (not in its folders), by name:\n"
           "         title and byline from the SAUCE record or the file name, .txt .nfo .diz as\n"
           "         texts and art as pictures, and the fixed titles still to give commented\n"
           "         out; it names the files it leaves out and why, a file whose name a manifest\n"
           "         cannot hold (not UTF-8, control characters) among them, and a comment on\n"
           "         the face. It never replaces an existing file.\n"
           "site     writes a static web site that reads the issue in a browser: index.html,\n"
           "         textzine.js, textzine.wasm, the font with its notice, and ARTICLES.DAT;\n"
           "         only into a new or empty directory of your own or over a site it wrote.\n"
           "face     writes the reader's built-in face to start an issue's own from: its ten\n"
           "         screen images as .ans, a picture of each with the cells the reader writes\n"
           "         over (NAME-areas.png) and face.toml, a [face] table with the built-in texts;\n"
           "         into a new or empty directory of your own or over a face it wrote.\n"
           "\n"
           "A manifest's [face] table gives the issue's own face: intro (63 rows), main_menu\n"
           "(25), banner (8), texts_menu (24), article_header (7), views_menu (25),\n"
           "gallery_menu (24), top_ten (23), top_five (23), farewell (17), each a source of\n"
           "exactly its rows of 80 columns; writer, top_ten_credits (10 labels), top_five_credits\n"
           "(5), farewell_line (colour codes |NN) and dos_name. What it leaves out stays built "
           "in.\n"
           "\n"
           "Outputs are written beside their place and renamed over it: never through a link,\n"
           "only over a regular file, whose mode they keep.\n"
           "\n"
           "The format's limits: at most " +
           std::to_string(MaxRecords) + " records; title and byline at most " +
           std::to_string(TitleCapacity) +
           " characters of\n"
           "code page 437; a body at most " +
           thousands(MaxBodyLength) + " bytes, " + std::to_string(MaxBodyLength / RowBytes) +
           " rows of 80 cells. Titles are looked up\n"
           "with a-z taken as A-Z, so two titles equal in upper case clash. The reader looks "
           "for\n" +
           std::string(NewsTitle) + ", " + LeavingTitle + ", " + RankedTitleRanges() +
           ".\n"
           "\n"
           "ANSI art is read as the art editors draw it, 80 columns (or the SAUCE width): cursor\n"
           "moves (ESC[H ESC[f ESC[A-D ESC[s ESC[u ESC 7 ESC 8), clears (ESC[J ESC[K, 0-2),\n"
           "colours (ESC[m: 0 1 5 6 7 22 25 27 30-37 39 40-47 49, 90-97 and 100-107 the bright\n"
           "colours; bold brightens, blink sets attribute bit 7, a bright background needs iCE\n"
           "colours), CR, LF, TAB and 1Ah as the end; the SAUCE height pads the rows. 256-colour\n"
           "and 24-bit colours (38;5 48;5 38;2 48;2) show as the nearest of the PC's 16 colours;\n"
           "other renditions, control strings (OSC DCS APC PM SOS, skipped to their end) and\n"
           "other sequences are left out; each with a warning that counts them.\n"
           "\n"
           "Exit status: 0 done; 1 bad input (a manifest or source that breaks a rule, a file\n"
           "that cannot be read or written, a listed file with something outside the format);\n"
           "2 bad usage.\n";
}

// Every message is shown without the control characters a name in it may hold.
int Usage(const std::string& message) {
    // The message goes in as an argument of %s, not as the format, so a percent sign in a file
    // name is printed as it stands.
    std::fprintf(stderr, "textzine-pack: %s (textzine-pack --help tells more)\n",
                 PrintableText(message).c_str());
    // Handing back the status lets a handler leave with "return Usage(...)"; ReadCommandLine drops
    // it and leaves the status to its caller.
    return ExitBadUsage;
}

// Prints one error and gives the status for bad input. Loops over several errors call it for the
// printing alone and return the status once at the end.
int Fail(const std::string& message) {
    std::fprintf(stderr, "textzine-pack: error: %s\n", PrintableText(message).c_str());
    return ExitBadInput;
}

// Returns nothing, because a warning by itself does not change the exit status.
void Warn(const std::string& message) {
    std::fprintf(stderr, "textzine-pack: warning: %s\n", PrintableText(message).c_str());
}

// An article file opened for reading, and the head of it that a listing needs.
struct OpenIssue {
    // -1 means that no file is open. The struct has no destructor, so a successful open leaves the
    // closing to the caller.
    int fd = -1;
    uint64_t size = 0;
    // Extract and Preview pass this to WriteNewFile as the list of inputs, next to the output's
    // path.
    FileIdentity identity;
    // ListIssue works from this alone, without the descriptor.
    IssueHead head;
};

// On true the caller owns issue.fd and has to close it; on false `error` is set and there is
// nothing for the caller to close.
bool OpenIssueFile(const std::string& path, OpenIssue& issue, std::string& error) {
    if (!OpenRegularFile(path, MaxIssueFileBytes, issue.fd, issue.size, issue.identity, error))
        return false;
    if (!ReadIssueHead(issue.fd, path, issue.size, issue.head, error)) {
        // The file was opened by the call above, so a head that cannot be read must give the
        // descriptor back here; the callers return at once on false.
        close(issue.fd);
        issue.fd = -1;
        return false;
    }
    return true;
}

// Compares without regard to case, but lowers only the characters of `text`: `end` must be given
// in lower case. "SHEET.PNG" ends with ".png"; asking for ".PNG" would match nothing.
bool EndsWith(const std::string& text, const std::string& end) {
    // Keeps the unsigned subtraction below from wrapping when `text` is the shorter one.
    if (text.size() < end.size()) return false;
    for (size_t i = 0; i < end.size(); ++i) {
        // For "a.PNG" and ".png" the index starts at 5 - 4 + 0 = 1, the dot. The cast matters
        // because tolower is undefined for negative values, which a plain char above 7Fh can have.
        if (std::tolower(static_cast<unsigned char>(text[text.size() - end.size() + i])) != end[i])
            return false;
    }
    return true;
}

// The command lines of build, init, preview and site: one operand and -o OUT in any order, and
// for build --any-source.
struct CommandShape {
    // Also the prefix of the messages, so it must be the word main compares with.
    const char* name;
    const char* operand; // as "one ... only" names it
    const char* output;  // as "-o needs ..." names it
    const char* needs;   // what a command line without both lacks
    bool anySource;      // whether --any-source is taken
};

// With this shape a bare "build" is answered with "build needs MANIFEST and -o OUT", and a second
// operand with "build: one manifest only".
constexpr CommandShape BuildShape = {"build", "manifest", "a file name", "MANIFEST and -o OUT",
                                     true};
constexpr CommandShape InitShape = {"init", "DIR", "a file name", "DIR and -o MANIFEST", false};
constexpr CommandShape PreviewShape = {"preview", "FILE", "a file name", "FILE and -o SHEET.png",
                                       false};
constexpr CommandShape SiteShape = {"site", "issue file", "a directory", "ARTICLES.DAT and -o DIR",
                                    false};

// An empty string stands for "not given", so an empty argument counts as a missing one.
struct CommandLine {
    std::string operand;
    std::string output;
    bool anySource = false;
};

// False with the mistake in `usage`.
bool ParseCommandLine(const CommandShape& shape, const std::vector<std::string>& args,
                      CommandLine& line, std::string& usage) {
    const std::string name = shape.name;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The shape is asked first: for a command that does not take --any-source the argument
        // falls through to the dash test below and is reported as an unknown option.
        if (shape.anySource && arg == "--any-source") {
            line.anySource = true;
        } else if (arg == "-o" || arg == "--output") {
            // For the arguments "m.toml -o" the option stands at i = 1 of 2, so i + 1 = 2 is past
            // the end and the value is missing.
            if (i + 1 >= args.size()) {
                usage = arg + " needs " + shape.output;
                return false;
            }
            // Stepping i takes the value out of the loop's sight, so an output name may begin with
            // a dash. When -o is repeated, the last value holds.
            line.output = args[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            // An operand that begins with a dash ends up here too; such a file has to be given
            // with a path, as in "./-name". The test for an empty argument comes before arg[0] is
            // looked at.
            usage = name + ": unknown option " + arg;
            return false;
        } else if (line.operand.empty()) {
            line.operand = arg;
        } else {
            usage = name + ": one " + shape.operand + " only";
            return false;
        }
    }
    // Tested only after the loop, since operand and output may come in either order.
    if (line.operand.empty() || line.output.empty()) {
        usage = name + " needs " + shape.needs;
        return false;
    }
    return true;
}

// False when the command line is wrong, said as Usage says it.
bool ReadCommandLine(const CommandShape& shape, const std::vector<std::string>& args,
                     CommandLine& line) {
    std::string usage;
    if (ParseCommandLine(shape, args, line, usage)) return true;
    // The status from Usage is not needed here: callers return ExitBadUsage when this function
    // gives false.
    Usage(usage);
    return false;
}

int Build(const std::vector<std::string>& args) {
    CommandLine line;
    if (!ReadCommandLine(BuildShape, args, line)) return ExitBadUsage;
    const std::string& manifest = line.operand;
    const std::string& output = line.output;
    BuildOptions options;
    options.anySource = line.anySource;
    PackMessages messages;
    std::vector<FileIdentity> inputs;
    // Reports through `messages` and fills `inputs` with the identities of files, which
    // WriteNewFile is given below. The bytes are used only when no error was reported.
    const std::vector<uint8_t> file = BuildIssue(manifest, messages, options, &inputs);
    // Warnings come out before the errors are looked at, so a failed build shows them as well.
    for (const std::string& warning : messages.warnings) Warn(warning);
    if (!messages.errors.empty()) {
        // All errors are printed, so that several mistakes in a manifest can be mended in one go;
        // the status is returned once after them.
        for (const std::string& error : messages.errors) Fail(error);
        std::fprintf(stderr, "textzine-pack: %s not written\n", PrintableText(output).c_str());
        return ExitBadInput;
    }
    std::string error;
    // Reached only without errors: a manifest that breaks a rule leaves an existing output as it
    // was.
    if (!WriteNewFile(output, file, inputs, error)) return Fail(error);
    std::printf("textzine-pack: %s\n", PrintableText(BuildSummary(output, file)).c_str());
    return 0;
}

int List(const std::vector<std::string>& args) {
    if (args.size() != 1) return Usage("list needs one FILE");
    OpenIssue issue;
    std::string error;
    if (!OpenIssueFile(args[0], issue, error)) return Fail(error);
    // Everything the listing needs is already in issue.head, so the file can be closed before the
    // listing is made.
    close(issue.fd);
    const IssueListing listing = ListIssue(issue.head);
    std::fputs(FormatListing(listing).c_str(), stdout);
    // The listing is printed in full even when something lies outside the format; the status 1
    // then lets a script notice it.
    return listing.findings.empty() ? 0 : ExitBadInput;
}

int Extract(const std::vector<std::string>& args) {
    if (args.size() != 3) return Usage("extract needs FILE N OUT");
    const std::string& out = args[2];
    // At most one of these is true. .bin has no flag of its own: it is what remains once the test
    // below has passed.
    const bool ans = EndsWith(out, ".ans"), png = EndsWith(out, ".png"),
               txt = EndsWith(out, ".txt");
    if (!ans && !png && !txt && !EndsWith(out, ".bin"))
        return Usage("extract: OUT must end in .bin, .ans, .png or .txt");
    int number = -1;
    // stoi throws for text without a number, the empty string included, and for a number too large
    // for an int; both exceptions derive from std::exception and end as -1.
    try {
        size_t used = 0;
        number = std::stoi(args[1], &used);
        // stoi stops at the first character that is no digit: "3x" gives 3 with used = 1, but the
        // argument has 2 characters, so it is refused instead of being read as record 3.
        if (used != args[1].size()) number = -1;
    } catch (const std::exception&) {
        number = -1;
    }
    // Catches the -1 set above as well as a negative number typed by the user. Whether the record
    // exists is found out later by FindBody.
    if (number < 0) return Usage("extract: N must be a record number from 0");
    OpenIssue issue;
    std::string error;
    if (!OpenIssueFile(args[0], issue, error)) return Fail(error);
    ListedRecord record{};
    std::vector<uint8_t> body;
    // The order counts: ReadAt uses the offset and length that FindBody puts into `record`, and &&
    // skips it when no body was found. `error` then belongs to the step that failed.
    const bool found = FindBody(ListIssue(issue.head), number, record, error) &&
                       ReadAt(issue.fd, args[0], static_cast<uint64_t>(record.bodyOffset),
                              static_cast<size_t>(record.bodyLength), body, error);
    // Closed before `found` is tested, so success and failure share the one close.
    close(issue.fd);
    if (!found) return Fail(args[0] + ": " + error);
    AnsiArt art;
    BodyArt(record, body, art);
    // A copy, because WriteAnsiArt may add its own warnings to those from reading the body.
    std::vector<std::string> warnings = art.warnings;
    std::vector<uint8_t> bytes;
    if (png) {
        ScreenFont font;
        if (!LoadScreenFont(DefaultScreenFont, font, error)) return Fail(error);
        // Only a picture needs at least one row; the other kinds of output go on with an empty
        // record.
        if (art.rows == 0) return Fail(args[0] + ": record " + args[1] + " has no rows to draw");
        if (!EncodePng(ArticlePicture(art.cells, art.rows, font), bytes, error))
            return Fail(out + ": " + error);
    } else if (txt) {
        const std::string text = ArticleText(art.cells, art.rows);
        bytes.assign(text.begin(), text.end());
    } else {
        // Here only .ans and .bin are left. Only the ANSI writer is given the list of warnings.
        bytes = ans ? WriteAnsiArt(art, &warnings) : WriteBinaryText(art);
    }
    for (const std::string& warning : warnings)
        Warn(args[0] + ": record " + args[1] + ": " + warning);
    if (!WriteNewFile(out, bytes, {issue.identity}, error)) return Fail(error);
    return 0;
}

int Init(const std::vector<std::string>& args) {
    CommandLine line;
    if (!ReadCommandLine(InitShape, args, line)) return ExitBadUsage;
    const std::string& directory = line.operand;
    const std::string& output = line.output;
    PackMessages messages;
    std::string text;
    int entries = 0;
    // The output path goes in although nothing is written yet: the draft names its sources
    // relative to the folder the manifest will stand in.
    const bool drafted = DraftManifest(directory, output, text, entries, messages);
    for (const std::string& warning : messages.warnings) Warn(warning);
    for (const std::string& error : messages.errors) Fail(error);
    // Warnings and errors are out by now. False means there is no usable draft, for example when
    // the folder holds no source or none could be read, and no file is made.
    if (!drafted) return ExitBadInput;
    std::string error;
    // Unlike the other commands, init writes with WriteExclusiveFile, since a manifest already
    // there may hold edits made by hand.
    if (!WriteExclusiveFile(output, std::vector<uint8_t>(text.begin(), text.end()), error))
        return Fail(error + "; init never replaces a file");
    std::printf("textzine-pack: wrote %s: %d entries to check and order\n",
                PrintableText(output).c_str(), entries);
    return 0;
}

int Preview(const std::vector<std::string>& args) {
    CommandLine line;
    if (!ReadCommandLine(PreviewShape, args, line)) return ExitBadUsage;
    const std::string& file = line.operand;
    const std::string& output = line.output;
    if (!EndsWith(output, ".png")) return Usage("preview: SHEET must end in .png");
    OpenIssue issue;
    std::string error;
    if (!OpenIssueFile(file, issue, error)) return Fail(error);
    const IssueListing listing = ListIssue(issue.head);
    // One slot per record, in the listing's order, so bodies[k] belongs to listing.records[k]. A
    // slot stays empty when its body cannot be found.
    std::vector<std::vector<uint8_t>> bodies(listing.records.size());
    for (size_t k = 0; k < listing.records.size(); ++k) {
        ListedRecord record{};
        std::string bodyError;
        // A record without a findable body costs only its own tile, while a failed read further
        // down ends the whole preview.
        if (!FindBody(listing, static_cast<int>(k), record, bodyError)) {
            Warn(file + ": " + bodyError + "; its tile is blank");
            continue;
        }
        // A tile shows only the first SheetTileRows rows, so no more than those are read; a
        // shorter body is read whole.
        const size_t length = std::min(static_cast<size_t>(record.bodyLength),
                                       static_cast<size_t>(SheetTileRows) * ArtRowBytes);
        if (!ReadAt(issue.fd, file, static_cast<uint64_t>(record.bodyOffset), length, bodies[k],
                    error)) {
            // This return lies inside the loop, before the common close below, so it needs its
            // own.
            close(issue.fd);
            return Fail(error);
        }
    }
    close(issue.fd);
    if (listing.records.empty())
        return Fail(file + ": the index is empty; there is nothing to show");
    ScreenFont font;
    if (!LoadScreenFont(DefaultScreenFont, font, error)) return Fail(error);
    std::vector<uint8_t> bytes;
    if (!EncodePng(ContactSheet(listing, bodies, font), bytes, error))
        return Fail(output + ": " + error);
    if (!WriteNewFile(output, bytes, {issue.identity}, error)) return Fail(error);
    return 0;
}

int Face(const std::vector<std::string>& args) {
    std::string output;
    for (size_t i = 0; i < args.size(); ++i) {
        // Face takes no operand, so it does not use the shared parser: whatever is not -o or
        // --output is a mistake.
        if (args[i] != "-o" && args[i] != "--output")
            return Usage("face: unknown argument " + args[i]);
        if (i + 1 >= args.size()) return Usage(args[i] + " needs a directory");
        output = args[++i];
    }
    // Also catches an -o that was given an empty name.
    if (output.empty()) return Usage("face needs -o DIR");
    ScreenFont font;
    std::string error;
    // The font is loaded before anything is written, so a missing font leaves the directory
    // untouched.
    if (!LoadScreenFont(DefaultScreenFont, font, error)) return Fail(error);
    std::vector<std::string> replaced;
    if (!WriteBuiltInFace(output, font, replaced, error)) return Fail(error);
    std::printf("textzine-pack: %s\n",
                PrintableText("wrote the built-in face into " + output + ": " +
                              std::to_string(FaceImageCount) + " images and face.toml" +
                              (replaced.empty()
                                   ? std::string()
                                   : " (" + std::to_string(replaced.size()) + " files replaced)"))
                    .c_str());
    return 0;
}

int Site(const std::vector<std::string>& args) {
    CommandLine line;
    if (!ReadCommandLine(SiteShape, args, line)) return ExitBadUsage;
    std::vector<std::string> warnings, replaced;
    std::string error;
    const bool written =
        WriteSite(line.operand, line.output, DefaultSiteFontSource(), warnings, replaced, error);
    // Shown before `written` is tested, so that a failed run still tells what it had to warn
    // about.
    for (const std::string& warning : warnings) Warn(warning);
    if (!written) return Fail(error);
    std::string names;
    for (const std::string& name : replaced) names += (names.empty() ? "" : ", ") + name;
    // Site is silent on stdout unless it replaced files; then one line names them, joined by
    // commas.
    if (!names.empty()) {
        std::printf("textzine-pack: %s\n",
                    PrintableText("replaced in " + line.output + ": " + names).c_str());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Comes before any handler runs, and so before the first output file is begun.
    RemoveNewFilesOnSignals();
    std::vector<std::string> args(argv + 1, argv + argc);
    // All arguments are searched before the command is looked at, so "build -o --help" prints the
    // help as well. If both options are given, the first one decides.
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            std::fputs(HelpText().c_str(), stdout);
            return 0;
        }
        if (arg == "--version") {
            // The two literals are joined at compile time, so TEXTZINE_VERSION must be defined as
            // a quoted string.
            std::puts("textzine-pack " TEXTZINE_VERSION);
            return 0;
        }
    }
    if (args.empty()) return Usage("no command");
    // A copy, not a reference: the erase below moves the remaining arguments down, and args[0] is
    // then the command's own first argument.
    const std::string command = args[0];
    args.erase(args.begin());
    if (command == "build") return Build(args);
    if (command == "list") return List(args);
    if (command == "extract") return Extract(args);
    if (command == "preview") return Preview(args);
    if (command == "init") return Init(args);
    if (command == "site") return Site(args);
    if (command == "face") return Face(args);
    return Usage("unknown command " + command);
}
