#include "tools/pack/Site.h"

#include "hosts/common/CellDrawing.h"
#include "tools/pack/Pack.h"
#include "tools/pack/PackFiles.h"

#include <cstring>
#include <filesystem>

namespace {

constexpr uint64_t MaxNoticeBytes = 1u << 20;

bool WriteSiteFile(const std::filesystem::path& path, const void* data, size_t size,
                   const std::vector<FileIdentity>& inputs, std::string& error) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    return WriteNewFile(path.string(), std::vector<uint8_t>(bytes, bytes + size), inputs, error);
}

// The font as a PSF1 file: what the page hands the reader, uncompressed.
std::vector<uint8_t> Psf1(const ScreenFont& font) {
    std::vector<uint8_t> bytes = {0x36, 0x04, 0x00, static_cast<uint8_t>(font.height)};
    bytes.insert(bytes.end(), font.glyphs.begin(), font.glyphs.end());
    return bytes;
}

} // namespace

SiteFontSource DefaultSiteFontSource() {
    return {DefaultScreenFont, "/usr/share/doc/console-data/copyright",
            "/usr/share/common-licenses/GPL-2"};
}

bool WriteSite(const std::string& issuePath, const std::string& dir, const SiteFontSource& fonts,
               std::vector<std::string>& warnings, std::string& error) {
    if (SiteReaderFileCount == 0) {
        error = "this textzine-pack was built without the browser reader "
                "(configure the build with -DTEXTZINE_BROWSER=ON)";
        return false;
    }
    std::vector<uint8_t> issue;
    FileIdentity issueIdentity;
    if (!ReadRegularFile(issuePath, MaxIssueFileBytes, issue, error, &issueIdentity)) return false;
    for (const std::string& finding : ListIssue(issue).findings) {
        warnings.push_back(issuePath + ": " + finding);
    }
    ScreenFont font;
    if (!LoadScreenFont(fonts.font, font, error)) return false;
    if (font.height != CellHeight) {
        error = fonts.font + ": the reader's cells take a font of 16 rows";
        return false;
    }
    std::vector<uint8_t> notice, licence;
    if (!ReadRegularFile(fonts.notice, MaxNoticeBytes, notice, error) ||
        !ReadRegularFile(fonts.licence, MaxNoticeBytes, licence, error)) {
        return false;
    }
    const std::string preface =
        "default8x16.psf is the console font default8x16 of Debian's "
        "console-data package. Its copyright notice follows; the GNU "
        "General Public License, version 2, that it names is in GPL-2.txt.\n\n";
    notice.insert(notice.begin(), preface.begin(), preface.end());

    std::error_code code;
    std::filesystem::create_directories(dir, code);
    if (code || !std::filesystem::is_directory(dir, code)) {
        error = "cannot make the directory " + dir + (code ? ": " + code.message() : "");
        return false;
    }
    const std::filesystem::path out(dir);
    const std::vector<FileIdentity> inputs = {issueIdentity};
    for (int i = 0; i < SiteReaderFileCount; ++i) {
        const SiteFile& file = SiteReaderFiles[i];
        if (!WriteSiteFile(out / file.name, file.bytes, file.size, inputs, error)) return false;
    }
    const std::vector<uint8_t> psf = Psf1(font);
    if (!WriteSiteFile(out / "default8x16.psf", psf.data(), psf.size(), inputs, error) ||
        !WriteSiteFile(out / "FONT-COPYRIGHT.txt", notice.data(), notice.size(), inputs, error) ||
        !WriteSiteFile(out / "GPL-2.txt", licence.data(), licence.size(), inputs, error)) {
        return false;
    }
    // A site made in the issue's own folder already holds the issue.
    if (std::filesystem::equivalent(out / "ARTICLES.DAT", issuePath, code)) return true;
    return WriteSiteFile(out / "ARTICLES.DAT", issue.data(), issue.size(), inputs, error);
}
