// textzine-pack init: a first manifest drafted from a folder of art and text.
#include "tools/pack/Pack.h"

#include "articles/IssueLayout.h"
#include "hosts/common/Cp437.h"
#include "hosts/common/QuotedText.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

constexpr size_t FieldCapacity = TitleCapacity;

// Code page 437 text as it will stand in the manifest: UTF-8, at most `FieldCapacity`
// characters. `cut` tells whether characters were left out.
std::string ManifestText(const std::string& cp437, bool& cut) {
    // The flag is set afresh on each call, so a caller has to look at it before using the same
    // variable for the next field.
    cut = cp437.size() > FieldCapacity;
    return Cp437ToUtf8(cp437.substr(0, FieldCapacity));
}

// A file name as a title: its characters that code page 437 has (others as "?"), at most
// `FieldCapacity` of them.
std::string NameAsTitle(const std::string& utf8, bool& cut) {
    std::string cp437;
    for (size_t i = 0; i < utf8.size();) {
        uint32_t code = 0;
        const size_t length =
            DecodeUtf8(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size(), i, code);
        const int mapped = length == 0 ? -1 : UnicodeToCp437(code);
        cp437 += mapped < 0x20 ? '?' : static_cast<char>(mapped);
        i += std::max<size_t>(length, 1);
    }
    return ManifestText(cp437, cut);
}

// A name as a comment and a message show it: the bytes a TOML document cannot hold as they
// are (not UTF-8, control characters) as \xHH, so that the name can still be told.
std::string EscapedName(const std::string& name) {
    std::string out;
    for (size_t i = 0; i < name.size();) {
        size_t length = 1; // of the character at i, when it may stand as it is
        while (length <= 4 && i + length <= name.size() &&
               PrintableText(name.substr(i, length)) != name.substr(i, length)) {
            ++length;
        }
        if (length <= 4 && i + length <= name.size()) {
            out.append(name, i, length);
            i += length;
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<uint8_t>(name[i]));
            out += escape;
            i += 1;
        }
    }
    return out;
}

// Whether a draft may hold a name as it is: UTF-8 without control characters.
bool TomlCanHold(const std::string& name) {
    return PrintableText(name) == name;
}

