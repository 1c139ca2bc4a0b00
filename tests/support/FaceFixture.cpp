/*
 * Builds a complete test issue in memory, from single cells up to a list of articles ready to be
 * written out. Image bodies are filled by image and row, the texts go into fixed-size slots, and
 * IssueWithFace appends both to the plain articles. Nothing is kept between calls, so each caller
 * gets its own copy to change.
 */
#include "tests/support/FaceFixture.h"

#include "articles/IssueFace.h"
#include "articles/IssueLayout.h"

uint8_t FaceLetter(int id) {
    return static_cast<uint8_t>('a' + id);
}
// Runs from 0x10 to 0x6F, so bit 7, the blink bit, stays clear. Row 1 gives 0x11 and row 25 gives
// 0x29; rows 96 apart share a value.
uint8_t FaceRowAttr(int row) {
    return static_cast<uint8_t>(0x10 + row % 0x60);
}
std::string FaceImageBody(int id, int rows) {
    std::string body;
    // Rows count from 1 here, so the first row's attribute is 0x11, not 0x10.
    for (int r = 1; r <= rows; ++r) {
        for (int c = 0; c < 80; ++c) {
            body += static_cast<char>(FaceLetter(id));
            body += static_cast<char>(FaceRowAttr(r));
        }
    }
    return body;
}

std::string FaceTextsBody(const std::vector<std::string>& texts) {
    std::string body(FaceTextsBodyLength, '\0');
    for (size_t slot = 0; slot < texts.size(); ++slot) {
        body[slot * RowBytes] = static_cast<char>(texts[slot].size());
        // Replaces as many bytes as it writes, so later slots keep their place. A text must fit in
        // RowBytes - 1 characters.
        body.replace(slot * RowBytes + 1, texts[slot].size(), texts[slot]);
    }
    return body;
}

std::vector<std::string> TestTexts() {
    // Slots not set below stay empty and are stored with length 0.
    std::vector<std::string> texts(FaceTextCount);
    texts[FaceWriter] = "Zed";
    for (int p = 1; p <= TopTenPlaces; ++p)
        texts[FaceTopTenCredit + p - 1] = "Ten" + std::to_string(p);
    for (int p = 1; p <= TopFivePlaces; ++p)
        texts[FaceTopFiveCredit + p - 1] = "Five" + std::to_string(p);
    texts[FaceFarewellLine] = "|14Bye |02now";
    texts[FaceDosName] = "acme1";
    return texts;
}

std::vector<FixtureArticle> Articles() {
    auto rows = [](char letter, int count) {
        std::string body;
        for (int k = 0; k < count * 80; ++k) {
            body += letter;
            body += '\x07';
        }
        return body;
    };
    std::vector<FixtureArticle> articles = {
        {"NEWS", "", 2, rows('N', 5)},
        {"LEAVING", "", 2, rows('L', 5)},
        {"First", "by one", CategoryText, rows('T', 20)},
        {"Second", "by two", CategoryText, rows('U', 20)},
        {"Pic", "", CategoryPicture, rows('P', 25)},
    };
    for (int p = 1; p <= TopTenPlaces; ++p)
        articles.push_back({"#" + std::to_string(p), "", 4, rows('R', 25)});
    for (int p = 1; p <= TopFivePlaces; ++p)
        articles.push_back({"#" + std::to_string(p) + " LOGO", "", 4, rows('S', 25)});
    return articles;
}

std::vector<FixtureArticle> IssueWithFace() {
    std::vector<FixtureArticle> issue = Articles();
    for (int id = 0; id < FaceImageCount; ++id) {
        // The index in FaceImages is also the id that picks the letter, so reordering that table
        // changes what the cells show.
        issue.push_back(
            {FaceImages[id].title, "", CategoryFace, FaceImageBody(id, FaceImages[id].rows)});
    }
    issue.push_back({FaceTextsTitle, "", CategoryFace, FaceTextsBody(TestTexts())});
    return issue;
}
