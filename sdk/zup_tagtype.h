// TagType: the kinds of tag written into an encoded file after a run, as a bit set; a preset's
// `tagtype` holds one. The host's tagging library writes the first three: the add-in hands those
// bits to CreateStdContent unchanged. The native kind is the add-in's own: it writes the tags in the
// form of the file's container itself, and never hands that bit to CreateStdContent. The values are
// those that users write in preset files: they never change.
#pragma once

namespace tag_type {
inline constexpr int None = 0;
inline constexpr int Id3v1 = 1;
inline constexpr int Ape = 4;
inline constexpr int Id3v2 = 8;
inline constexpr int Native = 16;

// The kinds of the host's tagging library.
inline constexpr int HostKinds = Id3v1 | Ape | Id3v2;
}  // namespace tag_type
