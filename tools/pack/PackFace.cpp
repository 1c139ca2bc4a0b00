/*
 * Moves an issue's face between three forms: the manifest's [face] table, the records of a built
 * issue file, and a folder of starter files. ParseFaceTable fills a ManifestFace, and
 * LoadFaceRecords, which needs that to have run, turns it into records; an empty source or text in
 * between means the built-in one stays. Both collect errors and warnings in the caller's
 * PackMessages and go on, so one run can report several problems. FaceSummary works back from a
 * finished file's bytes and depends on the slot layout LoadFaceRecords writes. WriteBuiltInFace
 * builds its files in memory from the built-in images and texts, then leaves the folder rules to
 * WriteFolderFiles.
 */
#include "tools/pack/PackFace.h"

#include "app/IssueCredits.h"
#include "app/images/Images.h"
#include "articles/IssueLayout.h"
#include "hosts/common/QuotedText.h"
#include "hosts/record/ScreenPicture.h"
#include "tools/pack/PackFolder.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace {

// The face's texts by their names in the manifest. The ranked lists' credits are one array
// each; the other texts one string each.
constexpr const char* WriterKey = "writer";
constexpr const char* TopTenKey = "top_ten_credits";
constexpr const char* TopFiveKey = "top_five_credits";
constexpr const char* FarewellKey = "farewell_line";
constexpr const char* DosNameKey = "dos_name";

// The first line of face.toml, which tells a folder that holds a face written here.
const std::string FaceTableName = "face.toml";
// HoldsOurFace compares these bytes exactly, so a change of wording makes folders written before
// it count as foreign. BuiltInFaceTable must start with them and carries the sentence on, which is
// why the line stops in the middle.
const std::string FaceTablePreface =
    "# The reader's built-in face, written by textzine-pack face: its ten screen images as\n";

std::string Line(const toml::node& node) {
    return std::to_string(node.source().begin.line);
}

// The characters a pipe-coded line draws: a bar and the (up to) two characters after it are a
// colour code, as the reader takes them.
int DrawnCharacters(const std::string& pipeText) {
    // In "|15Hello" the bar at 0 moves i to 2 and the loop's own step to 3, so only the 5 letters
    // are counted.
    int drawn = 0;
    for (size_t i = 0; i < pipeText.size(); ++i) {
        if (pipeText[i] == '|') {
            // The min keeps a bar near the end from moving i past the last character: in "A|" it
            // adds 0, in "A|1" it adds 1, and both draw 1 character.
            i += std::min<size_t>(2, pipeText.size() - i - 1);
            continue;
        }
        ++drawn;
    }
    return drawn;
}

// The ranges are spelled out, so the answer does not depend on the locale. A dot is refused, so a
// name cannot carry an extension.
bool DosNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

// Given to WriteFolderFiles as its test of ownership; it takes the open folder instead of a path,
// so it looks into the very folder that will be written.
bool HoldsOurFace(int folder) {
    return FolderFileBeginsWith(folder, FaceTableName, FaceTablePreface);
}

std::string ImageName(int id) {
    return FaceImages[id].key;
}

} // namespace

// Only the character counts, not its colours. Half blocks and shades show two colours in one cell,
// so they are not plain.
bool PlainCell(uint8_t character) {
    return character == 0x20 || character == 0x00 || character == 0xFF || character == 0xDB;
}

// Rows and columns count from 1, and both ends of the area belong to it. The result is the number
// of cells that are not plain; firstRow and firstColumn stay 0 when there are none.
int UnplainCells(const std::vector<uint8_t>& cells, const FaceArea& area, int& firstRow,
                 int& firstColumn) {
    int count = 0;
    firstRow = firstColumn = 0;
    for (int row = area.firstRow; row <= area.lastRow; ++row) {
        for (int column = area.firstColumn; column <= area.lastColumn; ++column) {
            // A cell is two bytes, character then attribute. Row 4, column 43 gives (3 * 80 + 42)
            // * 2 = 564, the offset of its character.
            const size_t at = static_cast<size_t>((row - 1) * ArtColumns + column - 1) * 2;
            // An area may reach past the end of a short image; those cells are passed over instead
            // of read.
            if (at >= cells.size()) continue;
            const uint8_t c = cells[at];
            // Where the area allows text, printable ASCII from 21h to 7Eh passes as sample
            // lettering that the reader's own text will replace.
            const bool sample = area.textAllowed && c > 0x20 && c < 0x7F;
            if (PlainCell(c) || sample) continue;
            // The scan goes row by row from the left, so the cell met at count 0 is the topmost,
            // and the leftmost in its row.
            if (count++ == 0) {
                firstRow = row;
                firstColumn = column;
            }
        }
    }
    return count;
}

