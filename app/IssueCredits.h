// Texts that belong to this issue of the magazine and are built into the reader with its art:
// the writer's handle shown on the fixed articles' banner, the credit labels of the gallery's
// two ranked lists, place 1 first, and the colour-coded farewell line left on the screen at the
// end. An issue's face may give its own (articles/IssueFace.h); textzine-pack writes these out
// as the built-in face.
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

inline constexpr const char* FarewellText =
    "|01So|04me|03whA|01r OvE|04r D|02Ah R|01AiN|06B|03o|05 Yo|01U Wi|03L |13Fi|05ND ZiRKO 5! ";

// The folder and the program at the DOS prompt the reader starts from.
inline constexpr const char* BuiltInDosName = "zirko5";
