/*
 * Builds an issue file, an index of fixed-size records followed by their bodies, from a TOML
 * manifest, and reads such a file back. A build runs from ReadManifest and ParseManifest to
 * LoadSource, which turns a source into rows of cells, then to CheckArticle for the rules and
 * LayOutIssue for the bytes. PackMessages is shared along the way: a step that fails adds an error
 * and the build yields an empty file, while warnings let it go on. Reading back, HeadOf or
 * ReadIssueHead counts the tagged records, ListIssue decodes them and notes what breaks the
 * format, and FindBody must accept a record before ExtractArticle cuts out its body.
 */
#include "tools/pack/Pack.h"

#include "articles/ArticleFormat.h"
#include "articles/IssueLayout.h"
#include "hosts/common/Cp437.h"
#include "tools/pack/PackFace.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/openat2.h>
#include <map>
#include <sstream>
#include <sys/syscall.h>
#include <toml++/toml.h>
#include <unistd.h>

namespace {

// Titles are held in code page 437, while QuotedField decodes its argument as UTF-8, so the text
// is converted before it is quoted.
std::string Quoted(const std::string& cp437) {
    return QuotedField(Cp437ToUtf8(cp437));
}

// Letter case is ignored on the side of `text` alone, so `end` must be given in lower case:
// "LOGO.ANS" ends with ".ans", but nothing ends with ".ANS".
bool EndsWith(const std::string& text, const std::string& end) {
    if (text.size() < end.size()) return false;
    for (size_t i = 0; i < end.size(); ++i) {
        const char a = text[text.size() - end.size() + i];
        if (std::tolower(static_cast<unsigned char>(a)) != end[i]) return false;
    }
    return true;
}

// Stores the low byte first, whatever the byte order of the machine: 300 (12Ch) becomes 2C 01 00
// 00. The shifts are done on the unsigned value, so a negative number keeps its bit pattern. `out`
// must already reach to at + 4.
void PutInt32(std::vector<uint8_t>& out, size_t at, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<size_t>(i)] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}

// The inverse of PutInt32. The bytes are widened to unsigned before they are shifted, because
// shifting a byte of 80h or more by 24 as a signed int would overflow. `p` must have four bytes
// behind it.
int32_t GetInt32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) |
                                (static_cast<uint32_t>(p[3]) << 24));
}

// Writes a length byte and then the characters, with no terminator. Nothing is checked here: the
// text must fit its field, which CheckArticle ensures before LayOutIssue runs, and what lies
// behind the text keeps the zeros the buffer was made with.
void PutShortString(std::vector<uint8_t>& out, size_t at, const std::string& text) {
    out[at] = static_cast<uint8_t>(text.size());
    std::memcpy(out.data() + at + 1, text.data(), text.size());
}

// Rows `first` to `last` (from 1) of `rows` 160-byte rows, as `rows = ...` asks.
std::string RowsKey(int first, int last) {
    // The short form stands for a run from the first row: 1 and 25 give "rows = 25", 26 and 50
    // give "rows = [26, 50]". Both are forms that ParseManifest accepts, so a message can be
    // copied into an entry.
    return first == 1 ? "rows = " + std::to_string(last)
                      : "rows = [" + std::to_string(first) + ", " + std::to_string(last) + "]";
}

// The two categories that have a list of their own are shown with a word beside the number;
// another value, such as 7, is shown as the bare number.
std::string CategoryName(int category) {
    if (category == CategoryText) return "1 text";
    if (category == CategoryPicture) return "3 picture";
    return std::to_string(category);
}

} // namespace

// Converts character by character and stops at the first one code page 437 lacks, naming it in
// `bad` as "U+20AC" for a euro sign. After a failure `cp437` still holds what was converted before
// that character, so callers must go by the return value.
bool Utf8ToCp437(const std::string& text, std::string& cp437, std::string& bad) {
    cp437.clear();
    for (size_t i = 0; i < text.size();) {
        uint32_t code = 0xFFFD; // what no UTF-8 is: no character of code page 437
        // Taking at least one byte keeps the loop moving when the decoder reports a length of
        // zero; without it such input would hold the loop at the same place.
        const size_t length = std::max<size_t>(
            DecodeUtf8(reinterpret_cast<const uint8_t*>(text.data()), text.size(), i, code), 1);
        const int mapped = UnicodeToCp437(code);
        if (mapped < 0) {
            char name[16];
            std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
            bad = name;
            return false;
        }
        cp437 += static_cast<char>(mapped);
        i += length;
    }
    return true;
}

// Text for messages. It has to be kept in step with the endings that KindOfSource tests.
const char* const SourceEndings = ".ans, .bin, .xb, .txt, .asc, .nfo or .diz";

// Goes by the ending of the name, in upper or lower case, and does not look at the content.
// ParseManifest relies on None to refuse a source, and on the other kinds to decide which keys an
// entry may carry.
SourceKind KindOfSource(const std::string& name) {
    if (EndsWith(name, ".ans")) return SourceKind::Ansi;
    if (EndsWith(name, ".bin")) return SourceKind::BinaryText;
    if (EndsWith(name, ".xb")) return SourceKind::XBin;
    for (const char* text : {".txt", ".asc", ".nfo", ".diz"}) {
        if (EndsWith(name, text)) return SourceKind::Text;
    }
    return SourceKind::None;
}

// Returns an open descriptor that the caller must close, or -1. When `outside` is set the name was
// refused for where it leads and errno says nothing about it; otherwise errno holds the reason,
// which LoadSource puts into its message.
int OpenSourceInside(const std::string& directory, const std::string& source, bool& outside) {
    namespace fs = std::filesystem;
    outside = false;
    const std::string folderName = directory.empty() ? std::string(".") : directory;
    // O_NONBLOCK keeps the open from waiting for a writer when the name turns out to be a FIFO,
    // and O_NOCTTY keeps a terminal from becoming the controlling one. Whether the thing opened is
    // a regular file is settled later, by TakeRegularFile on the same descriptor.
    constexpr int Flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (!fs::path(source).is_absolute()) {
        // The system resolves the name from the folder and refuses to leave it, by ".." or by
        // a link: no path longer than the name itself is ever needed.
        const int folder = open(folderName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) return -1;
        // The structure has to start as zeros: openat2 refuses a call whose unused fields, such as
        // the mode without O_CREAT, are not zero.
        open_how how{};
        how.flags = Flags;
        how.resolve = RESOLVE_BENEATH;
        const int fd =
            static_cast<int>(syscall(SYS_openat2, folder, source.c_str(), &how, sizeof how));
        // close() may overwrite errno, so the result of openat2 is set aside and put back for the
        // caller.
        const int why = errno;
        close(folder);
        errno = why;
        // EXDEV says the name would leave the folder, ENOSYS that the kernel lacks the call, and
        // EPERM can come from a sandbox that blocks it. These three go on to the comparison of
        // paths below, which can still accept a link to an absolute name inside the folder. Other
        // failures, such as a missing file, are final and are returned with their errno.
        if (fd >= 0 || (why != EXDEV && why != ENOSYS && why != EPERM)) return fd;
    }
    // An absolute name, a link to an absolute name, or a system without that open: the paths
    // with every link followed are compared.
    std::error_code code;
    // Joining with an absolute `source` drops the folder in front, so this one line serves both
    // kinds of name. canonical() fails when the file does not exist, and the error code then
    // becomes errno.
    const fs::path resolved = fs::canonical(fs::path(folderName) / source, code);
    const fs::path folder = code ? fs::path() : fs::canonical(folderName, code);
    if (code) {
        errno = code.value();
        return -1;
    }
    // The paths are compared by whole components, not as strings. With the folder /a/issue, the
    // file /a/issue/art/x.ans gives "art/x.ans" and is inside, while /a/issue2/x.ans gives
    // "../issue2/x.ans" and is outside, though its text begins the same way.
    const fs::path relative = resolved.lexically_relative(folder);
    if (relative.empty() || *relative.begin() == ".." || relative.is_absolute()) {
        outside = true;
        return -1;
    }
    return open(resolved.c_str(), Flags);
}