// rfind with position 0 can match only at the very start, so this tests for a prefix without
// searching the whole title.
bool IsFaceTitle(const std::string& title) {
    return LookupKey(title).rfind(FaceTitlePrefix, 0) == 0;
}

// Each key is handled on its own: a bad one adds an error and the loop goes on to the next.
// Nothing is returned, so the caller has to look at messages.errors to learn whether the table was
// good.
void ParseFaceTable(const toml::table& table, const std::string& name, const std::string& directory,
                    ManifestFace& face, PackMessages& messages) {
    face.present = true;
    // Kept beyond this function: LoadFaceRecords gives it to the record of the texts, which has no
    // single key's line to point at.
    face.where = name + ":" + Line(table) + ": [face]";
    std::string known;
    for (const FaceImageKind& kind : FaceImages) known += std::string(kind.key) + ", ";
    known += std::string(WriterKey) + ", " + TopTenKey + ", " + TopFiveKey + ", " + FarewellKey +
             ", " + DosNameKey;
    // A text of the face in code page 437, from 1 to `limit` characters.
    auto text = [&](const toml::node& node, const std::string& what, int limit, std::string& into) {
        const std::string where = name + ":" + Line(node) + ": face " + what;
        if (!node.is_string()) {
            messages.errors.push_back(where + " must be a string");
            return false;
        }
        std::string bad;
        if (!Utf8ToCp437(**node.as_string(), into, bad)) {
            messages.errors.push_back(where + " holds " + bad +
                                      ", which code page 437 does not have");
            return false;
        }
        if (into.empty() || into.size() > static_cast<size_t>(limit)) {
            messages.errors.push_back(where + " is " + std::to_string(into.size()) +
                                      " characters long; it takes 1 to " + std::to_string(limit));
            // An empty text stands for the built-in one, so a text of the wrong length is not left
            // behind for LoadFaceRecords to pack.
            into.clear();
            return false;
        }
        return true;
    };
    for (const auto& [key, node] : table) {
        const std::string k(key.str());
        const std::string where = name + ":" + Line(node) + ": face " + k;
        const auto image = std::find_if(std::begin(FaceImages), std::end(FaceImages),
                                        [&](const FaceImageKind& kind) { return k == kind.key; });
        if (image != std::end(FaceImages)) {
            // The position in FaceImages serves as the image's id throughout, so the order of that
            // table has to agree with FaceImageId.
            const int id = static_cast<int>(image - std::begin(FaceImages));
            if (!node.is_string() || node.as_string()->get().empty()) {
                messages.errors.push_back(where + " must be the name of a source file");
                continue;
            }
            const std::string source = **node.as_string();
            ManifestArticle& entry = face.images[id];
            entry.directory = directory;
            entry.title = image->title;
            entry.category = CategoryFace;
            entry.source = source;
            const std::filesystem::path path(source);
            // A relative source is taken from the manifest's directory, not from where the program
            // was started: "art/a.ans" with directory "issue" becomes "issue/art/a.ans". An
            // absolute path is kept as given.
            entry.sourcePath = path.is_absolute()
                                   ? path.string()
                                   : (std::filesystem::path(directory) / path).string();
            entry.label = "face " + k + " (" + FieldText(source) + ")";
            entry.where = name + ":" + Line(node) + ": " + entry.label;
            // Checked after the entry is filled, because the message uses entry.where. Clearing
            // the source makes LoadFaceRecords pass over the image, so it is not reported a second
            // time there.
            if (KindOfSource(source) == SourceKind::None) {
                messages.errors.push_back(entry.where + ": the source is none of " + SourceEndings);
                entry.source.clear();
            }
        } else if (k == WriterKey) {
            // Two bounds apply: past FaceWriterLimit the text is an error, while between
            // FaceWriterRoom and that limit it is kept with a warning. The credits below follow
            // the same scheme.
            if (text(node, k, FaceWriterLimit, face.texts[FaceWriter]) &&
                face.texts[FaceWriter].size() > static_cast<size_t>(FaceWriterRoom)) {
                messages.warnings.push_back(
                    where + " is " + std::to_string(face.texts[FaceWriter].size()) +
                    " characters long: past " + std::to_string(FaceWriterRoom) +
                    " it runs off the banner's plate (columns 43 to 56 of row 4)");
            }
        } else if (k == TopTenKey || k == TopFiveKey) {
            const int places = k == TopTenKey ? TopTenPlaces : TopFivePlaces;
            const int first = k == TopTenKey ? FaceTopTenCredit : FaceTopFiveCredit;
            const toml::array* labels = node.as_array();
            // as_array gives null for a node that is no array, so that test must come before
            // size(). The count must match exactly: a shorter list is refused, not filled up with
            // built-in credits.
            if (!labels || static_cast<int>(labels->size()) != places) {
                messages.errors.push_back(where + " must be an array of " + std::to_string(places) +
                                          " strings, place 1 first");
                continue;
            }
            for (int p = 1; p <= places; ++p) {
                // Places count from 1 and slots from `first`, so place 3 of the top ten goes to
                // FaceTopTenCredit + 2. A bad label does not end the loop, and the remaining
                // places are still checked.
                std::string& label = face.texts[first + p - 1];
                const std::string what = k + " place " + std::to_string(p);
                if (text((*labels)[static_cast<size_t>(p - 1)], what, FaceCreditLimit, label) &&
                    label.size() > static_cast<size_t>(FaceCreditRoom)) {
                    messages.warnings.push_back(
                        name + ":" + Line(node) + ": face " + what + " is " +
                        std::to_string(label.size()) + " characters long: past " +
                        std::to_string(FaceCreditRoom) +
                        " it reaches past column 76, over the field's right edge");
                }
            }
        } else if (k == FarewellKey) {
            std::string& line = face.texts[FaceFarewellLine];
            // The limit applies to the stored text with its colour codes, the width to what is
            // drawn. A line of 80 letters and two codes such as |15 is 86 characters long but
            // still fits on row 1.
            if (text(node, k, FaceFarewellLimit, line) && DrawnCharacters(line) > ArtColumns) {
                messages.warnings.push_back(where + " draws " +
                                            std::to_string(DrawnCharacters(line)) +
                                            " characters (its colour codes aside): past " +
                                            std::to_string(ArtColumns) + " they run onto row 2");
            }
        } else if (k == DosNameKey) {
            std::string& dosName = face.texts[FaceDosName];
            // all_of is true for an empty string, but `text` has already refused that, so at least
            // one character is tested here.
            if (text(node, k, FaceDosNameLimit, dosName) &&
                !std::all_of(dosName.begin(), dosName.end(), DosNameCharacter)) {
                messages.errors.push_back(where +
                                          " must be a DOS file name: letters, digits, _ and -");
                dosName.clear();
            }
        } else {
            messages.errors.push_back(where + ": unknown key (known: " + known + ")");
        }
    }
}

