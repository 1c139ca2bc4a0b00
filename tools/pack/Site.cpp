/*
 * Builds a folder holding the browser reader, an issue, a font and the font's notices. WriteSite
 * checks and reads every input first and gathers the outputs in memory, so a bad issue, font or
 * notice ends the work before WriteFolderFiles is called. The notice's opening words do double
 * duty: they are written into the site, and HoldsOurSite later looks for them to recognise such a
 * folder.
 */
#include "tools/pack/Site.h"

#include "hosts/common/CellDrawing.h"
#include "tools/pack/Pack.h"
#include "tools/pack/PackFiles.h"
#include "tools/pack/PackFolder.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint64_t MaxNoticeBytes = 1u << 20;

// The font's notice begins with this, which tells a folder that holds a site written here.
const std::string NoticeName = "FONT-COPYRIGHT.txt";
// Changing a character here means folders written with the former wording are no longer recognised
// by HoldsOurSite.
const std::string NoticePreface =
    "default8x16.psf is the console font default8x16 of Debian's "
    "console-data package. Its copyright notice follows; the GNU "
    "General Public License, version 2, that it names is in GPL-2.txt.\n\n";

bool HoldsOurSite(int folder) {
    return FolderFileBeginsWith(folder, NoticeName, NoticePreface);
}

// The font as a PSF1 file: what the page hands the reader, uncompressed.
std::vector<uint8_t> Psf1(const ScreenFont& font) {
    // A PSF1 header is four bytes: the magic 36h 04h, a mode, and the bytes per glyph. Mode 0
    // means 256 glyphs and no Unicode table, so a font of 16 rows makes 4 + 256 * 16 = 4100 bytes.
    std::vector<uint8_t> bytes(4 + font.glyphs.size());
    bytes[0] = 0x36;
    bytes[1] = 0x04;
    bytes[2] = 0x00;
    bytes[3] = static_cast<uint8_t>(font.height);
    std::copy(font.glyphs.begin(), font.glyphs.end(), bytes.begin() + 4);
    return bytes;
}

} // namespace

SiteFontSource DefaultSiteFontSource() {
    return {DefaultScreenFont, "/usr/share/doc/console-data/copyright",
            "/usr/share/common-licenses/GPL-2"};
}

bool WriteSite(const std::string& issuePath, const std::string& dir, const SiteFontSource& fonts,
               std::vector<std::string>& warnings, std::vector<std::string>& replaced,
               std::string& error) {
    // `replaced` starts afresh on each call, while `warnings` is only added to and keeps what the
    // caller had in it.
    replaced.clear();
    if (SiteReaderFileCount == 0) {
        error = "this textzine-pack was built without the browser reader "
                "(configure the build with -DTEXTZINE_BROWSER=ON)";
        return false;
    }
    // The site copies the whole file, and the page fetches all of it: no more is taken than
    // an issue needs with its bodies laid out without gaps.
    std::vector<uint8_t> issue;
    FileIdentity issueIdentity;
    int issueFd = -1;
    uint64_t issueSize = 0;
    if (!OpenRegularFile(issuePath, MaxIssueFileBytes, issueFd, issueSize, issueIdentity, error))
        return false;
    // Tested on the size from opening, before the body is read, so an oversized file is never
    // loaded.
    if (issueSize > MaxValidIssueBytes) {
        error = "will not put " + PrintableText(issuePath) + " on a site: it is " +
                std::to_string(issueSize) + " bytes long, more than 255 records and their " +
                "bodies laid out without gaps take (" + std::to_string(MaxValidIssueBytes) +
                " bytes); textzine-pack build lays an issue out so";
        close(issueFd);
        return false;
    }
    // The result is kept so that the descriptor is closed whether or not the read worked.
    const bool read = ReadAt(issueFd, issuePath, 0, static_cast<size_t>(issueSize), issue, error);
    close(issueFd);
    if (!read) return false;
    // Findings are passed on as warnings and do not stop the site from being written.
    for (const std::string& finding : ListIssue(issue).findings) {
        warnings.push_back(issuePath + ": " + finding);
    }
    ScreenFont font;
    if (!LoadScreenFont(fonts.font, font, error)) return false;
    // Psf1 stores the height in one byte, and this test ensures it is 16 by then.
    if (font.height != CellHeight) {
        error = fonts.font + ": the reader's cells take a font of 16 rows";
        return false;
    }
    std::vector<uint8_t> notice, licence;
    if (!ReadRegularFile(fonts.notice, MaxNoticeBytes, notice, error) ||
        !ReadRegularFile(fonts.licence, MaxNoticeBytes, licence, error)) {
        return false;
    }
    notice.insert(notice.begin(), NoticePreface.begin(), NoticePreface.end());

    // What goes where, in the order it is written.
    std::vector<FolderFile> outputs;
    for (int i = 0; i < SiteReaderFileCount; ++i) {
        const SiteFile& file = SiteReaderFiles[i];
        outputs.push_back({file.name, std::vector<uint8_t>(file.bytes, file.bytes + file.size)});
    }
    outputs.push_back({"default8x16.psf", Psf1(font)});
    outputs.push_back({NoticeName, notice});
    outputs.push_back({"GPL-2.txt", licence});
    // These are the same bytes that ListIssue looked at above; the issue is not read a second
    // time.
    outputs.push_back({"ARTICLES.DAT", issue});

    return WriteFolderFiles(dir, outputs, {issueIdentity}, &HoldsOurSite, "site", issuePath,
                            "ARTICLES.DAT", replaced, error);
}
