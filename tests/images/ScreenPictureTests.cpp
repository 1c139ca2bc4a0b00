// Pictures of the screen: cells drawn from the console font as a VGA draws them.
#include "hosts/record/ScreenPicture.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A font whose every glyph row is `bits`, so that each pixel's source is plain.
ScreenFont FlatFont(uint8_t bits) {
    ScreenFont font;
    font.height = 16;
    font.glyphs.assign(256 * 16, bits);
    return font;
}

std::vector<uint8_t> OneRow(uint8_t ch, uint8_t attribute) {
    std::vector<uint8_t> cells(160, 0);
    cells[0] = ch;
    cells[1] = attribute;
    return cells;
}

// The colour of pixel (x, y).
std::vector<int> Pixel(const ScreenPicture& p, int x, int y) {
    const uint8_t* at = p.pixels.data() + (static_cast<size_t>(y) * p.width + x) * 3;
    return {at[0], at[1], at[2]};
}

TEST(ScreenPicture, CellsAreNineByNineteenAndTheNinthColumnRepeatsOnlyForLineDrawing) {
    const ScreenFont font = FlatFont(0x01); // only the eighth column set
    const PictureColours colours = DefaultPictureColours();
    const struct {
        uint8_t ch;
        bool ninthLit;
    } cases[] = {{0xBF, false}, {0xC0, true},  {0xDB, true},
                 {0xDF, true},  {0xE0, false}, {'A', false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.ch));
        const ScreenPicture p = DrawCells(OneRow(c.ch, 0x0F).data(), 1, colours, font);
        ASSERT_EQ(p.width, 720);
        ASSERT_EQ(p.height, 16);
        EXPECT_EQ(Pixel(p, 7, 5), (std::vector<int>{255, 255, 255}));
        EXPECT_EQ(Pixel(p, 8, 5),
                  c.ninthLit ? (std::vector<int>{255, 255, 255}) : (std::vector<int>{0, 0, 0}));
    }
}

TEST(ScreenPicture, ColoursAreTheDacsScaledAndBlinkFollowsItsPhase) {
    const ScreenFont font = FlatFont(0x80); // only the first column set
    PictureColours colours = DefaultPictureColours();
    colours.colours[1][0] = 63;                           // blue made (63, 0, 42)
    const std::vector<uint8_t> cells = OneRow('X', 0x9E); // blink, blue paper, yellow ink
    colours.blinkEnabled = true;
    colours.blinkOn = true;
    ScreenPicture p = DrawCells(cells.data(), 1, colours, font);
    EXPECT_EQ(Pixel(p, 0, 0), (std::vector<int>{255, 255, 85})); // yellow ink
    EXPECT_EQ(Pixel(p, 1, 0), (std::vector<int>{255, 0, 170}));  // the changed blue
    colours.blinkOn = false;
    p = DrawCells(cells.data(), 1, colours, font);
    EXPECT_EQ(Pixel(p, 0, 0), (std::vector<int>{255, 0, 170})); // ink hidden
    colours.blinkEnabled = false; // bit 7 brightens the paper: light blue
    p = DrawCells(cells.data(), 1, colours, font);
    EXPECT_EQ(Pixel(p, 0, 0), (std::vector<int>{255, 255, 85}));
    EXPECT_EQ(Pixel(p, 1, 0), (std::vector<int>{85, 85, 255}));
}

TEST(ScreenPicture, TheConsoleFontIsInCodePage437Order) {
    ScreenFont font;
    std::string error;
    ASSERT_TRUE(LoadScreenFont(DefaultScreenFont, font, error)) << error;
    ASSERT_EQ(font.height, 16);
    auto glyph = [&](int ch) { return font.glyphs.data() + ch * 16; };
    const uint8_t full[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                              0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(glyph(0xDB), full, 16), 0); // full block
    // The half blocks split the cell as the VGA font does, seven rows over nine.
    EXPECT_EQ(std::memcmp(glyph(0xDF), full, 7), 0); // upper half
    EXPECT_EQ(glyph(0xDF)[15], 0);
    EXPECT_EQ(std::memcmp(glyph(0xDC) + 8, full, 8), 0); // lower half
    EXPECT_EQ(glyph(0xDC)[0], 0);
    EXPECT_EQ(glyph(0xDD)[3], 0xF0); // left half
    EXPECT_EQ(glyph(0xDE)[3], 0x0F); // right half
    EXPECT_EQ(std::memcmp(glyph(' '), std::vector<uint8_t>(16, 0).data(), 16), 0);
}

TEST(ScreenPicture, ANonFontFileIsRefused) {
    const ScratchDir scratch("textzine-font");
    const std::string path = (scratch.path / "not-a-font.psf").string();
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("hello, this is not a font", f);
    std::fclose(f);
    ScreenFont font;
    std::string error;
    EXPECT_FALSE(LoadScreenFont(path, font, error));
    EXPECT_NE(error.find("not a PSF font"), std::string::npos) << error;
    EXPECT_FALSE(LoadScreenFont(path + ".missing", font, error));
}

} // namespace