// Appends to `records` in a fixed order: the images by id, then at most one record for all the
// texts. An image that fails to load or has the wrong height is left out with its error, and the
// others are still checked.
void LoadFaceRecords(const ManifestFace& face, std::vector<IssueArticle>& records,
                     PackMessages& messages, const BuildOptions& options,
                     std::vector<FileIdentity>* inputs) {
    if (!face.present) return;
    for (int id = 0; id < FaceImageCount; ++id) {
        const ManifestArticle& entry = face.images[id];
        const FaceImageKind& kind = FaceImages[id];
        if (entry.source.empty()) continue;
        IssueArticle record;
        if (!LoadSource(entry, record, messages, options, inputs)) continue;
        // A row is RowBytes long, so a body of 4000 bytes has 4000 / 160 = 25 rows.
        const int rows = static_cast<int>(record.body.size() / RowBytes);
        if (rows != kind.rows) {
            messages.errors.push_back(entry.where + ": " + std::to_string(rows) +
                                      " rows, where the image of " + kind.screen +
                                      " needs exactly " + std::to_string(kind.rows) +
                                      " rows of 80 columns");
            continue;
        }
        // Art under the reader's text is only a warning: the record is still added below. Each
        // area gives at most one message, with the number of cells and the first of them.
        for (int a = 0; a < kind.areaCount; ++a) {
            const FaceArea& area = kind.areas[a];
            int row = 0, column = 0;
            const int count = UnplainCells(record.body, area, row, column);
            if (count == 0) continue;
            const std::string rowsText = area.firstRow == area.lastRow
                                             ? "row " + std::to_string(area.firstRow)
                                             : "rows " + std::to_string(area.firstRow) + " to " +
                                                   std::to_string(area.lastRow);
            messages.warnings.push_back(
                entry.where + ": the reader writes " + area.what + " on " + rowsText +
                ", columns " + std::to_string(area.firstColumn) + " to " +
                std::to_string(area.lastColumn) + ", where the art is not plain in " +
                std::to_string(count) + " cell(s), the first at row " + std::to_string(row) +
                ", column " + std::to_string(column) + ": the reader's text covers them");
        }
        // The record is moved from, so the area checks that read its body have to come before
        // this.
        records.push_back(std::move(record));
    }
    const bool anyText = std::any_of(std::begin(face.texts), std::end(face.texts),
                                     [](const std::string& t) { return !t.empty(); });
    // With no text given, no texts record is written at all, and FaceSummary then finds none to
    // report.
    if (!anyText) return;
    IssueArticle texts;
    texts.where = face.where;
    texts.label = "[face] texts";
    texts.title = FaceTextsTitle;
    texts.category = CategoryFace;
    // The zeros matter: a slot left untouched has length 0, which is how FaceSummary tells a text
    // that was not given.
    texts.body.assign(static_cast<size_t>(FaceTextsBodyLength), 0);
    for (int slot = 0; slot < FaceTextCount; ++slot) {
        const std::string& t = face.texts[slot];
        // Each slot takes one row of the body: a length byte, then the characters. Slot 2 has its
        // length at 320 and its text from 321. The copy does not check the length, so a text must
        // stay within 159 bytes or it would run into the next slot; the limits in ParseFaceTable
        // have to respect that.
        texts.body[static_cast<size_t>(slot) * RowBytes] = static_cast<uint8_t>(t.size());
        std::copy(t.begin(), t.end(), texts.body.begin() + slot * RowBytes + 1);
    }
    records.push_back(std::move(texts));
}

