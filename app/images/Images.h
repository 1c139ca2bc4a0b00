// The screen images built into the reader: blocks of whole text rows in the layout of colour
// text memory (character, attribute; 80 cells a row), compiled in from the ANSI art sources in
// this folder.
#pragma once

#include <cstdint>

inline constexpr int IntroImageRows = 63;
inline constexpr int MainMenuImageRows = 25;
inline constexpr int FixedArticleBannerImageRows = 8;
inline constexpr int TextsMenuImageRows = 24;
inline constexpr int ArticleHeaderImageRows = 7;
inline constexpr int ViewsMenuImageRows = 25;
inline constexpr int GalleryMenuImageRows = 24;
inline constexpr int TopTenImageRows = 23;
inline constexpr int TopFiveImageRows = 23;
inline constexpr int FarewellImageRows = 17;

extern const uint8_t IntroImage[IntroImageRows * 160];
extern const uint8_t MainMenuImage[MainMenuImageRows * 160];
extern const uint8_t FixedArticleBannerImage[FixedArticleBannerImageRows * 160];
extern const uint8_t TextsMenuImage[TextsMenuImageRows * 160];
extern const uint8_t ArticleHeaderImage[ArticleHeaderImageRows * 160];
extern const uint8_t ViewsMenuImage[ViewsMenuImageRows * 160];
extern const uint8_t GalleryMenuImage[GalleryMenuImageRows * 160];
extern const uint8_t TopTenImage[TopTenImageRows * 160];
extern const uint8_t TopFiveImage[TopFiveImageRows * 160];
extern const uint8_t FarewellImage[FarewellImageRows * 160];

// Copies an image to the start of text memory.
void DrawImage(const uint8_t* image, int rows);
