// The last step of a run: the track's tags handed to the host's tag writer, which puts them into
// the encoded file. The add-in never interprets a name or a value.
#pragma once

#include "encoder/EncoderContext.h"
#include "encoder/TagMap.h"

#include <windows.h>

#include <string>

// Opens `destination` through the host's CreateStreamOnFile, makes a content object of `tagType`
// with CreateStdContent and sets the pairs of `tags` on it, the most recently added first. S_OK
// also for tag type 0 (nothing to write) and for a writer that takes no more pairs; S_FALSE when
// the host offers no writer or the file or the content object cannot be made.
HRESULT HandOverTags(const EncoderContext& context, const std::wstring& destination, int tagType,
                     const TagMap& tags) noexcept;