// Collects the names in a fixed order, images by id and then the texts, whatever the order of the
// records in the file. They are the manifest's own keys, so the summary reads like the table.
std::string FaceSummary(const std::vector<uint8_t>& file) {
    const IssueListing listing = ListIssue(file);
    std::vector<std::string> own;
    int images = 0;
    for (int id = 0; id < FaceImageCount; ++id) {
        const bool found =
            std::any_of(listing.records.begin(), listing.records.end(), [&](const ListedRecord& r) {
                // Only the record's side goes through LookupKey, so the titles in FaceImages must
                // already be in the form it returns.
                return r.category == CategoryFace && LookupKey(r.title) == FaceImages[id].title;
            });
        if (found) {
            own.push_back(ImageName(id));
            ++images;
        }
    }
    for (const ListedRecord& r : listing.records) {
        // The slots are read straight from `file`, so a record must have exactly the expected
        // length and lie wholly inside it. The negative offset is ruled out before the casts, and
        // the sum is made in 64 bits so that it cannot wrap.
        if (r.category != CategoryFace || LookupKey(r.title) != FaceTextsTitle ||
            r.bodyOffset < 0 || r.bodyLength != FaceTextsBodyLength ||
            static_cast<uint64_t>(r.bodyOffset) + static_cast<uint64_t>(r.bodyLength) > file.size())
            continue;
        auto given = [&](int slot) {
            return file[static_cast<size_t>(r.bodyOffset) + static_cast<size_t>(slot) * RowBytes] >
                   0;
        };
        // A list counts as the issue's own only when each of its places has a text, matching
        // ParseFaceTable, which takes a whole list.
        auto all = [&](int first, int count) {
            bool every = true;
            for (int k = 0; k < count; ++k) every = every && given(first + k);
            return every;
        };
        if (given(FaceWriter)) own.push_back(WriterKey);
        if (all(FaceTopTenCredit, TopTenPlaces)) own.push_back(TopTenKey);
        if (all(FaceTopFiveCredit, TopFivePlaces)) own.push_back(TopFiveKey);
        if (given(FaceFarewellLine)) own.push_back(FarewellKey);
        if (given(FaceDosName)) own.push_back(DosNameKey);
        // The first texts record that passes the checks decides; later ones are not looked at.
        break;
    }
    if (own.empty()) return "";
    // The texts as the [face] table names them: writer, the two lists of credits, the farewell
    // line and the DOS name.
    constexpr size_t TextKeys = 5;
    // A new text key needs TextKeys raised as well as its own push_back above, or this sentence
    // would no longer appear for a complete face.
    if (images == FaceImageCount && own.size() == FaceImageCount + TextKeys)
        return "face: all its own, its ten images and its texts";
    std::string names;
    // Commas between the names and "and" before the last: intro, main_menu, writer gives "intro,
    // main_menu and writer", and two names are joined by "and" alone.
    for (size_t k = 0; k < own.size(); ++k)
        names += (k == 0 ? "" : k + 1 == own.size() ? " and " : ", ") + own[k];
    return "face: its own " + names + "; the rest built in";
}

