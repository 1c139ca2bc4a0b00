// The face as the reader shows it: for each of the ten screen images, the issue's own
// art where ARTICLES.DAT holds it and the built-in art otherwise, and the issue's own texts
// where it gives them. The face is looked for once, at start-up; an image is read into the heap
// when its screen draws and released after. A face record that cannot be used (a wrong length,
// a body past the end of the file, a failed read, no room on the heap) is left out with a note
// in the trace, and the built-in part shows: a face never stops the program.
#pragma once

#include "articles/IssueFace.h"
#include "toolkit/ShortString.h"

#include <cstdint>

// Looks for the face's records in the article index, checks them against the file and reads
// the texts. Called once, after the index is loaded; without it the built-in face shows.
void LoadFace();

// The image that `id`'s screen draws: the issue's, read into a heap block, or the built-in one.
// Every TakeFaceImage is followed by ReleaseFaceImage with the same id and the pointer it gave.
const uint8_t* TakeFaceImage(FaceImageId id);
void ReleaseFaceImage(FaceImageId id, const uint8_t* image);

// The backdrop of `id`'s screen copied into text memory from its start: the or the
// built-in one, the same block copy to the same place, the heap block released at once.
void DrawFaceImage(FaceImageId id);

// Text `slot` (FaceWriter, FaceTopTenCredit + p - 1, ...): the issue's, or `builtIn`.
ShortString FaceText(int slot, const ShortString& builtIn);
