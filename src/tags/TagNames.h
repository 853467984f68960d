// The track's tags as the add-in's own writer takes them, and the field each name stands for.
#pragma once

#include <taglib/tpropertymap.h>

#include <string>
#include <vector>

namespace zup::tags {

// One pair as the host set it: the name (converted from the ANSI code page), the value (UTF-16,
// never empty).
struct TagPair {
    std::wstring name;
    std::wstring value;
};
using TagPairs = std::vector<TagPair>;

// The property key under which TagLib writes a field of `name` into every format. The usual names
// (title, artist, album, album artist, track, disc, date or year, genre, comment, composer, ...; see
// kUsualNames) match without regard to letter case and give that field's key; any other name is its
// own key, in upper case as TagLib keeps keys, and lands where the format keeps free-form fields.
TagLib::String PropertyKey(const std::wstring& name);

// The pairs as properties, one value per key; a later pair whose name gives the same key replaces an
// earlier one.
TagLib::PropertyMap ToProperties(const TagPairs& pairs);

}  // namespace zup::tags
