// The largest files textzine-pack reads; hosts/common/SafeFiles.h is how it reads and writes.
#pragma once

#include "articles/ArticleFormat.h"
#include "hosts/common/SafeFiles.h"

#include <cstdint>

// The largest inputs taken. A source holds one article body, at most 409 rows however it is
// drawn; 8 MiB leaves room for the heaviest ANSI art. An article file ends at the latest where
// the furthest body a record can name ends.
inline constexpr uint64_t MaxManifestBytes = 1u << 20;
inline constexpr uint64_t MaxSourceBytes = 8u << 20;
inline constexpr uint64_t MaxIssueFileBytes = 0x7FFFFFFFull + MaxBodyLength;
// The largest issue with its bodies laid out without gaps, as a builder lays them out: the
// index of 255 records and the record after it, and 255 bodies of the longest length. A copy
// of an issue (a site) takes no more.
inline constexpr uint64_t MaxValidIssueBytes =
    static_cast<uint64_t>(MaxRecords + 1) * RecordSize +
    static_cast<uint64_t>(MaxRecords) * static_cast<uint64_t>(MaxBodyLength);
