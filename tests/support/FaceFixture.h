// An issue with a face of its own for tests: small articles, then the face's ten images, each
// cell naming its image and its row, and its texts.
#pragma once

#include "tests/support/ArticleFile.h"

#include <cstdint>
#include <string>
#include <vector>

// Every cell of row r of face image `id` holds the image's own letter and an attribute that
// names the row, so a screen cell tells which image and which of its rows it shows.
uint8_t FaceLetter(int id);
uint8_t FaceRowAttr(int row);
std::string FaceImageBody(int id, int rows);

// The texts record's body: one row a text, a length byte and the characters.
std::string FaceTextsBody(const std::vector<std::string>& texts);

// The face's texts: writer "Zed", the credits "Ten1".."Ten10" and "Five1".."Five5", the
// farewell line "|14Bye |02now", the DOS name "acme1".
std::vector<std::string> TestTexts();

// An issue of a news, a farewell article, two texts ("First", "Second"), one picture ("Pic")
// and the ranked pictures, filled as rows of one letter each.
std::vector<FixtureArticle> Articles();

// The articles followed by the face: all ten images and the texts.
std::vector<FixtureArticle> IssueWithFace();
