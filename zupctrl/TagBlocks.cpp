// The three tags of the host's kinds, rendered by TagLib.
#include "TagFormats.h"

#include "common/TextConversion.h"

#include <taglib/apetag.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>

namespace zup::zupctrl {

namespace {

std::string Bytes(const TagLib::ByteVector& v) { return std::string(v.data(), v.size()); }

// The leading decimal number of `text`, as in "7/12" or "2003-05-12"; 0 when it has none.
unsigned LeadingNumber(const TagLib::String& text) {
    unsigned n = 0;
    for (wchar_t c : text.toWString()) {
        if (c < L'0' || c > L'9' || n > 100000) break;
        n = n * 10 + static_cast<unsigned>(c - L'0');
    }
    return n;
}

// The ANSI form of `text`, cut to at most `limit` bytes before the character that would cross it,
// never between a lead and a trail byte.
TagLib::String AnsiCut(const TagLib::String& text, std::size_t limit) {
    std::string ansi = Narrow(text.toWString());
    std::size_t keep = 0;
    for (std::size_t i = 0; i < ansi.size();) {
        const std::size_t length = ::IsDBCSLeadByte(static_cast<BYTE>(ansi[i])) && i + 1 < ansi.size() ? 2 : 1;
        if (i + length > limit) break;
        i += length;
        keep = i;
    }
    ansi.resize(keep);
    return TagLib::String(Widen(ansi));
}

// ID3v1 text in the ANSI code page, as the host's own library writes it.
class AnsiText final : public TagLib::ID3v1::StringHandler {
public:
    TagLib::String parse(const TagLib::ByteVector& data) const override {
        return TagLib::String(Widen(std::string(data.data(), ::strnlen(data.data(), data.size()))));
    }
    TagLib::ByteVector render(const TagLib::String& s) const override {
        const std::string ansi = Narrow(s.toWString());
        return TagLib::ByteVector(ansi.data(), static_cast<unsigned int>(ansi.size()));
    }
};

const TagLib::String* First(const TagLib::PropertyMap& p, const char* key) {
    const auto it = p.find(key);
    return it == p.end() || it->second.isEmpty() ? nullptr : &it->second.front();
}

}  // namespace

std::string BuildId3v1(const TagFields& fields) {
    static const AnsiText ansi;
    TagLib::ID3v1::Tag::setStringHandler(&ansi);
    const TagLib::PropertyMap p = tags::ToProperties(fields);
    TagLib::ID3v1::Tag tag;
    bool any = false;
    // Each text is cut here, between characters: TagLib cuts the bytes at the field's end.
    const struct {
        const char* key;
        std::size_t size;
        void (TagLib::ID3v1::Tag::*set)(const TagLib::String&);
    } texts[] = {{"TITLE", 30, &TagLib::ID3v1::Tag::setTitle},
                 {"ARTIST", 30, &TagLib::ID3v1::Tag::setArtist},
                 {"ALBUM", 30, &TagLib::ID3v1::Tag::setAlbum},
                 {"COMMENT", 28, &TagLib::ID3v1::Tag::setComment},
                 {"GENRE", 255, &TagLib::ID3v1::Tag::setGenre}};
    for (const auto& t : texts) {
        if (const TagLib::String* value = First(p, t.key)) {
            (tag.*t.set)(AnsiCut(*value, t.size));
            any = true;
        }
    }
    // The year of a date, the number of a track ("7/12"): what leads the text.
    if (const TagLib::String* date = First(p, "DATE")) {
        tag.setYear(LeadingNumber(*date) <= 9999 ? LeadingNumber(*date) : 0);
        any = true;
    }
    if (const TagLib::String* track = First(p, "TRACKNUMBER")) {
        tag.setTrack(LeadingNumber(*track) <= 255 ? LeadingNumber(*track) : 0);
        any = true;
    }
    return any ? Bytes(tag.render()) : std::string();
}

std::string BuildApeTag(const TagFields& fields) {
    TagLib::APE::Tag tag;
    tag.setProperties(tags::ToProperties(fields));  // names that are no valid item key are left out
    return tag.itemListMap().isEmpty() ? std::string() : Bytes(tag.render());
}

std::string BuildId3v2(const TagFields& fields, std::size_t reuse) {
    TagLib::ID3v2::Tag tag;
    tag.setProperties(tags::ToProperties(fields));
    if (tag.frameList().isEmpty()) return {};
    std::string out = Bytes(tag.render(TagLib::ID3v2::v4));
    // Behind the header, the frames (each a 10-byte header with a 7-bit-per-byte size, and its
    // content), then TagLib's padding. Where the old tags leave room, the padding fills it instead.
    std::size_t frames = TagLib::ID3v2::Header::size();
    while (frames + 10 <= out.size() && out[frames] != '\0') {
        std::size_t size = 0;
        for (std::size_t i = frames + 4; i < frames + 8; ++i) size = size << 7 | (static_cast<unsigned char>(out[i]) & 0x7F);
        frames += 10 + size;
    }
    if (reuse >= frames && frames <= out.size() && reuse - TagLib::ID3v2::Header::size() <= 0x0FFFFFFF) {
        out.resize(frames);
        out.resize(reuse, '\0');
        const std::size_t body = reuse - TagLib::ID3v2::Header::size();
        for (int i = 0; i < 4; ++i) out[6 + i] = static_cast<char>(body >> (21 - 7 * i) & 0x7F);
    }
    return out;
}

}  // namespace zup::zupctrl
