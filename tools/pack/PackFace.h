// An issue's face in textzine-pack: the manifest's [face] table, its images checked against the
// reader's catalog (their sizes, the areas the reader writes over, the blink bit), the face's
// records after the articles, the face in the build's summary, the built-in face written out as
// files to start from, and pictures of the areas the reader writes over.
#pragma once

#include "articles/IssueFace.h"
#include "hosts/common/CellDrawing.h"
#include "tools/pack/Pack.h"

#include <string>
#include <toml++/toml.h>
#include <vector>

// The [face] table: a source for each image the issue gives (an empty source leaves the
// built-in image), and the texts in code page 437 (an empty text leaves the built-in one).
struct ManifestFace {
    bool present = false;
    std::string where; // "issue.toml:40: [face]"
    ManifestArticle images[FaceImageCount];
    std::string texts[FaceTextCount];
};

// Reads the [face] table into `face`; errors name the key and its line.
void ParseFaceTable(const toml::table& table, const std::string& name, const std::string& directory,
                    ManifestFace& face, PackMessages& messages);

// The face's records, to follow the articles: one per image the issue gives, read and checked,
// and the texts' record when it gives any text. Errors for an image of the wrong size; warnings
// for art that is not plain where the reader writes, and for the blink bit.
void LoadFaceRecords(const ManifestFace& face, std::vector<IssueArticle>& records,
                     PackMessages& messages, const BuildOptions& options,
                     std::vector<FileIdentity>* inputs);

// Whether `title` lies in the face's part of the titles (a to z taken as A to Z).
bool IsFaceTitle(const std::string& title);

// Whether a cell shows one colour all over: a blank (space, 00h, FFh) or a full block.
bool PlainCell(uint8_t character);

// The cells of `area` in `cells` (rows of 160 bytes) that the art does not leave plain, and the
// first of them (row, column) when there is one.
int UnplainCells(const std::vector<uint8_t>& cells, const FaceArea& area, int& firstRow,
                 int& firstColumn);

// "face: its own intro, main_menu and writer; the rest built in", from the records of a file;
// empty when the file holds no face.
std::string FaceSummary(const std::vector<uint8_t>& file);

// The built-in face: its ten images as art and its texts as a [face] table whose sources lie in
// `folder` (as a manifest beside it names them).
AnsiArt BuiltInFaceImage(FaceImageId id);
std::string BuiltInFaceTable(const std::string& folder);

// Image `id` as the VGA shows it, with the areas the reader writes over marked: each such cell
// drawn in inverse colours inside a white frame around its area.
ScreenPicture FaceAreasPicture(FaceImageId id, const std::vector<uint8_t>& cells,
                               const ScreenFont& font);

// textzine-pack face: writes into `dir` (made when missing, the user's own, new or empty or
// holding a face written here) the ten images as .ans, face.toml with the [face] table, and a
// picture of each image's areas as NAME-areas.png. `replaced` names the files that were there.
bool WriteBuiltInFace(const std::string& dir, const ScreenFont& font,
                      std::vector<std::string>& replaced, std::string& error);
