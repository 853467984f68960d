// The track's tags as a WAV file's LIST/INFO chunk carries them, offered to the add-in the way the
// player offers the tags of what it plays.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zup::host {

using TrackTags = std::vector<std::pair<std::string, std::wstring>>;  // ANSI name, value

// The INFO items with a tag name of their own (INAM title, IART artist, IPRD album, ICRD date,
// IGNR genre, ICMT comment, ITRK or IPRT track), in file order; empty items are left out. A file without
// the chunk, or whose chunk sizes lie, gives what could be read before the first lie.
TrackTags ReadWavInfoTags(const std::wstring& path);

// INFO text: UTF-8 when it is well-formed UTF-8, else the ANSI code page, up to the first zero byte.
std::wstring InfoText(const std::string& bytes);

}  // namespace zup::host
