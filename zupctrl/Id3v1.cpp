// ID3v1.1: the last 128 bytes of the file. "TAG", title 30, artist 30, album 30, year 4, comment 28,
// a zero byte and the track number (or comment 30 without a track), genre 1. Text is in the ANSI
// code page, cut to the field and padded with zeros.
#include "TagFormats.h"

#include <cstring>

namespace {

// The genres of the format's own table; a genre the table lacks is written as 255 (none).
const wchar_t* const kGenres[] = {
    L"Blues", L"Classic Rock", L"Country", L"Dance", L"Disco", L"Funk", L"Grunge", L"Hip-Hop", L"Jazz",
    L"Metal", L"New Age", L"Oldies", L"Other", L"Pop", L"R&B", L"Rap", L"Reggae", L"Rock", L"Techno",
    L"Industrial", L"Alternative", L"Ska", L"Death Metal", L"Pranks", L"Soundtrack", L"Euro-Techno",
    L"Ambient", L"Trip-Hop", L"Vocal", L"Jazz+Funk", L"Fusion", L"Trance", L"Classical", L"Instrumental",
    L"Acid", L"House", L"Game", L"Sound Clip", L"Gospel", L"Noise", L"AlternRock", L"Bass", L"Soul",
    L"Punk", L"Space", L"Meditative", L"Instrumental Pop", L"Instrumental Rock", L"Ethnic", L"Gothic",
    L"Darkwave", L"Techno-Industrial", L"Electronic", L"Pop-Folk", L"Eurodance", L"Dream",
    L"Southern Rock", L"Comedy", L"Cult", L"Gangsta", L"Top 40", L"Christian Rap", L"Pop/Funk",
    L"Jungle", L"Native American", L"Cabaret", L"New Wave", L"Psychadelic", L"Rave", L"Showtunes",
    L"Trailer", L"Lo-Fi", L"Tribal", L"Acid Punk", L"Acid Jazz", L"Polka", L"Retro", L"Musical",
    L"Rock & Roll", L"Hard Rock"};

constexpr BYTE kNoGenre = 255;

// The leading decimal number of `text` (after blanks), as in "3/12"; -1 when it has none or it is
// too large.
long LeadingNumber(const std::wstring& text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == L' ') ++i;
    long n = -1;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        n = (n < 0 ? 0 : n) * 10 + (text[i] - L'0');
        if (n > 100000) return -1;
    }
    return n;
}

// A genre number: the whole text in digits, or "(17)" as ID3v2 writes it, with or without a name
// behind. -1 for anything else.
long GenreNumber(const std::wstring& genre) {
    const bool paren = !genre.empty() && genre[0] == L'(';
    std::size_t i = paren ? 1 : 0;
    long n = -1;
    for (; i < genre.size() && genre[i] >= L'0' && genre[i] <= L'9' && n < 1000; ++i)
        n = (n < 0 ? 0 : n) * 10 + (genre[i] - L'0');
    if (n < 0) return -1;
    if (paren) return i < genre.size() && genre[i] == L')' ? n : -1;
    return i == genre.size() ? n : -1;
}

// A number or a name of the table, in any letter case.
BYTE GenreByte(const std::wstring& genre) {
    const long number = GenreNumber(genre);
    if (number >= 0 && number < kNoGenre) return static_cast<BYTE>(number);
    for (std::size_t i = 0; i < sizeof kGenres / sizeof kGenres[0]; ++i) {
        if (::CompareStringOrdinal(genre.c_str(), -1, kGenres[i], -1, TRUE) == CSTR_EQUAL)
            return static_cast<BYTE>(i);
    }
    return kNoGenre;
}

void PutText(std::string& tag, std::size_t offset, std::size_t size, const std::wstring& value) {
    const std::string text = ToAnsiCut(value, size);
    std::memcpy(&tag[offset], text.data(), text.size());
}

}  // namespace

std::string BuildId3v1(const TagFields& fields) {
    const std::wstring* title = nullptr;
    const std::wstring* artist = nullptr;
    const std::wstring* album = nullptr;
    const std::wstring* year = nullptr;
    const std::wstring* comment = nullptr;
    const std::wstring* track = nullptr;
    const std::wstring* genre = nullptr;
    for (const TagField& f : fields) {
        switch (ClassifyFieldName(f.name)) {
        case KnownField::Title: title = &f.value; break;
        case KnownField::Artist: artist = &f.value; break;
        case KnownField::Album: album = &f.value; break;
        case KnownField::Year: year = &f.value; break;
        case KnownField::Comment: comment = &f.value; break;
        case KnownField::Track: track = &f.value; break;
        case KnownField::Genre: genre = &f.value; break;
        case KnownField::None: break;
        }
    }
    if (!title && !artist && !album && !year && !comment && !track && !genre) return {};

    std::string tag(128, '\0');
    std::memcpy(&tag[0], "TAG", 3);
    if (title) PutText(tag, 3, 30, *title);
    if (artist) PutText(tag, 33, 30, *artist);
    if (album) PutText(tag, 63, 30, *album);
    if (year) PutText(tag, 93, 4, *year);
    const long number = track ? LeadingNumber(*track) : -1;
    const bool hasTrack = number >= 1 && number <= 255;
    if (comment) PutText(tag, 97, hasTrack ? 28 : 30, *comment);
    if (hasTrack) tag[126] = static_cast<char>(number);  // byte 125 stays zero: the v1.1 marker
    tag[127] = static_cast<char>(genre ? GenreByte(*genre) : kNoGenre);
    return tag;
}
