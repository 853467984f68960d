// The length of the audio in an encoded file as the file's own headers state it, for checking the
// file against what was sent to its encoder. Read from the headers alone: never by decoding the
// audio, and never by reading more of the file than the few blocks where the length is stated (the
// start, an MP4 file's movie box, the last Ogg page), however large the file is.
#pragma once

#include "tags/Container.h"

#include <array>
#include <cstdint>

namespace TagLib {
class IOStream;
}

namespace zup::tags {

struct StoredLength {
    Container container = Container::Unknown;
    // The headers state a length: `frames` at `rate` frames a second. False for a container that
    // has no reader here, one cut inside its headers, and a length left open (FLAC's total of 0,
    // WavPack's unknown count, an MP3 without a gapless header or frame count).
    bool known = false;
    std::uint64_t frames = 0;
    std::uint32_t rate = 0;
    // How far the stated length may lie from the track's when the file holds the whole track, in
    // frames at `rate`: what the format's encoders are known to add at the start (their delay,
    // when the headers do not say it) and at the end (padding to a whole frame), and the rounding
    // of a length stated in another unit than frames. A file shorter than the track by more than
    // `shortBy` or longer by more than `longBy` is not the track.
    std::uint32_t shortBy = 0;
    std::uint32_t longBy = 0;
    // FLAC and Ogg FLAC: the layout of the samples and the MD5 of them that STREAMINFO holds.
    bool hasMd5 = false;
    unsigned bits = 0;
    unsigned channels = 0;
    std::array<std::uint8_t, 16> md5{};
};

// What the file behind `stream` states of its length; the position afterwards is undefined. Never
// throws but for a failed allocation (TagLib's own readers may).
StoredLength ReadStoredLength(TagLib::IOStream& stream);

}  // namespace zup::tags
