// The last step of a run: the track's tags into the encoded file. The kinds of the host's library
// are handed to its tag writer, which never sees a name or a value interpreted; the native kind is
// written by the add-in itself, in the container's own form (tags/).
#pragma once

#include "encoder/EncoderContext.h"
#include "encoder/TagMap.h"

#include <windows.h>

#include <string>

namespace zup {

// Writes the native tags when `tagType` holds tag_type::Native, then opens `destination` through the
// host's CreateStreamOnFile, makes a content object of the other bits of `tagType` with
// CreateStdContent and sets the pairs of `tags` on it, the most recently added first. S_OK also for
// tag type 0 (nothing to write) and for a writer that takes no more pairs; S_FALSE when the native
// tags could not be written (and then their report is in the debug output: RunReport.h), the host
// offers no writer, or the file or the content object cannot be made.
HRESULT HandOverTags(const EncoderContext& context, const std::wstring& destination, int tagType,
                     const TagMap& tags) noexcept;

}  // namespace zup
