#include "tags/TagNames.h"

#include <windows.h>

namespace zup::tags {
namespace {

// The names a host or a WAV file's INFO list gives the usual fields, and the keys TagLib writes
// them under: Vorbis comments, MP4 atoms, ID3v2 frames and APE items alike.
const struct {
    const wchar_t* name;
    const char* key;
} kUsualNames[] = {
    {L"title", "TITLE"},
    {L"artist", "ARTIST"},
    {L"album", "ALBUM"},
    {L"album artist", "ALBUMARTIST"},
    {L"albumartist", "ALBUMARTIST"},
    {L"album_artist", "ALBUMARTIST"},
    {L"track", "TRACKNUMBER"},
    {L"tracknumber", "TRACKNUMBER"},
    {L"track number", "TRACKNUMBER"},
    {L"disc", "DISCNUMBER"},
    {L"disk", "DISCNUMBER"},
    {L"discnumber", "DISCNUMBER"},
    {L"disc number", "DISCNUMBER"},
    {L"date", "DATE"},
    {L"year", "DATE"},
    {L"genre", "GENRE"},
    {L"comment", "COMMENT"},
    {L"composer", "COMPOSER"},
    {L"lyricist", "LYRICIST"},
    {L"conductor", "CONDUCTOR"},
    {L"copyright", "COPYRIGHT"},
    {L"publisher", "LABEL"},
    {L"label", "LABEL"},
    {L"lyrics", "LYRICS"},
    {L"bpm", "BPM"},
    {L"isrc", "ISRC"},
    {L"encoded by", "ENCODEDBY"},
    {L"encodedby", "ENCODEDBY"},
};

bool SameName(const std::wstring& a, const wchar_t* b) {
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b, -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

TagLib::String PropertyKey(const std::wstring& name) {
    for (const auto& usual : kUsualNames)
        if (SameName(name, usual.name)) return usual.key;
    return TagLib::String(name).upper();
}

TagLib::PropertyMap ToProperties(const TagPairs& pairs) {
    TagLib::PropertyMap properties;
    for (const TagPair& pair : pairs) {
        const TagLib::String key = PropertyKey(pair.name);
        if (!key.isEmpty()) properties.replace(key, TagLib::StringList(TagLib::String(pair.value)));
    }
    return properties;
}

}  // namespace zup::tags