// Copies the cells, so the caller may change the art without touching the built-in tables.
AnsiArt BuiltInFaceImage(FaceImageId id) {
    AnsiArt art;
    art.rows = BuiltInImages[id].rows;
    art.cells.assign(BuiltInImages[id].cells,
                     BuiltInImages[id].cells + static_cast<size_t>(art.rows) * RowBytes);
    art.sauce.present = true;
    art.sauce.title = std::string("textzine ") + FaceImages[id].key;
    art.sauce.author = "textzine";
    art.sauce.dataType = SauceDataCharacter;
    art.sauce.fileType = SauceFileAnsi;
    // For ANSI art, SAUCE keeps the width in columns in the first of these fields and the number
    // of lines in the second.
    art.sauce.tInfo1 = ArtColumns;
    art.sauce.tInfo2 = static_cast<uint16_t>(art.rows);
    return art;
}

// The counterpart of ParseFaceTable: it writes the same key constants and turns code page 437 into
// UTF-8, which the parser turns back. The sources are only named here; WriteBuiltInFace supplies
// the files.
std::string BuiltInFaceTable(const std::string& folder) {
    const std::filesystem::path base(folder);
    std::string text =
        FaceTablePreface +
        "# .ans files, and its texts. Put the [face] table below into the issue's manifest (the\n"
        "# sources are named from the folder the manifest lies in), change what the issue's face\n"
        "# is to change and take away what it keeps built in. Each image keeps its rows exactly;\n"
        "# NAME-areas.png shows in white frames the cells the reader writes over, which the art\n"
        "# leaves plain.\n\n[face]\n";
    for (const FaceImageKind& kind : FaceImages) {
        // Normalising drops steps such as "./", so folder "./face" gives sources that start with
        // "face/". The generic form has forward slashes.
        text += std::string(kind.key) + " = " +
                QuotedString((base / kind.file).lexically_normal().generic_string()) + "\n";
    }
    auto list = [](const char* const* labels, int count) {
        std::string out = "[";
        for (int k = 0; k < count; ++k)
            out += (k == 0 ? "" : ", ") + QuotedString(Cp437ToUtf8(labels[k]));
        return out + "]";
    };
    text += std::string(WriterKey) + " = " + QuotedString(Cp437ToUtf8(WriterHandle)) + "\n";
    text += std::string("# place 1 first; a label holds 1 to ") + std::to_string(FaceCreditLimit) +
            " characters, " + std::to_string(FaceCreditRoom) + " within the field\n";
    text += std::string(TopTenKey) + " = " + list(TopTenCredits, TopTenPlaces) + "\n";
    text += std::string(TopFiveKey) + " = " + list(TopFiveCredits, TopFivePlaces) + "\n";
    text += "# |NN sets the colour (NN: attribute in decimal) of what follows\n";
    text += std::string(FarewellKey) + " = " + QuotedString(Cp437ToUtf8(FarewellText)) + "\n";
    text += std::string("# the folder and the program at the DOS prompt the reader starts from\n") +
            DosNameKey + " = " + QuotedString(BuiltInDosName) + "\n";
    return text;
}

