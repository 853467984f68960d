// The tag formats that the content object writes, as functions on the bytes of a whole file. The
// tags themselves are TagLib's, rendered from the pairs with the add-in's own name rules (tags/);
// where each lies follows its format's own layout: ID3v2 before the audio, APEv2 and then ID3v1 at
// the end.
#pragma once

#include "tags/TagNames.h"
#include "zup_tagtype.h"

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

namespace zup::zupctrl {

// One pair as the add-in handed it over: the name converted from the ANSI code page, the value as
// given (UTF-16, never empty).
using TagField = tags::TagPair;
using TagFields = tags::TagPairs;

// Where the tags of a file lie: [0, id3v2End) ID3v2 tags, [id3v2End, apeStart) audio,
// [apeStart, id3v1Start) an APE tag, [id3v1Start, size) an ID3v1 tag. Each region may be empty.
// Only well-formed tags count: bytes that merely look like one stay audio.
struct TagRegions {
    std::size_t id3v2End = 0;
    std::size_t apeStart = 0;
    std::size_t id3v1Start = 0;
};
TagRegions LocateTags(const std::string& file);

// The 128-byte ID3v1.1 tag, or empty when no field has a place in it. Text is in the ANSI code page,
// each field cut between characters.
std::string BuildId3v1(const TagFields& fields);
// The APEv2 tag with header and footer, or empty when no field has a valid item key.
std::string BuildApeTag(const TagFields& fields);
// The ID3v2.4 tag, or empty when it would hold no frame. When `reuse` (the size of the ID3v2 tags
// the file already has) leaves room enough, the tag is padded to exactly that size, so that the
// audio behind it stays where it is.
std::string BuildId3v2(const TagFields& fields, std::size_t reuse);

// The whole file with the tags of `kinds` replaced by tags built from `fields`; tags of other kinds
// and the audio are kept byte for byte.
std::string RebuildFile(const std::string& file, const TagFields& fields, unsigned kinds);

}  // namespace zup::zupctrl
