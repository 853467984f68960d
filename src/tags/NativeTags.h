// The add-in's own tag writer: the track's tags in the form of the encoded file's container
// (Vorbis comments in FLAC and Ogg, MP4 atoms, ID3v2.4 in MP3, APEv2 in Musepack, APE and WavPack),
// written with TagLib after the encoder has ended.
//
// The file is never edited in place. The tagged file is written beside it and read back, and only
// then replaces it: a file that cannot be read as its container, cannot be replaced (read-only, in
// use), or a disk that fills up leave the file exactly as the encoder wrote it. What that costs is
// one more copy of the file: written once, beside it, for as long as the tagging takes.
#pragma once

#include "tags/Container.h"
#include "tags/EditStream.h"
#include "tags/TagNames.h"

#include <windows.h>

#include <string>

namespace zup::tags {

enum class NativeTagStatus {
    Written,     // the file now holds the tags
    NoTags,      // there were none to write; the file is as it was
    LeftToHost,  // the container's own tags are a kind the host's library writes for this preset
    Failed,      // the file is as it was; `why` says what went wrong
};

struct NativeTagResult {
    NativeTagStatus status;
    Container container;
    std::wstring why;
};

// The file operations the writer makes that a test may make fail (a full disk, a replace that the
// system refuses).
struct NativeTagPlatform {
    WriteFileFn writeFile = ::WriteFile;
    BOOL(WINAPI* moveFileEx)(LPCWSTR from, LPCWSTR to, DWORD flags) = ::MoveFileExW;
};

// The suffix of the file beside the destination that holds the tagged copy until it replaces it.
inline constexpr wchar_t kTaggingSuffix[] = L"_zup_tags.tmp";

// Writes `tags` into the file at `path` in its container's own form, each pair replacing the field
// of its name and the file's other fields kept. `hostKinds` are the host's kinds (tag_type bits) of
// the same preset: a container whose own tags are one of them is left to the host's library, so
// that the two never write the same kind of tag into one file. Never throws.
NativeTagResult WriteNativeTags(const std::wstring& path, const TagPairs& tags, int hostKinds,
                                const NativeTagPlatform& platform = NativeTagPlatform()) noexcept;

}  // namespace zup::tags