// Works in two passes: the cells of each area are recoloured before drawing, and the frames are
// then set as pixels on the finished picture, so that they stay thinner than a cell.
ScreenPicture FaceAreasPicture(FaceImageId id, const std::vector<uint8_t>& cells,
                               const ScreenFont& font) {
    const FaceImageKind& kind = FaceImages[id];
    // The caller's cells stay as they are; only this copy is recoloured.
    std::vector<uint8_t> marked = cells;
    for (int a = 0; a < kind.areaCount; ++a) {
        const FaceArea& area = kind.areas[a];
        for (int row = area.firstRow; row <= area.lastRow; ++row) {
            for (int column = area.firstColumn; column <= area.lastColumn; ++column) {
                const size_t at = static_cast<size_t>((row - 1) * ArtColumns + column - 1) * 2;
                // Only the attribute byte changes, so art left in an area still shows its
                // character on the marked ground.
                if (at + 1 < marked.size()) marked[at + 1] = 0x5F; // white on magenta
            }
        }
    }
    const int rows = static_cast<int>(marked.size() / RowBytes);
    ScreenPicture picture = DrawCells(marked.data(), rows, DefaultPictureColours(), font);
    auto dot = [&](int x, int y) {
        // Points outside the picture are dropped, so an area that reaches past the image cannot
        // write beyond the pixel buffer. Pixels are three bytes each, row after row.
        if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) return;
        uint8_t* p = picture.pixels.data() + (static_cast<size_t>(y) * picture.width + x) * 3;
        p[0] = p[1] = p[2] = 0xFF;
    };
    for (int a = 0; a < kind.areaCount; ++a) {
        const FaceArea& area = kind.areas[a];
        // The edges are the outermost pixels that still belong to the area. With cells 8 pixels
        // wide, columns 43 to 56 would run from pixel 336 to 447.
        const int left = (area.firstColumn - 1) * CellWidth,
                  right = area.lastColumn * CellWidth - 1;
        const int top = (area.firstRow - 1) * CellHeight, bottom = area.lastRow * CellHeight - 1;
        for (int x = left; x <= right; ++x) {
            dot(x, top);
            dot(x, bottom);
        }
        for (int y = top; y <= bottom; ++y) {
            dot(left, y);
            dot(right, y);
        }
    }
    return picture;
}

// Encodes every picture before the folder is opened, so a failed PNG leaves the disk untouched.
bool WriteBuiltInFace(const std::string& dir, const ScreenFont& font,
                      std::vector<std::string>& replaced, std::string& error) {
    std::vector<FolderFile> files;
    for (int id = 0; id < FaceImageCount; ++id) {
        const AnsiArt art = BuiltInFaceImage(static_cast<FaceImageId>(id));
        files.push_back({FaceImages[id].file, WriteAnsiArt(art)});
    }
    for (int id = 0; id < FaceImageCount; ++id) {
        const AnsiArt art = BuiltInFaceImage(static_cast<FaceImageId>(id));
        std::vector<uint8_t> png;
        if (!EncodePng(FaceAreasPicture(static_cast<FaceImageId>(id), art.cells, font), png, error))
            return false;
        std::string name = FaceImages[id].file;
        // Swaps a four-character ending, so each name in FaceImages must have one: "x.ans" becomes
        // "x-areas.png".
        name.replace(name.size() - 4, 4, "-areas.png");
        files.push_back({name, png});
    }
    const std::string table = BuiltInFaceTable(dir);
    files.push_back({FaceTableName, std::vector<uint8_t>(table.begin(), table.end())});
    // There are no input files to protect and no kept file here, so those arguments are empty and
    // each file found in the folder counts when it is judged.
    return WriteFolderFiles(dir, files, {}, &HoldsOurFace, "face", "", "", replaced, error);
}
