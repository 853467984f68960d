// Finding the tags a file already has, and putting the file together again around new ones.
#include "TagFormats.h"

#include <cstring>

namespace zup::zupctrl {

namespace {

unsigned long Le32(const std::string& b, std::size_t at) {
    return static_cast<unsigned long>(static_cast<BYTE>(b[at])) | static_cast<unsigned long>(static_cast<BYTE>(b[at + 1])) << 8 |
           static_cast<unsigned long>(static_cast<BYTE>(b[at + 2])) << 16 |
           static_cast<unsigned long>(static_cast<BYTE>(b[at + 3])) << 24;
}

bool StartsWith(const std::string& b, std::size_t at, const char* text) {
    const std::size_t n = std::strlen(text);
    return at + n <= b.size() && b.compare(at, n, text) == 0;
}

// The size of the well-formed ID3v2 tag at `at`, or 0.
std::size_t Id3v2SizeAt(const std::string& b, std::size_t at) {
    if (!StartsWith(b, at, "ID3") || b.size() - at < 10) return 0;
    const BYTE major = static_cast<BYTE>(b[at + 3]);
    const BYTE minor = static_cast<BYTE>(b[at + 4]);
    const BYTE flags = static_cast<BYTE>(b[at + 5]);
    if (major < 2 || major > 4 || minor == 0xFF) return 0;
    std::size_t body = 0;
    for (int i = 0; i < 4; ++i) {
        const BYTE c = static_cast<BYTE>(b[at + 6 + i]);
        if (c & 0x80) return 0;
        body = body << 7 | c;
    }
    const std::size_t footer = major == 4 && (flags & 0x10) ? 10 : 0;
    const std::size_t size = 10 + body + footer;
    return size <= b.size() - at ? size : 0;
}

// The size of the APE tag (version 1 or 2) whose footer ends at `end`, header included, or 0. A tag
// whose header should be there but is not is left alone: its extent would be a guess.
std::size_t ApeSizeBefore(const std::string& b, std::size_t begin, std::size_t end) {
    if (end - begin < 32 || !StartsWith(b, end - 32, "APETAGEX")) return 0;
    const std::size_t footer = end - 32;
    const unsigned long version = Le32(b, footer + 8);
    const unsigned long size = Le32(b, footer + 12);
    const unsigned long flags = Le32(b, footer + 20);
    if ((version != 1000 && version != 2000) || (flags & 0x20000000u) || size < 32) return 0;
    const bool hasHeader = version == 2000 && (flags & 0x80000000u);
    const std::size_t total = static_cast<std::size_t>(size) + (hasHeader ? 32 : 0);
    if (total > end - begin) return 0;
    if (hasHeader && !StartsWith(b, end - total, "APETAGEX")) return 0;
    return total;
}

}  // namespace

TagRegions LocateTags(const std::string& file) {
    TagRegions r;
    // ID3v2 tags at the start; some files carry several in a row.
    for (std::size_t size; (size = Id3v2SizeAt(file, r.id3v2End)) != 0;) r.id3v2End += size;

    std::size_t end = file.size();
    // An APE footer at the very end rules out ID3v1: its last 128 bytes are APE's.
    if (end - r.id3v2End >= 128 && StartsWith(file, end - 128, "TAG") && !StartsWith(file, end - 32, "APETAGEX"))
        end -= 128;
    r.id3v1Start = end;
    r.apeStart = end - ApeSizeBefore(file, r.id3v2End, end);
    return r;
}

std::string RebuildFile(const std::string& file, const TagFields& fields, unsigned kinds) {
    const TagRegions r = LocateTags(file);
    std::string out = (kinds & tag_type::Id3v2) ? BuildId3v2(fields, r.id3v2End) : file.substr(0, r.id3v2End);
    out.append(file, r.id3v2End, r.apeStart - r.id3v2End);
    out += (kinds & tag_type::Ape) ? BuildApeTag(fields) : file.substr(r.apeStart, r.id3v1Start - r.apeStart);
    out += (kinds & tag_type::Id3v1) ? BuildId3v1(fields) : file.substr(r.id3v1Start);
    return out;
}

}  // namespace zup::zupctrl