// True means that the source lies inside and could be opened just now. False covers both a source
// that lies outside and one that is missing or unreadable, so it cannot be used to tell the two
// apart.
bool SourceInside(const std::string& directory, const std::string& source) {
    bool outside = false;
    const int fd = OpenSourceInside(directory, source, outside);
    if (fd >= 0) close(fd);
    return fd >= 0;
}

std::string Cp437ToUtf8(const std::string& text) {
    std::string out;
    for (const char c : text) out += Cp437ToUtf8(static_cast<uint8_t>(c));
    return out;
}

// `limit` counts characters, not bytes, so a sequence of several bytes is not cut in the middle.
// The dots are added just when input is left over: with a limit of 3, "abc" stays as it is and
// "abcd" becomes "abc...".
std::string FieldText(const std::string& utf8, size_t limit) {
    std::string out;
    size_t characters = 0, i = 0;
    for (; i < utf8.size() && characters < limit; ++characters) {
        uint32_t code = 0;
        const size_t length = std::max<size_t>(
            DecodeUtf8(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size(), i, code), 1);
        out += PrintableText(utf8.substr(i, length));
        i += length;
    }
    if (i < utf8.size()) out += "...";
    return out;
}

std::string QuotedField(const std::string& utf8) {
    return "\"" + FieldText(utf8) + "\"";
}

