// The article store: the index of ARTICLES.DAT held in memory for the whole run, look-up by
// title, and one article body loaded at a time.
#pragma once

#include "articles/ArticleFormat.h"
#include "toolkit/ShortString.h"

#include <cstdint>

struct ArticleIndex {
    ArticleRecord* records; // one heap block of `count` records, null while count is 0
    uint8_t count;
};

extern ArticleIndex articleIndex;
extern uint8_t* articleBody; // the body loaded last, null for a length of 0

inline constexpr const char* ArticleFileName = "ARTICLES.DAT";

void InitArticleStore();
void LoadArticleIndex();
int16_t FindArticle(ShortString title);
void LoadArticleBody(uint8_t record);
void FreeArticleBody(uint8_t record);
void FreeArticleIndex();
uint8_t CountArticles();