bool SameFile(const fs::path& a, const fs::path& b) {
    struct stat first {
    }, second{};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The source `path` as a manifest in `manifestFolder` names it. The names as given are taken
// apart first, which works however deep the folders lie; where links make them mislead, the
// paths with every link followed.
bool SourceName(const fs::path& path, const fs::path& manifestFolder, fs::path& source) {
    source = path.lexically_normal().lexically_relative(manifestFolder.lexically_normal());
    if (!source.empty() && SameFile(manifestFolder / source, path)) return true;
    std::error_code code;
    const fs::path folder = fs::weakly_canonical(fs::absolute(manifestFolder), code);
    if (code) return false;
    source = fs::canonical(path, code).lexically_relative(folder);
    return !code && !source.empty();
}

std::string Extension(const fs::path& path) {
    std::string extension = path.extension().string();
    // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned
    // char first.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// The files a draft leaves out, by why, each reason once with the names it holds.
struct LeftOut {
    std::vector<std::string> hidden, folders, otherKinds;
};

std::string NamedFiles(const std::vector<std::string>& names) {
    constexpr size_t Named = 10;
    std::string out;
    for (size_t k = 0; k < names.size() && k < Named; ++k)
        out += (k == 0 ? "" : ", ") + std::string("\"") + EscapedName(names[k]) + "\"";
    if (names.size() > Named) out += " and " + std::to_string(names.size() - Named) + " more";
    return out;
}

void WarnLeftOut(LeftOut& left, PackMessages& messages) {
    for (std::vector<std::string>* names : {&left.otherKinds, &left.folders, &left.hidden})
        std::sort(names->begin(), names->end());
    if (!left.otherKinds.empty()) {
        messages.warnings.push_back("left out " + std::to_string(left.otherKinds.size()) +
                                    " file(s) of no kind build reads (" + SourceEndings +
                                    "): " + NamedFiles(left.otherKinds));
    }
    if (!left.folders.empty()) {
        messages.warnings.push_back(
            "left out " + std::to_string(left.folders.size()) +
            " folder(s): init drafts from the files of DIR itself; a source in a folder is "
            "named with its path in the manifest: " +
            NamedFiles(left.folders));
    }
    if (!left.hidden.empty()) {
        messages.warnings.push_back(
            "left out " + std::to_string(left.hidden.size()) +
            " hidden file(s), whose names begin with \".\": " + NamedFiles(left.hidden));
    }
}

} // namespace

bool DraftManifest(const std::string& directory, const std::string& manifestPath, std::string& text,
                   int& entries, PackMessages& messages) {
    text.clear();
    entries = 0;
    std::error_code code;
    // The folder as it is named: nothing here needs its whole path, which may be longer than
    // the system takes in one name.
    const fs::path root(directory);
    if (!fs::is_directory(root, code)) {
        messages.errors.push_back("cannot read " + directory + ": " +
                                  (code ? code.message() : std::string("not a directory")));
        return false;
    }
    const fs::path manifestParent = fs::path(manifestPath).parent_path();
    const fs::path manifestFolder = manifestParent.empty() ? fs::path(".") : manifestParent;
    // Every source of the folder itself, by name; what is left out is named, with why.
    std::vector<fs::path> found;
    LeftOut left;
    fs::directory_iterator walk(root, code);
    if (code) {
        messages.errors.push_back("cannot read " + directory + ": " + code.message());
        return false;
    }
    for (auto it = walk; it != fs::directory_iterator(); it.increment(code)) {
        if (code) break;
        const fs::path& path = it->path();
        const std::string name = path.filename().string();
        std::error_code kindCode;
        if (name.rfind('.', 0) == 0) {
            left.hidden.push_back(name);
        } else if (it->is_directory(kindCode)) {
            left.folders.push_back(name);
        } else if (KindOfSource(name) == SourceKind::None) {
            left.otherKinds.push_back(name);
        } else {
            found.push_back(path);
        }
    }
    if (code) {
        messages.errors.push_back("cannot read " + directory + ": " + code.message());
        return false;
    }
    std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().string() < b.filename().string();
    });
    WarnLeftOut(left, messages);
    if (found.empty()) {
        messages.errors.push_back(directory + " holds no " + SourceEndings + " file");
        return false;
    }

    text = "# A first manifest for the files of " + EscapedName(directory) +
           ", in name order.\n"
           "# Put the entries in the order the index should have, set each category (\"text\" for\n"
           "# the texts list, \"picture\" for the views list, another number for an article that\n"
           "# is only looked up by its title), then build it with\n"
           "#   textzine-pack build " +
           EscapedName(manifestPath) +
           " -o ARTICLES.DAT\n"
           "# A title and a byline hold at most 30 characters; titles that are equal in upper\n"
           "# case clash.\n";
    std::set<std::string> titles;
    int texts = 0, pictures = 0, outside = 0;
    for (const fs::path& path : found) {
        // The source as the manifest names it: from the manifest's own folder. A name that is
        // not UTF-8 (a Latin-1 name from an old art pack) or holds control characters cannot
        // stand in a manifest: the file is left out, said in the draft and in a warning.
        fs::path source;
        const bool named = SourceName(path, manifestFolder, source);
        const std::string shown = EscapedName(named ? source.generic_string() : path.string());
        if (named && !TomlCanHold(source.generic_string())) {
            text += "\n# left out: " + shown +
                    "\n# (its name is not UTF-8 text or holds control characters, which a manifest"
                    "\n# cannot hold: rename it and add its entry)\n";
            messages.warnings.push_back(shown + ": left out: its name is not UTF-8 text or holds "
                                                "control characters, which a manifest cannot hold");
            continue;
        }
        if (!named) {
            messages.warnings.push_back(
                shown + ": left out: it cannot be named from the manifest's folder");
            continue;
        }
        std::vector<uint8_t> bytes;
        std::string error;
        if (!ReadRegularFile(path.string(), MaxSourceBytes, bytes, error, nullptr,
                             QuotedField(path.filename().string()))) {
            messages.warnings.push_back(error + "; left out");
            continue;
        }
        const bool inside = SourceInside(manifestFolder.string(), source.generic_string());
        SauceRecord sauce;
        size_t content = 0;
        const bool hasSauce = ReadSauce(bytes, sauce, content);
        std::vector<std::string> notes;
        bool cut = false;
        std::string title, byline;
        if (hasSauce && !sauce.title.empty()) {
            title = ManifestText(sauce.title, cut);
            if (cut)
                notes.push_back("the SAUCE title " + QuotedField(Cp437ToUtf8(sauce.title)) +
                                " cut to 30 characters");
        } else {
            title = NameAsTitle(path.stem().string(), cut);
            if (cut) notes.push_back("the file name cut to 30 characters");
        }
        if (hasSauce && !sauce.author.empty()) {
            byline = ManifestText(sauce.author, cut);
            if (cut) notes.push_back("the SAUCE author cut to 30 characters");
        } else if (hasSauce && !sauce.group.empty()) {
            byline = ManifestText(sauce.group, cut);
        }
        // Titles must differ in upper case; a number after a repeated one keeps them apart.
        std::string unique = title;
        for (int n = 2; titles.count(LookupKey(unique)) > 0; ++n) {
            const std::string suffix = " " + std::to_string(n);
            unique =
                title.substr(0, std::min(title.size(), FieldCapacity - suffix.size())) + suffix;
        }
        if (unique != title) notes.push_back("numbered: another entry has the same title");
        titles.insert(LookupKey(unique));
        // Writing is taken for a text, art (ASCII art among it) for a picture.
        const std::string extension = Extension(path);
        const bool isText = extension == ".txt" || extension == ".nfo" || extension == ".diz";
        (isText ? texts : pictures) += 1;
        text += "\n";
        for (const std::string& note : notes) text += "# " + note + "\n";
        text += "[[article]]\ntitle = " + QuotedString(unique) +
                "\nbyline = " + QuotedString(byline) + "\ncategory = \"" +
                (isText ? "text" : "picture") +
                "\"\nsource = " + QuotedString(source.generic_string()) + "\n";
        outside += inside ? 0 : 1;
        ++entries;
    }
    if (outside > 0) {
        messages.warnings.push_back(std::to_string(outside) +
                                    " source(s) lie outside the manifest's folder: build the "
                                    "draft with --any-source, or write the manifest beside them");
    }
    if (entries > MaxRecords) {
        messages.warnings.push_back(std::to_string(entries) + " entries: an issue holds at most " +
                                    std::to_string(MaxRecords) + " records");
    }
    // The titles the reader looks for that no entry has yet, to fill in.
    std::string open;
    for (const std::string title : FixedTitles) {
        if (titles.count(title) > 0) continue;
        open += "\n# [[article]]\n# title = " + QuotedString(title) +
                "\n# byline = \"\"\n# category = 2\n# source = \"\"\n";
    }
    if (!open.empty()) {
        text +=
            "\n# The titles the reader looks for: " + std::string(NewsTitle) +
            " behind the main menu's news, " + LeavingTitle + " on\n# the way out, " +
            RankedTitleRanges() +
            " in the gallery's two lists. Give\n"
            "# an entry above one of them, or fill in one of these and take away its \"# \".\n" +
            open;
    }
    text += "\n# The reader's screens show the built-in face: its art and its texts (the banner's\n"
            "# writer, the ranked lists' credits, the farewell line). An issue's own goes in a\n"
            "# [face] table; textzine-pack face -o face writes the built-in one to start from.\n";
    if (texts + pictures == 0) {
        messages.errors.push_back(directory + ": none of its files could be read");
        return false;
    }
    return true;
}