// Returns true when this call added no error. Faults within an entry are recorded and reading goes
// on, so one run can name several; text that does not parse, or has no usable article array, ends
// it at once. After false `articles` may hold half-filled entries and must not be built from.
bool ParseManifest(const std::string& text, const std::string& name, const std::string& directory,
                   std::vector<ManifestArticle>& articles, PackMessages& messages,
                   ManifestFace* face) {
    articles.clear();
    ManifestFace unused;
    if (!face) face = &unused;
    *face = ManifestFace{};
    // `messages` may already hold errors from earlier work, so success is judged by whether the
    // number grew, not by whether the list is empty.
    const size_t errorsBefore = messages.errors.size();
    toml::table root;
    try {
        root = toml::parse(text, name);
    } catch (const toml::parse_error& e) {
        messages.errors.push_back(name + ":" + std::to_string(e.source().begin.line) + ": " +
                                  FieldText(std::string(e.description()), 200));
        return false;
    }
    for (const auto& [key, node] : root) {
        if (key.str() == "face" && node.is_table()) {
            ParseFaceTable(*node.as_table(), name, directory, *face, messages);
        } else if (key.str() == "face") {
            messages.errors.push_back(name + ":" + std::to_string(node.source().begin.line) +
                                      ": \"face\" must be a table, written [face]");
        } else if (key.str() != "article") {
            messages.errors.push_back(name + ":" + std::to_string(node.source().begin.line) +
                                      ": unknown key " + QuotedField(std::string(key.str())) +
                                      "; the manifest holds [[article]] tables and a [face] table");
        }
    }
    const toml::node* list = root.get("article");
    if (!list) {
        messages.errors.push_back(name + ": no [[article]] tables");
        return false;
    }
    const toml::array* array = list->as_array();
    if (!array || !array->is_array_of_tables()) {
        messages.errors.push_back(name + ":" + std::to_string(list->source().begin.line) +
                                  ": \"article\" must be an array of tables, written [[article]]");
        return false;
    }
    int number = 0;
    for (const toml::node& node : *array) {
        ++number;
        // as_table() cannot give null here, since the array was found to be made of tables before
        // the loop.
        const toml::table& table = *node.as_table();
        ManifestArticle entry;
        entry.directory = directory;
        const std::string line = std::to_string(table.source().begin.line);
        // Named as everywhere else: the record it makes, counted from 0, its title and the
        // file of its body.
        std::string rawTitle, rawSource;
        // The label is made before any checking, from the raw strings, so that messages about a
        // faulty title or source can still name the entry. With a title "Intro" and the source
        // "intro.ans", the first entry is called: record 0 "Intro" (intro.ans).
        if (auto title = table["title"].value<std::string>()) rawTitle = *title;
        if (auto source = table["source"].value<std::string>()) rawSource = *source;
        entry.label = "record " + std::to_string(number - 1) +
                      (rawTitle.empty() ? std::string() : " " + QuotedField(rawTitle)) +
                      (rawSource.empty() ? std::string() : " (" + FieldText(rawSource) + ")");
        entry.where = name + ":" + line + ": " + entry.label;
        auto fail = [&](const std::string& message) {
            messages.errors.push_back(entry.where + ": " + message);
        };
        // Unknown keys are errors, so a misspelt optional key is reported instead of quietly
        // having no effect. A key added to the format has to be added to this test and to the
        // message.
        for (const auto& [key, value] : table) {
            const std::string k(key.str());
            if (k != "title" && k != "byline" && k != "category" && k != "source" &&
                k != "attribute" && k != "keep_screens" && k != "encoding" && k != "rows") {
                fail("unknown key " + QuotedField(k) +
                     " (known: title, byline, category, source, attribute, keep_screens, "
                     "encoding, rows)");
            }
        }
        // Title and byline: strings that fit a record once in code page 437.
        auto text = [&](const char* key, bool required, std::string& into) {
            const toml::node* value = table.get(key);
            if (!value) {
                if (required) fail(std::string("no ") + key);
                return;
            }
            if (!value->is_string()) {
                fail(std::string(key) + " must be a string");
                return;
            }
            std::string bad;
            if (!Utf8ToCp437(**value->as_string(), into, bad)) {
                fail(std::string(key) + " holds " + bad + ", which code page 437 does not have");
                return;
            }
            // The length is measured after conversion, when a character is one byte: an "é" takes
            // two bytes in the manifest but one place in the record.
            if (into.size() > static_cast<size_t>(TitleCapacity)) {
                fail(std::string(key) + " is " + std::to_string(into.size()) +
                     " characters long; a record holds at most " + std::to_string(TitleCapacity));
            }
        };
        text("title", true, entry.title);
        text("byline", false, entry.byline);
        // Needs the converted title, so it must come after text("title", ...). The prefix is kept
        // for the records that LoadFaceRecords makes; an article using it could be taken for one
        // of them, for instance when BuildSummary counts.
        if (IsFaceTitle(entry.title)) {
            fail(std::string("titles beginning with ") + FaceTitlePrefix +
                 " are the face's own; the [face] table gives the face");
        }
        // A title that is missing is an error, but one given as an empty string is let through
        // with a warning. A second empty title still fails, because CheckArticle finds both under
        // the same look-up key.
        if (table.get("title") && table.get("title")->is_string() && entry.title.empty()) {
            messages.warnings.push_back(entry.where +
                                        ": the title is empty: its list entry is blank");
        }
        if (const toml::node* category = table.get("category")) {
            if (auto word = category->value<std::string>()) {
                if (*word == "text") {
                    entry.category = CategoryText;
                } else if (*word == "picture") {
                    entry.category = CategoryPicture;
                } else {
                    fail("category " + QuotedField(*word) +
                         " is none of \"text\", \"picture\" or a number 0 to 255");
                }
            } else if (auto value = category->value<int64_t>(); value && category->is_integer()) {
                // The range is tested on the 64-bit value before it is narrowed, since LoadSource
                // stores the category in one byte, where 256 would turn into 0. is_integer() is
                // asked as well because value<int64_t>() also converts other types, so 3.0 would
                // otherwise pass for 3.
                if (*value < 0 || *value > 255) {
                    fail("category " + std::to_string(*value) + " is outside 0 to 255");
                } else {
                    entry.category = static_cast<int>(*value);
                }
            } else {
                fail("category must be \"text\", \"picture\" or a number 0 to 255");
            }
        } else {
            fail("no category");
        }
        // entry.source has to be set before the keys below are looked at: attribute, keep_screens
        // and encoding are judged by the kind of source its ending gives.
        if (auto source = table["source"].value<std::string>();
            source && table["source"].is_string()) {
            entry.source = *source;
            const std::filesystem::path path(*source);
            // A relative source is taken from the manifest's folder, not from the current one:
            // "art/x.ans" in the manifest issue/m.toml gives "issue/art/x.ans". OpenSourceInside
            // works from the folder and the name separately; the joined path is what LoadSource
            // opens under anySource.
            entry.sourcePath = path.is_absolute()
                                   ? path.string()
                                   : (std::filesystem::path(directory) / path).string();
            if (KindOfSource(*source) == SourceKind::None) {
                fail("source " + QuotedField(*source) +
                     " is none of .ans (ANSI art), .bin (BinaryText), .xb (XBin) or .txt, .asc, "
                     ".nfo, .diz (plain text)");
            }
        } else {
            fail(table.get("source") ? "source must be a string" : "no source");
        }
        if (const toml::node* attribute = table.get("attribute")) {
            auto value = attribute->value<int64_t>();
            if (!attribute->is_integer() || !value || *value < 0 || *value > 255) {
                fail("attribute must be a number 0 to 255");
            } else if (KindOfSource(entry.source) != SourceKind::Text) {
                fail("attribute is for plain text sources only (.txt, .asc, .nfo, .diz); ANSI "
                     "art, BinaryText and XBin carry their own colours");
            } else {
                entry.attribute = static_cast<int>(*value);
            }
        }
        if (const toml::node* keep = table.get("keep_screens")) {
            if (!keep->is_boolean()) {
                fail("keep_screens must be true or false");
            } else if (KindOfSource(entry.source) != SourceKind::Ansi) {
                fail("keep_screens is for .ans sources only");
            } else {
                entry.keepScreens = **keep->as_boolean();
            }
        }
        if (const toml::node* encoding = table.get("encoding")) {
            const auto word = encoding->value<std::string>();
            const SourceKind kind = KindOfSource(entry.source);
            // The two words are compared exactly, so "UTF-8" or "CP437" in capitals is refused. An
            // entry without the key keeps the default of its field.
            if (!encoding->is_string() || !word || (*word != "cp437" && *word != "utf-8")) {
                fail("encoding must be \"cp437\" or \"utf-8\"");
            } else if (kind == SourceKind::BinaryText || kind == SourceKind::XBin) {
                fail("encoding is for ANSI art and plain text; BinaryText and XBin cells are code "
                     "page 437");
            } else {
                entry.encoding = *word == "cp437" ? TextEncoding::Cp437 : TextEncoding::Utf8;
            }
        }
        if (const toml::node* rows = table.get("rows")) {
            // N keeps the first N rows; [FIRST, LAST] rows FIRST to LAST, from 1.
            const char* const form = "rows must be a number of rows from 1, or [FIRST, LAST] "
                                     "with 1 <= FIRST <= LAST";
            if (rows->is_integer()) {
                const int64_t last = **rows->as_integer();
                // The limit is checked while the number is still 64 bits wide, so the cast to int
                // below cannot cut it. A number beyond the rows of the actual source is not known
                // to be one yet; LoadSource deals with that.
                if (last < 1 || last > MaxArtRows) {
                    fail(form);
                } else {
                    entry.firstRow = 1;
                    entry.lastRow = static_cast<int>(last);
                }
            } else if (const toml::array* range = rows->as_array(); range && range->size() == 2 &&
                                                                    (*range)[0].is_integer() &&
                                                                    (*range)[1].is_integer()) {
                // Both ends are included and counted from 1: [26, 50] keeps 25 rows and [5, 5]
                // keeps one. The test makes first <= last hold, which the cutting in LoadSource
                // depends on.
                const int64_t first = **(*range)[0].as_integer();
                const int64_t last = **(*range)[1].as_integer();
                if (first < 1 || last < first || last > MaxArtRows) {
                    fail(form);
                } else {
                    entry.firstRow = static_cast<int>(first);
                    entry.lastRow = static_cast<int>(last);
                }
            } else {
                fail(form);
            }
        }
        // The entry is added even when some of its keys failed, and the return value tells the
        // caller about that.
        articles.push_back(entry);
    }
    return messages.errors.size() == errorsBefore;
}

// Reads the manifest whole, up to MaxManifestBytes, and hands its path on as the name shown in
// messages. The identity of the file is added to `inputs` once it has been read, even if parsing
// then fails.
bool ReadManifest(const std::string& path, std::vector<ManifestArticle>& articles,
                  PackMessages& messages, std::vector<FileIdentity>* inputs, ManifestFace* face) {
    std::vector<uint8_t> bytes;
    std::string error;
    FileIdentity identity;
    if (!ReadRegularFile(path, MaxManifestBytes, bytes, error, &identity)) {
        messages.errors.push_back(error);
        return false;
    }
    if (inputs) inputs->push_back(identity);
    const std::filesystem::path directory = std::filesystem::path(path).parent_path();
    // A manifest named without a folder has an empty parent path; "." stands in for it so that
    // sources are looked for in the current folder.
    return ParseManifest(std::string(bytes.begin(), bytes.end()), path,
                         directory.empty() ? std::string(".") : directory.string(), articles,
                         messages, face);
}

