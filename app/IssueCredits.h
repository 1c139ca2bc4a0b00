// Texts that belong to this issue of the magazine and are built into the reader with its art:
// the writer's handle shown on the fixed articles' banner, and the credit labels of the
// gallery's two ranked lists, place 1 first.
#pragma once

#include "articles/IssueLayout.h"

inline constexpr const char* WriterHandle = "kRuSh";

inline constexpr const char* TopTenCredits[TopTenPlaces] = {
    "SUPRISE!!!!!!!", "Vexel",     "Dr. Halftone", "Multiple Artists", "Quintessa",
    "Bitfrost",       "n0rthstar", "Mauve Mantis", "Lowbyte",          "Ctrl Freak",
};

inline constexpr const char* TopFiveCredits[TopFivePlaces] = {
    "SUPRISE!!!!!!!", "Vexel", "Quintessa", "Lowbyte", "Bitfrost",
};
