// textzine-pack: the command line of the issue builder.
#include "tools/pack/Pack.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int ExitBadInput = 1;
constexpr int ExitBadUsage = 2;

const char* const HelpText =
    "usage: textzine-pack build MANIFEST -o ARTICLES.DAT\n"
    "       textzine-pack list FILE\n"
    "       textzine-pack extract FILE N OUT.bin|OUT.ans\n"
    "       textzine-pack --help\n"
    "\n"
    "build    makes the article file from a TOML manifest: one [[article]] table per record,\n"
    "         in index order, with title, byline, category (\"text\", \"picture\" or 0-255),\n"
    "         source (.ans ANSI art, .bin BinaryText, .txt plain text; relative to the\n"
    "         manifest) and, for .txt, attribute (default 7). Nothing is written when an\n"
    "         entry breaks a rule of the format; warnings name what the reader's screens\n"
    "         cannot show well.\n"
    "list     prints the index (number, title, byline, category, offset, length, rows) and\n"
    "         what in the file lies outside the format.\n"
    "extract  writes the body of record N (numbered from 0) as BinaryText or as ANSI art\n"
    "         with a SAUCE record, by the extension of OUT.\n"
    "\n"
    "Exit status: 0 done; 1 bad input (a manifest or source that breaks a rule, a file\n"
    "that cannot be read or written, a listed file with something outside the format);\n"
    "2 bad usage.\n";

int Usage(const std::string& message) {
    std::fprintf(stderr, "textzine-pack: %s\n%s", message.c_str(), HelpText);
    return ExitBadUsage;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "textzine-pack: error: %s\n", message.c_str());
    return ExitBadInput;
}

void Warn(const std::string& message) {
    std::fprintf(stderr, "textzine-pack: warning: %s\n", message.c_str());
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Writes beside the target, then renames: a failed run leaves no half-written file.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "cannot write " + path + ": " + std::strerror(errno);
            return false;
        }
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            error = "cannot write " + path;
            std::filesystem::remove(temporary);
            return false;
        }
    }
    std::error_code code;
    std::filesystem::rename(temporary, path, code);
    if (code) {
        error = "cannot write " + path + ": " + code.message();
        std::filesystem::remove(temporary, code);
        return false;
    }
    return true;
}

bool EndsWith(const std::string& text, const std::string& end) {
    if (text.size() < end.size()) return false;
    for (size_t i = 0; i < end.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[text.size() - end.size() + i])) != end[i])
            return false;
    }
    return true;
}

int Build(const std::vector<std::string>& args) {
    std::string manifest, output;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o" || args[i] == "--output") {
            if (i + 1 >= args.size()) return Usage(args[i] + " needs a file name");
            output = args[++i];
        } else if (!args[i].empty() && args[i][0] == '-') {
            return Usage("build: unknown option " + args[i]);
        } else if (manifest.empty()) {
            manifest = args[i];
        } else {
            return Usage("build: one manifest only");
        }
    }
    if (manifest.empty() || output.empty()) return Usage("build needs MANIFEST and -o OUT");
    PackMessages messages;
    const std::vector<uint8_t> file = BuildIssue(manifest, messages);
    for (const std::string& warning : messages.warnings) Warn(warning);
    if (!messages.errors.empty()) {
        for (const std::string& error : messages.errors) {
            std::fprintf(stderr, "textzine-pack: error: %s\n", error.c_str());
        }
        std::fprintf(stderr, "textzine-pack: %s not written\n", output.c_str());
        return ExitBadInput;
    }
    std::string error;
    if (!WriteFile(output, file, error)) return Fail(error);
    return 0;
}

int List(const std::vector<std::string>& args) {
    if (args.size() != 1) return Usage("list needs one FILE");
    std::vector<uint8_t> file;
    if (!ReadFile(args[0], file))
        return Fail("cannot read " + args[0] + ": " + std::strerror(errno));
    const IssueListing listing = ListIssue(file);
    std::fputs(FormatListing(listing).c_str(), stdout);
    return listing.findings.empty() ? 0 : ExitBadInput;
}

int Extract(const std::vector<std::string>& args) {
    if (args.size() != 3) return Usage("extract needs FILE N OUT");
    const std::string& out = args[2];
    const bool ans = EndsWith(out, ".ans");
    if (!ans && !EndsWith(out, ".bin")) return Usage("extract: OUT must end in .bin or .ans");
    int number = -1;
    try {
        size_t used = 0;
        number = std::stoi(args[1], &used);
        if (used != args[1].size()) number = -1;
    } catch (const std::exception&) {
        number = -1;
    }
    if (number < 0) return Usage("extract: N must be a record number from 0");
    std::vector<uint8_t> file;
    if (!ReadFile(args[0], file))
        return Fail("cannot read " + args[0] + ": " + std::strerror(errno));
    AnsiArt art;
    std::string error;
    if (!ExtractArticle(file, number, art, error)) return Fail(args[0] + ": " + error);
    std::vector<std::string> warnings = art.warnings;
    const std::vector<uint8_t> bytes = ans ? WriteAnsiArt(art, &warnings) : WriteBinaryText(art);
    for (const std::string& warning : warnings)
        Warn(args[0] + ": record " + args[1] + ": " + warning);
    if (!WriteFile(out, bytes, error)) return Fail(error);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            std::fputs(HelpText, stdout);
            return 0;
        }
    }
    if (args.empty()) return Usage("no command");
    const std::string command = args[0];
    args.erase(args.begin());
    if (command == "build") return Build(args);
    if (command == "list") return List(args);
    if (command == "extract") return Extract(args);
    return Usage("unknown command " + command);
}