// Reads the source of one entry into `article`. On false an error has been added and the body is
// left empty.
bool LoadSource(const ManifestArticle& entry, IssueArticle& article, PackMessages& messages,
                const BuildOptions& options, std::vector<FileIdentity>* inputs) {
    // The fields from the manifest are filled in before anything can fail, so that BuildIssue can
    // still run CheckArticle on the article and find, say, a repeated title.
    article = IssueArticle{};
    article.where = entry.where;
    article.label = entry.label;
    article.title = entry.title;
    article.byline = entry.byline;
    article.category = static_cast<uint8_t>(entry.category);
    std::vector<uint8_t> bytes;
    std::string error;
    const std::string shown = QuotedField(entry.source);
    int fd = -1;
    if (options.anySource) {
        fd = open(entry.sourcePath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } else {
        // The file that is read is the one checked.
        bool outside = false;
        fd = OpenSourceInside(entry.directory, entry.source, outside);
        if (outside) {
            messages.errors.push_back(
                entry.where + ": source " + shown +
                " lies outside the manifest's folder once links are followed; build "
                "--any-source takes sources from anywhere");
            return false;
        }
    }
    if (fd < 0) {
        messages.errors.push_back(entry.where + ": cannot read " + shown + ": " +
                                  std::strerror(errno));
        return false;
    }
    FileIdentity identity;
    uint64_t size = 0;
    // The size comes from TakeRegularFile and is used by ReadAt, so the order of the two matters.
    // Both work on the descriptor opened above, not on the name, which could lead to another file
    // by now. The close() below serves success and failure alike.
    const bool taken =
        TakeRegularFile(fd, entry.sourcePath, MaxSourceBytes, size, identity, error, shown) &&
        ReadAt(fd, entry.sourcePath, 0, static_cast<size_t>(size), bytes, error, shown);
    close(fd);
    if (!taken) {
        messages.errors.push_back(entry.where + ": " + error);
        return false;
    }
    if (inputs) inputs->push_back(identity);
    AnsiArt art;
    bool read = false;
    const SourceKind kind = KindOfSource(entry.source);
    const bool ansi = kind == SourceKind::Ansi;
    // Cells as they are, not characters to be drawn: nothing to judge as text.
    const bool binary = kind == SourceKind::BinaryText || kind == SourceKind::XBin;
    // keepScreens and encoding reach the reader here. The last branch takes plain text and would
    // also take a name with no known ending, which ParseManifest has refused beforehand.
    if (ansi) {
        AnsiOptions ansiOptions;
        ansiOptions.everyScreen = entry.keepScreens;
        ansiOptions.encoding = entry.encoding;
        read = ReadAnsiArt(bytes, art, error, ansiOptions);
    } else if (kind == SourceKind::BinaryText) {
        read = ReadBinaryText(bytes, art, error);
    } else if (kind == SourceKind::XBin) {
        read = ReadXBin(bytes, art, error);
    } else {
        read =
            ReadPlainText(bytes, static_cast<uint8_t>(entry.attribute), art, error, entry.encoding);
    }
    const std::string name = entry.where + ": ";
    if (!read) {
        messages.errors.push_back(name + error);
        return false;
    }
    for (const std::string& warning : art.warnings) messages.warnings.push_back(name + warning);
    article.source = FieldText(entry.source);
    // Kept for CheckArticle, which uses the two counts to explain a body that is too long because
    // of the height in its SAUCE record. Cell formats do not take their height from that field
    // here, so it is left at 0 for them.
    article.sauceRows = art.sauce.present && !binary ? art.sauce.tInfo2 : 0;
    article.drawnRows = binary ? art.rows : art.drawnRows;
    // lastRow above 0 means that the entry has a `rows` key; ParseManifest accepts no smaller
    // number there.
    if (entry.lastRow > 0) {
        // The rows the entry keeps of a source too long for one body.
        const std::string asked = RowsKey(entry.firstRow, entry.lastRow);
        // A run that starts past the end would keep nothing and is an error, whereas one that
        // merely ends past it is cut short with a warning. For a source of 40 rows, [41, 50] fails
        // and [31, 50] keeps rows 31 to 40.
        if (entry.firstRow > art.rows) {
            messages.errors.push_back(name + asked + " starts past the " +
                                      std::to_string(art.rows) + " rows the source has");
            return false;
        }
        if (entry.lastRow > art.rows) {
            messages.warnings.push_back(name + asked + " reaches past the " +
                                        std::to_string(art.rows) + " rows the source has: rows " +
                                        std::to_string(entry.firstRow) + " to " +
                                        std::to_string(art.rows) + " are kept");
        }
        const int last = std::min(entry.lastRow, art.rows);
        // The tail goes first, while row numbers still match their place in the buffer. For rows =
        // [26, 50] of 100 rows, the bytes from 50 x 160 = 8000 on are dropped, then the first 25 x
        // 160 = 4000, which leaves 4000 bytes or 25 rows.
        art.cells.erase(art.cells.begin() + static_cast<std::ptrdiff_t>(last) * ArtRowBytes,
                        art.cells.end());
        art.cells.erase(art.cells.begin(),
                        art.cells.begin() +
                            static_cast<std::ptrdiff_t>(entry.firstRow - 1) * ArtRowBytes);
        art.rows = last - entry.firstRow + 1;
        // The flag described the whole source. It is worked out again from the attribute bytes,
        // the odd ones, because the blinking cells may have been among the rows just dropped.
        art.usesBlinkBit = false;
        for (size_t i = 1; i < art.cells.size(); i += 2)
            art.usesBlinkBit |= (art.cells[i] & 0x80) != 0;
        // The counts from the source no longer fit the shortened body. Setting drawnRows to -1
        // keeps CheckArticle from blaming the SAUCE height for its length.
        article.sauceRows = 0;
        article.drawnRows = -1;
    }
    if (art.screenClears > 0 && !entry.keepScreens) {
        messages.warnings.push_back(
            name + "clears the screen " + std::to_string(art.screenClears) +
            " time(s) over what it drew (ESC[2J), and " + std::to_string(art.clearedRows) +
            " row(s) drawn before the last clear are lost: the body holds what the last clear "
            "left; keep_screens = true keeps every screen, one below the other");
    }
    // ReadSauce is called again for `content` alone, so that the bytes of the SAUCE record, some
    // of them zeros and small numbers, do not count as control characters of the art.
    size_t content = 0;
    SauceRecord sauce;
    ReadSauce(bytes, sauce, content);
    if (art.rows == 0) {
        messages.warnings.push_back(name + "is empty: the article shows no rows");
    } else if (!binary) {
        // Text and ANSI art are mostly printable; binary data drawn as glyphs is mostly not.
        size_t controls = 0;
        for (size_t i = 0; i < content; ++i) {
            const uint8_t b = bytes[i];
            // Tab, line feed, carriage return, 1Ah and 1Bh have a use in text or ANSI art and are
            // left out of the count. Bytes from 80h up are not counted either, as they are
            // ordinary in both encodings.
            controls += b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != 0x1A && b != 0x1B;
        }
        // More than a quarter must be control characters: of 100 bytes, 25 pass and 26 bring the
        // warning. Below 16 bytes a few odd ones would weigh too much, so nothing is said.
        if (content >= 16 && controls * 4 > content) {
            messages.warnings.push_back(
                name + "does not look like " + (ansi ? "ANSI art" : "text") + ": " +
                std::to_string(controls) + " of its " + std::to_string(content) +
                " bytes are control characters, shown as glyphs");
        }
    }
    if (art.usesBlinkBit) {
        messages.warnings.push_back(
            entry.where + ": " +
            (art.sauce.iceColours
                 ? "drawn with iCE colours, but the reader shows attribute bit 7 as blinking, "
                   "not as a bright background"
                 : "uses attribute bit 7, which the reader shows blinking"));
    }
    // The cells are moved, not copied, so `art` has no picture after this line; a check that needs
    // the cells must stand above it.
    article.body = std::move(art.cells);
    return true;
}

namespace {

// The rules of the format for article `k`, against those before it (`firstWithKey` holds their
// look-up keys), so that the errors of a build come in the order of the manifest.
// `total` is the number of articles in all.
void CheckArticle(const std::vector<IssueArticle>& articles, size_t k, size_t total,
                  std::map<std::string, size_t>& firstWithKey, PackMessages& messages) {
    // Tested with == so that a manifest that is far too long gets one error, at the first article
    // past the limit, and not one for each that follows.
    if (k == static_cast<size_t>(MaxRecords)) {
        messages.errors.push_back(articles[k].where + ": the index holds at most " +
                                  std::to_string(MaxRecords) + " records; the manifest lists " +
                                  std::to_string(total));
    }
    // Articles 0 to k must already be in `articles`, since a repeated title looks up the `where`
    // of the earlier one by its index.
    const IssueArticle& a = articles[k];
    if (a.title.size() > static_cast<size_t>(TitleCapacity) ||
        a.byline.size() > static_cast<size_t>(TitleCapacity)) {
        messages.errors.push_back(a.where + ": title and byline hold at most " +
                                  std::to_string(TitleCapacity) + " characters");
    }
    // emplace leaves an existing entry alone, so the map keeps pointing to the first article with
    // a key and later repeats are reported against that one. "Intro" and "INTRO" collide here.
    const auto [at, inserted] = firstWithKey.emplace(LookupKey(a.title), k);
    if (!inserted) {
        messages.errors.push_back(a.where + ": the title equals that of " +
                                  articles[at->second].where +
                                  " when a-z is taken as A-Z; a look-up would find only the first");
    }
    if (a.body.size() > static_cast<size_t>(MaxBodyLength)) {
        const size_t rows = a.body.size() / RowBytes;
        std::string from;
        // The reason is added when the body is exactly as high as SAUCE says and higher than what
        // was drawn. A file that draws 40 rows but claims 1000 reads "SAUCE says 1000 lines; the
        // art has 40", which points to the record and not to the art.
        if (a.sauceRows > a.drawnRows && a.drawnRows >= 0 &&
            static_cast<size_t>(a.sauceRows) == rows) {
            from = ": SAUCE says " + std::to_string(a.sauceRows) + " lines; the art has " +
                   std::to_string(a.drawnRows);
        }
        messages.errors.push_back(
            a.where + ": the body is " + std::to_string(rows) + " rows, " +
            std::to_string(a.body.size()) + " bytes; a body holds at most " +
            std::to_string(MaxBodyLength) + " bytes (" + std::to_string(MaxBodyLength / RowBytes) +
            " rows)" + from + "; " + RowsKey(1, MaxBodyLength / RowBytes) +
            " in its entry keeps the first " + std::to_string(MaxBodyLength / RowBytes) +
            ", rows = [FIRST, LAST] another run of "
            "them");
    }
    if (a.body.size() % RowBytes != 0) {
        // LayOutIssue copies bodies as they are and readers divide the length by the row size, so
        // a broken row has to be stopped here.
        messages.errors.push_back(a.where + ": the body is not made of whole 160-byte rows");
    }
}

// The file: the index, then the bodies in index order (identical bodies shared).
std::vector<uint8_t> LayOutIssue(const std::vector<IssueArticle>& articles) {
    const size_t indexSize = articles.size() * RecordSize;
    // Bodies in index order; a body equal to one placed already shares its bytes.
    std::vector<uint8_t> bodies;
    // Offsets count from the start of the bodies, because the size of the gap is not known yet.
    // Bodies of 320 and 160 bytes followed by the first one again get 0, 320 and 0, and take 480
    // bytes in all.
    std::vector<size_t> offsets(articles.size(), 0);
    std::map<std::vector<uint8_t>, size_t> placed;
    for (size_t k = 0; k < articles.size(); ++k) {
        const std::vector<uint8_t>& body = articles[k].body;
        if (body.empty()) continue;
        // The key of the map is the whole body, so two are shared when all their bytes match. The
        // value is the place where the body would go, which is right just because bodies.size() is
        // read before the insert.
        const auto [at, inserted] = placed.emplace(body, bodies.size());
        if (inserted) bodies.insert(bodies.end(), body.begin(), body.end());
        offsets[k] = at->second;
    }
    // The index run must end where the records end: what follows is the end of the file or at
    // least 84 bytes that do not begin with the tag. A block of zeros keeps it apart otherwise.
    size_t gap = 0;
    // The length is tested first so that HasRecordTag is not asked about less than a record's
    // worth of bytes. After CheckArticle a body that is not empty has at least one row of 160
    // bytes, so the usual cause of a gap is a first body that begins with the tag itself.
    if (!bodies.empty() &&
        (bodies.size() < static_cast<size_t>(RecordSize) || HasRecordTag(bodies.data()))) {
        gap = RecordSize;
    }
    // Filling with zeros also sets the unused ends of the title and byline fields and the bytes of
    // the record that are not written below, so equal articles give equal files.
    std::vector<uint8_t> file(indexSize + gap, 0);
    file.insert(file.end(), bodies.begin(), bodies.end());
    for (size_t k = 0; k < articles.size(); ++k) {
        const IssueArticle& a = articles[k];
        const size_t at = k * RecordSize;
        std::memcpy(file.data() + at, RecordTag, sizeof RecordTag);
        PutShortString(file, at + offsetof(ArticleRecord, title), a.title);
        PutShortString(file, at + offsetof(ArticleRecord, byline), a.byline);
        file[at + offsetof(ArticleRecord, category)] = a.category;
        // An article without a body points to the end of the index with length 0, which stays
        // inside the file even when there are no bodies at all. Otherwise the offset is measured
        // from the start of the file: with three records of 84 bytes and no gap, the offsets 0 and
        // 320 become 252 and 572.
        const size_t offset = a.body.empty() ? indexSize : indexSize + gap + offsets[k];
        PutInt32(file, at + offsetof(ArticleRecord, bodyOffset), static_cast<int32_t>(offset));
        PutInt32(file, at + offsetof(ArticleRecord, bodyLength),
                 static_cast<int32_t>(a.body.size()));
    }
    return file;
}

} // namespace

// Checks all the articles before laying anything out, so a caller gets the errors of all of them
// at once. An empty result means errors were added, or that there were no articles to pack. The
// warnings about the reader's screens are not part of this; CheckReaderScreens gives them.
std::vector<uint8_t> PackIssue(const std::vector<IssueArticle>& articles, PackMessages& messages) {
    const size_t errorsBefore = messages.errors.size();
    std::map<std::string, size_t> firstWithKey;
    for (size_t k = 0; k < articles.size(); ++k)
        CheckArticle(articles, k, articles.size(), firstWithKey, messages);
    if (messages.errors.size() != errorsBefore) return {};
    return LayOutIssue(articles);
}

namespace {

// The articles of `category` past the first `capacity`, which the list does not hold, each with
// the way the reader still reaches it: by its fixed title, or not at all.
std::string Unlisted(const std::vector<IssueArticle>& articles, uint8_t category, int capacity) {
    std::vector<std::string> byTitle, nowhere;
    int listed = 0;
    for (const IssueArticle& a : articles) {
        // The counter goes up just for articles of the category, because || skips its right side
        // for the others. With a capacity of 12, the twelfth such article still counts as listed
        // and the thirteenth is the first to be named.
        if (a.category != category || listed++ < capacity) continue;
        const std::string& label = a.label.empty() ? a.where : a.label;
        // The fixed titles are compared with a key in capitals, so they have to be stored in
        // capitals themselves.
        const std::string key = LookupKey(a.title);
        (std::find(std::begin(FixedTitles), std::end(FixedTitles), key) != std::end(FixedTitles)
             ? byTitle
             : nowhere)
            .push_back(label);
    }
    // At most eight labels are written out, to keep the warning readable; ten become eight and
    // "and 2 more".
    constexpr size_t Named = 8;
    auto join = [](const std::vector<std::string>& labels) {
        std::string out;
        for (size_t k = 0; k < labels.size() && k < Named; ++k)
            out += (k == 0 ? "" : ", ") + labels[k];
        if (labels.size() > Named) out += " and " + std::to_string(labels.size() - Named) + " more";
        return out;
    };
    std::string out;
    if (!byTitle.empty()) out += "; reached only by its fixed title: " + join(byTitle);
    if (!nowhere.empty()) out += "; reached nowhere: " + join(nowhere);
    return out;
}

} // namespace

// Compares the finished set of articles with what the reader's screens have room for. It adds
// warnings and no errors, so it cannot stop a build.
void CheckReaderScreens(const std::vector<IssueArticle>& articles, PackMessages& messages) {
    int texts = 0, pictures = 0;
    for (const IssueArticle& a : articles) {
        texts += a.category == CategoryText;
        pictures += a.category == CategoryPicture;
    }
    if (texts > MaxListedTexts) {
        messages.warnings.push_back(
            std::to_string(texts) + " text articles: the texts list holds the first " +
            std::to_string(MaxListedTexts) + ", all the screen has room for" +
            Unlisted(articles, CategoryText, MaxListedTexts));
    }
    // The rows on the screen depend on the texts that are listed, not on all there are; those past
    // the limit were dealt with just above.
    const int listedTexts = std::min(texts, MaxListedTexts);
    // The list's items from row 9, a blank row, the exit item; the art draws a short name, a
    // description and an author on each of its 12 rows, its own exit field on row 22 and a
    // signature on row 24.
    const int lastItemRow = TextsListFirstRow + listedTexts - 1;
    // A blank row separates the items from the exit item. With 5 texts the items fill rows 9 to 13
    // and the exit falls on row 15.
    const int exitRow = lastItemRow + 2;
    const int lastArtRow = TextsListFirstRow + TextsListArtRows - 1;
    const std::string row = std::to_string(exitRow);
    if (listedTexts < TextsListArtRows) {
        // Names the art's rows that neither an item nor the exit covers. 5 texts leave 14 and 16
        // to 20; 10 texts put the exit on row 20 and leave 19; 11 put it on row 21, past the art,
        // and leave row 20. With exactly 12 texts no row is left and neither warning is given.
        std::string kept = std::to_string(lastItemRow + 1);
        if (exitRow < lastArtRow)
            kept += " and " + std::to_string(exitRow + 1) + " to " + std::to_string(lastArtRow);
        if (exitRow > lastArtRow) kept = std::to_string(lastArtRow);
        messages.warnings.push_back(
            std::to_string(texts) + " text article(s), where the texts list art has rows for " +
            std::to_string(TextsListArtRows) + ": " +
            (listedTexts > 0 ? "the items fill screen rows " + std::to_string(TextsListFirstRow) +
                                   " to " + std::to_string(lastItemRow) + ", "
                             : std::string()) +
            "the exit item falls on row " + row + ", and the art's row(s) " + kept +
            " still show the short names, descriptions and authors drawn in it, which no item "
            "stands for; the art's own exit field on row " +
            std::to_string(lastArtRow + 2) + " stays as drawn");
    } else if (listedTexts > TextsListArtRows) {
        messages.warnings.push_back(
            std::to_string(texts) + " text articles, where the texts list art has rows for " +
            std::to_string(TextsListArtRows) + ": the items past the " +
            std::to_string(TextsListArtRows) + "th fall on screen rows " +
            std::to_string(lastArtRow + 1) + " to " + std::to_string(lastItemRow) +
            ", below the art's list (over its fill row, exit field and signature as far as they "
            "reach), beside no description, and the exit item on row " +
            row);
    }
    if (pictures > MaxListedPictures) {
        messages.warnings.push_back(
            std::to_string(pictures) + " pictures: the views list holds the first " +
            std::to_string(MaxListedPictures) + ", all the screen has room for" +
            Unlisted(articles, CategoryPicture, MaxListedPictures));
    }
    const std::vector<std::string> wanted(std::begin(FixedTitles), std::end(FixedTitles));
    // One warning for them all, runs of three or more missing in a row written as a range.
    std::vector<bool> missing;
    // An article of any category counts as present here, since the comparison is by title alone.
    // The fixed titles must be in the form LookupKey returns.
    for (const std::string& title : wanted) {
        missing.push_back(
            std::none_of(articles.begin(), articles.end(),
                         [&](const IssueArticle& a) { return LookupKey(a.title) == title; }));
    }
    std::string named;
    int count = 0;
    for (size_t k = 0; k < wanted.size();) {
        if (!missing[k]) {
            ++k;
            continue;
        }
        // A run stays inside its group: the two articles, the ten entries, the five logos.
        const size_t groupEnd = k < FirstTopTenTitle    ? FirstTopTenTitle
                                : k < FirstTopFiveTitle ? FirstTopFiveTitle
                                                        : FixedTitleCount;
        // `end` is the last missing title of the run, included. If titles 1 to 4 are missing, the
        // run from 1 stops at once because group two starts at 2; title 1 is named alone and 2 to
        // 4 follow as a range.
        size_t end = k;
        while (end + 1 < groupEnd && missing[end + 1]) ++end;
        named += named.empty() ? "" : ", ";
        if (end - k >= 2) {
            named += Quoted(wanted[k]) + " to " + Quoted(wanted[end]);
        } else {
            for (size_t i = k; i <= end; ++i) named += (i == k ? "" : ", ") + Quoted(wanted[i]);
        }
        count += static_cast<int>(end - k + 1);
        // Going on from the end of the run, not from k + 1, keeps its titles from being named and
        // counted twice.
        k = end + 1;
    }
    if (count > 0) {
        messages.warnings.push_back(std::to_string(count) + " fixed title(s) missing, " + named +
                                    ": the reader shows its not-found line there");
    }
}

// Changes the 26 plain letters and nothing else, so accented letters of code page 437 stay
// distinct by case and the result does not depend on the locale. Packing, listing and the screen
// checks share this function; a change here changes which titles count as equal in all of them.
std::string LookupKey(const std::string& title) {
    std::string key = title;
    for (char& c : key) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return key;
}

// The ends of the ranges are read from the tables, so the text follows when a table changes.
std::string RankedTitleRanges() {
    return std::string(TopTenTitles[0]) + " to " + TopTenTitles[TopTenPlaces - 1] + " and " +
           TopFiveTitles[0] + " to " + TopFiveTitles[TopFivePlaces - 1];
}

// Returns the file, or nothing when there are errors. The test at the end looks at the whole error
// list, so `messages` should come in without errors from earlier work.
std::vector<uint8_t> BuildIssue(const std::string& manifestPath, PackMessages& messages,
                                const BuildOptions& options, std::vector<FileIdentity>* inputs) {
    std::vector<ManifestArticle> entries;
    ManifestFace face;
    // A faulty manifest ends the build before any source is opened, because its entries may be
    // incomplete.
    if (!ReadManifest(manifestPath, entries, messages, inputs, &face)) return {};
    std::vector<IssueArticle> articles;
    // Each entry's source read and its rules checked in turn, so that the messages come in the
    // order of the manifest; the rules are checked even when a source failed, so that one run
    // names every fault.
    std::map<std::string, size_t> firstWithKey;
    articles.reserve(entries.size());
    for (size_t k = 0; k < entries.size(); ++k) {
        IssueArticle article;
        // The return value is not needed: a failure has left an error in `messages`, and that
        // empties the result below.
        LoadSource(entries[k], article, messages, options, inputs);
        articles.push_back(std::move(article));
        CheckArticle(articles, k, entries.size(), firstWithKey, messages);
    }
    // The face's records follow the articles, so that the articles keep their numbers.
    std::vector<IssueArticle> faceRecords;
    LoadFaceRecords(face, faceRecords, messages, options, inputs);
    for (IssueArticle& record : faceRecords) {
        // The record has to be added before it is checked, as CheckArticle reads it by index.
        // Moving the records out does not change faceRecords.size(), so the total stays right
        // throughout the loop. The same key map is used, so a face record cannot repeat the title
        // of an article.
        articles.push_back(std::move(record));
        CheckArticle(articles, articles.size() - 1, entries.size() + faceRecords.size(),
                     firstWithKey, messages);
    }
    if (!messages.errors.empty()) return {};
    std::vector<uint8_t> file = LayOutIssue(articles);
    CheckReaderScreens(articles, messages);
    return file;
}

// Counts from the bytes of the file and not from the manifest, so the line tells what a reader of
// the file will find.
std::string BuildSummary(const std::string& output, const std::vector<uint8_t>& file) {
    const IssueListing listing = ListIssue(file);
    int texts = 0, pictures = 0;
    for (const ListedRecord& r : listing.records) {
        texts += r.category == CategoryText;
        pictures += r.category == CategoryPicture;
    }
    const int faceRecords = static_cast<int>(
        std::count_if(listing.records.begin(), listing.records.end(), [](const ListedRecord& r) {
            // Both the category and the title must match. A record with the face category but an
            // ordinary title is counted among those found by title only.
            return r.category == CategoryFace && IsFaceTitle(r.title);
        }));
    // What remains after the three counts: of 20 records with 8 texts, 5 pictures and 3 of the
    // face, 4 are found by title only.
    const int others = static_cast<int>(listing.records.size()) - texts - pictures - faceRecords;
    const std::string face = FaceSummary(file);
    return "wrote " + output + ": " + std::to_string(listing.records.size()) + " records (" +
           std::to_string(texts) + " texts, " + std::to_string(pictures) + " pictures, " +
           std::to_string(others) + " found by title only" +
           (faceRecords > 0 ? ", " + std::to_string(faceRecords) + " of the face" : "") + "), " +
           std::to_string(file.size()) + " bytes" + (face.empty() ? "" : "; " + face);
}

// Makes from a file in memory the same head that ReadIssueHead makes from a descriptor. The bytes
// kept are limited to IssueHeadBytes, but the tags are counted through the whole file.
IssueHead HeadOf(const std::vector<uint8_t>& file) {
    IssueHead head;
    head.fileSize = file.size();
    head.bytes.assign(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(
                                                       std::min(file.size(), IssueHeadBytes)));
    size_t at = 0;
    // The size is tested before the tag, so a piece shorter than a record at the end is neither
    // read nor counted.
    while (at + RecordSize <= file.size() && HasRecordTag(file.data() + at)) {
        ++head.taggedRecords;
        at += RecordSize;
    }
    return head;
}

// `size` must be the size of the open file. On false, `head` may be partly filled and should not
// be used.
bool ReadIssueHead(int fd, const std::string& path, uint64_t size, IssueHead& head,
                   std::string& error) {
    head = IssueHead{};
    head.fileSize = size;
    if (!ReadAt(fd, path, 0, static_cast<size_t>(std::min<uint64_t>(size, IssueHeadBytes)),
                head.bytes, error))
        return false;
    // The run of tagged records, read on in blocks past the head only while it lasts.
    std::vector<uint8_t> block = head.bytes;
    uint64_t blockStart = 0;
    for (;;) {
        size_t at = 0;
        while (at + RecordSize <= block.size() && HasRecordTag(block.data() + at)) {
            ++head.taggedRecords;
            at += RecordSize;
        }
        const uint64_t next = blockStart + block.size();
        // A block that ends before its last byte is used up has met something other than a whole
        // tagged record, so the run is over. Going on therefore means the block was made of whole
        // records, and the next one starts at a record boundary. An empty file leaves here too,
        // with no records.
        if (at < block.size() || next >= size) return true;
        // Later blocks hold up to 4096 records, so a large file is not read into memory at once;
        // the last one is cut to what the file still has.
        const size_t length = static_cast<size_t>(
            std::min<uint64_t>(size - next, static_cast<uint64_t>(RecordSize) * 4096));
        blockStart = next;
        if (!ReadAt(fd, path, blockStart, length, block, error)) return false;
    }
}

IssueListing ListIssue(const std::vector<uint8_t>& file) {
    return ListIssue(HeadOf(file));
}

// Decodes the records from the head alone. Oddities become findings and the record is listed all
// the same, so a damaged file can still be shown; FindBody decides later whether a body may be
// taken. head.bytes must cover the records that are listed, up to MaxRecords of them.
IssueListing ListIssue(const IssueHead& head) {
    IssueListing listing;
    listing.taggedRecords = head.taggedRecords;
    listing.fileSize = head.fileSize;
    const std::vector<uint8_t>& file = head.bytes;
    // What follows the index run. It cannot wrap below zero, because a record is counted only if
    // it lies wholly inside the file.
    const uint64_t left = head.fileSize - static_cast<uint64_t>(head.taggedRecords) *
                                              static_cast<uint64_t>(RecordSize);
    if (listing.taggedRecords == 0) {
        listing.findings.push_back(
            head.fileSize == 0
                ? "the file is empty: the index is empty"
                : "the first record does not begin with the tag: the index is empty");
    }
    if (listing.taggedRecords > MaxRecords) {
        listing.findings.push_back(std::to_string(listing.taggedRecords) +
                                   " tagged records: the reader takes the first " +
                                   std::to_string(MaxRecords));
    } else if (left > 0 && left < static_cast<uint64_t>(RecordSize)) {
        listing.findings.push_back(
            "the index run ends " + std::to_string(left) +
            " bytes before the end of the file, short of a record: the reader stops at start-up "
            "with run-time error 100");
    }
    const int count = std::min(listing.taggedRecords, MaxRecords);
    std::map<std::string, int> firstWithKey;
    for (int k = 0; k < count; ++k) {
        // The numbers 9, 40, 75, 76 and 80 used below are the places of the title, byline,
        // category, body offset and body length. They have to agree with ArticleRecord, by whose
        // offsets LayOutIssue writes the same fields.
        const uint8_t* p = file.data() + static_cast<size_t>(k) * RecordSize;
        ListedRecord r{};
        r.number = k;
        r.titleLength = p[9];
        r.bylineLength = p[40];
        // The length byte may claim up to 255, so the copy is limited to the field and does not
        // run into the byline or past it. titleLength keeps the raw byte for the finding below.
        r.title.assign(reinterpret_cast<const char*>(p + 10),
                       static_cast<size_t>(std::min(r.titleLength, TitleCapacity)));
        r.byline.assign(reinterpret_cast<const char*>(p + 41),
                        static_cast<size_t>(std::min(r.bylineLength, TitleCapacity)));
        r.category = p[75];
        r.bodyOffset = GetInt32(p + 76);
        r.bodyLength = GetInt32(p + 80);
        const std::string name = "record " + std::to_string(k) + " " + Quoted(r.title) + ": ";
        if (r.titleLength > TitleCapacity) {
            listing.findings.push_back(name + "title length byte " + std::to_string(r.titleLength) +
                                       " is over " + std::to_string(TitleCapacity) +
                                       "; the reader takes " + std::to_string(TitleCapacity) +
                                       " characters");
        }
        if (r.bylineLength > TitleCapacity) {
            listing.findings.push_back(name + "byline length byte " +
                                       std::to_string(r.bylineLength) + " is over " +
                                       std::to_string(TitleCapacity) + "; the reader takes " +
                                       std::to_string(TitleCapacity) + " characters");
        }
        // Guards the sum below: a negative number cast to unsigned would become huge and give a
        // second, misleading finding for the same fault.
        bool bodyOk = true;
        if (r.bodyOffset < 0) {
            listing.findings.push_back(name + "body offset " + std::to_string(r.bodyOffset) +
                                       " is negative: opening it is run-time error 100");
            bodyOk = false;
        }
        if (r.bodyLength < 0 || r.bodyLength > MaxBodyLength) {
            listing.findings.push_back(name + "body length " + std::to_string(r.bodyLength) +
                                       " is outside 0 to " + std::to_string(MaxBodyLength) +
                                       ": opening it is run-time error 100");
            bodyOk = false;
        }
        // Added in 64 bits, since two 32-bit values near their limit would overflow. A body that
        // ends exactly at the end of the file is in order.
        if (bodyOk && static_cast<uint64_t>(r.bodyOffset) + static_cast<uint64_t>(r.bodyLength) >
                          head.fileSize) {
            listing.findings.push_back(name +
                                       "the body runs past the end of the file: opening it is "
                                       "run-time error 100");
        } else if (bodyOk && r.bodyLength % RowBytes != 0) {
            // A length of 330 gives two whole rows and a remainder of 10 bytes.
            listing.findings.push_back(name + "the body is not whole 160-byte rows; its last " +
                                       std::to_string(r.bodyLength % RowBytes) +
                                       " bytes are never shown");
        }
        // Works on the title as it was cut to its capacity, which is what is shown and looked up,
        // and keeps the first record for each key, as CheckArticle does.
        const auto [found, inserted] = firstWithKey.emplace(LookupKey(r.title), k);
        if (!inserted) {
            listing.findings.push_back(
                name + "the title equals that of record " + std::to_string(found->second) +
                " when a-z is taken as A-Z: look-ups find record " + std::to_string(found->second));
        }
        listing.records.push_back(r);
    }
    return listing;
}

std::string FormatListing(const IssueListing& listing) {
    std::ostringstream out;
    // `shown` is the width on the screen, given apart from the text because a UTF-8 string has
    // more bytes than characters. The callers pass the length in code page 437, where a character
    // is one byte. Text wider than the column is not cut.
    auto pad = [](const std::string& utf8, size_t shown, size_t width) {
        return utf8 + std::string(shown < width ? width - shown : 0, ' ');
    };
    out << "  #  " << pad("Title", 5, 31) << pad("Byline", 6, 31)
        << "Category     Offset  Length  Rows\n";
    for (const ListedRecord& r : listing.records) {
        char numbers[64];
        std::snprintf(numbers, sizeof numbers, "%-9s %9d %7d %5s", CategoryName(r.category).c_str(),
                      r.bodyOffset, r.bodyLength,
                      r.bodyLength >= 0 ? std::to_string(r.bodyLength / RowBytes).c_str() : "-");
        char number[8];
        std::snprintf(number, sizeof number, "%3d  ", r.number);
        out << number << pad(Cp437ToUtf8(r.title), r.title.size(), 31)
            << pad(Cp437ToUtf8(r.byline), r.byline.size(), 31) << numbers << "\n";
    }
    out << listing.records.size() << " record(s)";
    if (listing.findings.empty()) {
        out << "; nothing lies outside the format.\n";
    } else {
        out << "; outside the format:\n";
        for (const std::string& finding : listing.findings) out << "  " << finding << "\n";
    }
    return out.str();
}

// On success `record` describes a body that can be cut out of the file without further checks on
// its range. It may still end in a broken row, which BodyArt handles.
bool FindBody(const IssueListing& listing, int number, ListedRecord& record, std::string& error) {
    if (number < 0 || number >= static_cast<int>(listing.records.size())) {
        error = "there is no record " + std::to_string(number) + "; the index holds " +
                std::to_string(listing.records.size()) + " (numbered from 0)";
        return false;
    }
    record = listing.records[static_cast<size_t>(number)];
    // ListIssue lists records with impossible bodies too, so its range tests are repeated here.
    // The signs are tested first, before the values are cast to unsigned and added.
    if (record.bodyOffset < 0 || record.bodyLength < 0 || record.bodyLength > MaxBodyLength ||
        static_cast<uint64_t>(record.bodyOffset) + static_cast<uint64_t>(record.bodyLength) >
            listing.fileSize) {
        error = "record " + std::to_string(number) + "'s body lies outside the file or the format";
        return false;
    }
    return true;
}

// Turns the body of a record into a picture that can be passed to WriteAnsiArt, with a SAUCE
// record made from the title, the byline and the size. `body` must hold the bytes of that record
// and is taken as given.
void BodyArt(const ListedRecord& record, const std::vector<uint8_t>& body, AnsiArt& art) {
    art = AnsiArt{};
    // The division drops a broken last row: 330 bytes become 2 rows, 320 bytes are copied and the
    // warning below mentions the other 10.
    art.rows = static_cast<int>(body.size() / RowBytes);
    art.cells.assign(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(art.rows) * RowBytes);
    art.sauce.present = true;
    art.sauce.title = record.title;
    art.sauce.author = record.byline;
    art.sauce.dataType = SauceDataCharacter;
    art.sauce.fileType = SauceFileAnsi;
    art.sauce.tInfo1 = ArtColumns;
    art.sauce.tInfo2 = static_cast<uint16_t>(art.rows);
    // Attributes are the second byte of a cell, hence the odd places.
    for (size_t i = 1; i < art.cells.size(); i += 2) art.usesBlinkBit |= (art.cells[i] & 0x80) != 0;
    if (body.size() % RowBytes != 0) {
        art.warnings.push_back("the last " + std::to_string(body.size() % RowBytes) +
                               " bytes of the body are not a whole row and were left out");
    }
}

bool ExtractArticle(const std::vector<uint8_t>& file, int number, AnsiArt& art,
                    std::string& error) {
    // Cleared before the look-up, so that a failed call leaves an empty picture and not the one
    // from an earlier call.
    art = AnsiArt{};
    ListedRecord record{};
    if (!FindBody(ListIssue(file), number, record, error)) return false;
    // FindBody has made sure that the offset and the length are not negative and end within the
    // file, so both iterators are valid. This must stay behind that check.
    const auto start = file.begin() + record.bodyOffset;
    BodyArt(record, std::vector<uint8_t>(start, start + record.bodyLength), art);
    return true;
}
