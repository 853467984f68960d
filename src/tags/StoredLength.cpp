#include "tags/StoredLength.h"

#include <taglib/apefile.h>
#include <taglib/apeproperties.h>
#include <taglib/mpcfile.h>
#include <taglib/mpcproperties.h>
#include <taglib/tiostream.h>
#include <taglib/wavpackfile.h>
#include <taglib/wavpackproperties.h>

#include <algorithm>
#include <cstring>

namespace zup::tags {
namespace {

using TagLib::ByteVector;

// The bytes of `stream` from `offset`, at most `count` (fewer at its end).
ByteVector ReadAt(TagLib::IOStream& stream, long long offset, unsigned count) {
    if (offset < 0) return {};
    stream.seek(offset);
    return stream.readBlock(count);
}

std::uint8_t U8(const ByteVector& b, unsigned at) { return static_cast<std::uint8_t>(b[at]); }
std::uint32_t Be32(const ByteVector& b, unsigned at) { return b.toUInt(at, true); }
std::uint64_t Be64(const ByteVector& b, unsigned at) { return b.toULongLong(at, true); }
std::uint32_t Le32(const ByteVector& b, unsigned at) { return b.toUInt(at, false); }
std::uint64_t Le64(const ByteVector& b, unsigned at) { return b.toULongLong(at, false); }
bool Has(const ByteVector& b, unsigned at, const char* text, unsigned size) {
    return b.size() >= at + size && std::memcmp(b.data() + at, text, size) == 0;
}

StoredLength Length(Container container, std::uint64_t frames, std::uint32_t rate, std::uint32_t shortBy = 0,
                    std::uint32_t longBy = 0) {
    StoredLength length;
    length.container = container;
    length.known = rate != 0;
    length.frames = frames;
    length.rate = rate;
    length.shortBy = shortBy;
    length.longBy = longBy;
    return length;
}

StoredLength Unknown(Container container) {
    StoredLength length;
    length.container = container;
    return length;
}

// FLAC's STREAMINFO block (34 bytes): 20 bits of sample rate, 3 of channels less one, 5 of bits per
// sample less one, 36 of total samples (0: not known), then the MD5 of the samples. FLAC states its
// length to the frame.
StoredLength FromStreamInfo(Container container, const ByteVector& info) {
    if (info.size() < 34) return Unknown(container);
    const std::uint64_t packed = Be64(info, 10);
    const auto rate = static_cast<std::uint32_t>(packed >> 44);
    const std::uint64_t total = packed & 0xFFFFFFFFFULL;
    StoredLength length = Length(container, total, rate);
    length.known = total != 0 && rate != 0;
    length.channels = static_cast<unsigned>(packed >> 41 & 7) + 1;
    length.bits = static_cast<unsigned>(packed >> 36 & 31) + 1;
    length.hasMd5 = true;
    std::memcpy(length.md5.data(), info.data() + 18, 16);
    return length;
}

StoredLength ReadFlac(TagLib::IOStream& stream) {
    // "fLaC", then the first metadata block, which is always STREAMINFO: a 4-byte header (type 0).
    const ByteVector head = ReadAt(stream, SkipId3v2(stream), 4 + 4 + 34);
    if (!Has(head, 0, "fLaC", 4) || head.size() < 42 || (U8(head, 4) & 0x7F) != 0) return Unknown(Container::Flac);
    return FromStreamInfo(Container::Flac, head.mid(8));
}

// WAV and RF64 (EBU Tech 3306): the "fmt " record and the size of the "data" chunk, 64-bit in
// RF64's "ds64" chunk. A size that says "unknown" (a stream's header) or more than the file holds
// counts what the file holds.
StoredLength ReadWav(TagLib::IOStream& stream) {
    constexpr Container kWav = Container::Wav;
    constexpr std::uint32_t kUnknownSize = 0xFFFFFFFF;
    // Chunks before "data" that a writer may add ("LIST", "fact", "JUNK"); more is no WAV file.
    constexpr int kMostChunks = 64;
    const long long fileSize = stream.length();
    const bool rf64 = Has(ReadAt(stream, 0, 4), 0, "RF64", 4);
    std::uint64_t rf64Data = 0;
    std::uint32_t rate = 0;
    std::uint32_t blockAlign = 0;
    long long at = 12;
    for (int i = 0; i < kMostChunks && at + 8 <= fileSize; ++i) {
        const ByteVector head = ReadAt(stream, at, 8 + 28);
        if (head.size() < 8) break;
        const std::uint32_t size = Le32(head, 4);
        if (Has(head, 0, "ds64", 4)) {
            if (head.size() < 8 + 16) return Unknown(kWav);
            rf64Data = Le64(head, 8 + 8);
        } else if (Has(head, 0, "fmt ", 4)) {
            if (head.size() < 8 + 16) return Unknown(kWav);
            rate = Le32(head, 8 + 4);
            blockAlign = head.toUShort(8 + 12, false);
        } else if (Has(head, 0, "data", 4)) {
            if (rate == 0 || blockAlign == 0) return Unknown(kWav);
            const auto held = static_cast<std::uint64_t>(fileSize - (at + 8));
            std::uint64_t data = size;
            if (rf64 && size == kUnknownSize) data = rf64Data;
            else if (size == kUnknownSize) data = held;
            return Length(kWav, std::min(data, held) / blockAlign, rate);
        }
        at += 8 + static_cast<long long>(size) + (size & 1);
    }
    return Unknown(kWav);
}

// Ogg: the length is the granule position of the stream's last page, in the codec's own unit. A page
// is a 27-byte header ("OggS", version 0, flags, granule, serial, sequence, CRC, segment count), the
// segment table and the segments.
constexpr unsigned kOggHeader = 27;
constexpr unsigned kOggLargestPage = kOggHeader + 255 + 255 * 255;

std::uint32_t OggCrc(const ByteVector& page) {
    std::uint32_t crc = 0;
    for (unsigned i = 0; i < page.size(); ++i) {
        // The CRC field itself counts as zeros.
        const std::uint8_t byte = i >= 22 && i < 26 ? 0 : U8(page, i);
        crc ^= static_cast<std::uint32_t>(byte) << 24;
        for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000u ? crc << 1 ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// The size of the page at `at` in `b`, or 0 when no whole page with a correct CRC lies there.
unsigned OggPageSize(const ByteVector& b, unsigned at) {
    if (!Has(b, at, "OggS", 4) || b.size() < at + kOggHeader || U8(b, at + 4) != 0) return 0;
    const unsigned segments = U8(b, at + 26);
    if (b.size() < at + kOggHeader + segments) return 0;
    unsigned size = kOggHeader + segments;
    for (unsigned i = 0; i < segments; ++i) size += U8(b, at + kOggHeader + i);
    if (b.size() < at + size) return 0;
    return OggCrc(b.mid(at, size)) == Le32(b, at + 22) ? size : 0;
}

// The granule position of the last page of the stream `serial` that has one (-1 marks a page on
// which no packet ends), read from the file's last bytes; false when none lies there.
bool LastGranule(TagLib::IOStream& stream, std::uint32_t serial, std::uint64_t& granule) {
    constexpr std::uint64_t kNoGranule = ~0ULL;
    const long long fileSize = stream.length();
    const long long from = std::max<long long>(0, fileSize - 2LL * kOggLargestPage);
    const ByteVector tail = ReadAt(stream, from, static_cast<unsigned>(fileSize - from));
    for (unsigned at = tail.size() >= kOggHeader ? tail.size() - kOggHeader + 1 : 0; at-- > 0;) {
        if (U8(tail, at) != 'O' || !OggPageSize(tail, at)) continue;
        const std::uint64_t g = Le64(tail, at + 6);
        if (Le32(tail, at + 14) != serial || g == kNoGranule) continue;
        granule = g;
        return true;
    }
    return false;
}

StoredLength ReadOgg(TagLib::IOStream& stream, Container container) {
    const ByteVector first = ReadAt(stream, 0, kOggHeader + 255 + 64);
    if (first.size() < kOggHeader + 1 || !OggPageSize(first, 0)) return Unknown(container);
    const std::uint32_t serial = Le32(first, 14);
    const ByteVector packet = first.mid(kOggHeader + U8(first, 26));
    std::uint64_t granule = 0;
    const bool ended = LastGranule(stream, serial, granule);
    switch (container) {
    case Container::OggVorbis: {
        // "\x01vorbis", version, channels, rate. libvorbis sets the last granule to the exact
        // length; up to one long block (8192 samples) of padding is allowed to other encoders.
        if (packet.size() < 16 || !ended) return Unknown(container);
        return Length(container, granule, Le32(packet, 12), 0, 8192);
    }
    case Container::OggOpus: {
        // "OpusHead", version, channels, pre-skip (samples at 48 kHz before the track), input rate.
        // Opus always runs at 48 kHz; the granule of the last page counts the pre-skip too. Up to
        // one longest packet (120 ms) may be padding.
        if (packet.size() < 16 || !ended) return Unknown(container);
        const std::uint16_t preSkip = packet.toUShort(10, false);
        return Length(container, granule > preSkip ? granule - preSkip : 0, 48000, 0, 5760);
    }
    case Container::OggFlac: {
        // "\x7FFLAC", version (2 bytes), header count (2), "fLaC", STREAMINFO's block header, STREAMINFO.
        if (packet.size() < 17 + 34 || !Has(packet, 9, "fLaC", 4)) return Unknown(container);
        StoredLength length = FromStreamInfo(container, packet.mid(17, 34));
        // STREAMINFO may leave the total open; the last granule counts the samples.
        if (!length.known && ended && length.rate != 0) {
            length.frames = granule;
            length.known = true;
        }
        return length;
    }
    default: return Unknown(container);
    }
}

// MP4: the sound track's media header (its time scale and duration) and edit list (the part of the
// media that plays: an encoder's priming is edited out). Boxes are a 32-bit size and a type, size 1
// meaning a 64-bit size after the type and 0 the rest of the file. Only box headers and the few
// small boxes wanted are read: the movie box is walked by seeking, the media data never read.
struct Box {
    long long body = 0;  // where the box's content begins
    long long end = 0;
    ByteVector type;
};

bool ReadBox(TagLib::IOStream& stream, long long at, long long limit, Box& box) {
    const ByteVector head = ReadAt(stream, at, 16);
    if (head.size() < 8) return false;
    std::uint64_t size = Be32(head, 0);
    box.body = at + 8;
    if (size == 1) {
        if (head.size() < 16) return false;
        size = Be64(head, 8);
        box.body = at + 16;
    } else if (size == 0) {
        size = static_cast<std::uint64_t>(limit - at);
    }
    box.end = at + static_cast<long long>(size);
    box.type = head.mid(4, 4);
    return size >= static_cast<std::uint64_t>(box.body - at) && box.end <= limit;
}

// The first box of `type` among those from `from` to `to`.
bool FindBox(TagLib::IOStream& stream, long long from, long long to, const char* type, Box& found) {
    // A movie box holds a handful of boxes at each level; far more is a damaged file.
    constexpr int kMostBoxes = 4096;
    Box box;
    for (int i = 0; i < kMostBoxes && from < to && ReadBox(stream, from, to, box); ++i) {
        if (box.type == ByteVector(type, 4)) {
            found = box;
            return true;
        }
        if (box.end <= from) return false;
        from = box.end;
    }
    return false;
}

// The time scale and duration of a movie header or media header (version 0: 32-bit times, 1: 64-bit).
bool ReadTimes(TagLib::IOStream& stream, const Box& box, std::uint32_t& scale, std::uint64_t& duration) {
    const ByteVector b = ReadAt(stream, box.body, 32);
    if (b.size() < 24) return false;
    if (U8(b, 0) == 1) {
        if (b.size() < 32) return false;
        scale = Be32(b, 20);
        duration = Be64(b, 24);
    } else {
        scale = Be32(b, 12);
        duration = Be32(b, 16);
    }
    return scale != 0;
}

// The time that an edit list plays, in the movie's time scale, and where in the media the first
// edit that plays begins; false when there is no edit that plays media.
bool ReadEdits(TagLib::IOStream& stream, const Box& elst, std::uint64_t& played, std::int64_t& mediaStart) {
    // An audio track has one edit, or a pause and one; more is a damaged file.
    constexpr unsigned kMostEdits = 64;
    ByteVector b = ReadAt(stream, elst.body, 8);
    if (b.size() < 8) return false;
    const bool wide = U8(b, 0) == 1;
    const unsigned entry = wide ? 20 : 12;
    const std::uint32_t count = std::min<std::uint32_t>(Be32(b, 4), kMostEdits);
    b = ReadAt(stream, elst.body + 8, count * entry);
    played = 0;
    bool plays = false;
    for (unsigned i = 0; (i + 1) * entry <= b.size(); ++i) {
        const unsigned at = i * entry;
        const std::uint64_t duration = wide ? Be64(b, at) : Be32(b, at);
        const auto media = wide ? static_cast<std::int64_t>(Be64(b, at + 8))
                                : static_cast<std::int64_t>(static_cast<std::int32_t>(Be32(b, at + 4)));
        if (media < 0) continue;  // an empty edit: a pause, no media
        if (!plays) mediaStart = media;
        plays = true;
        played += duration;
    }
    return plays;
}

bool IsSoundTrack(TagLib::IOStream& stream, const Box& mdia) {
    Box hdlr;
    // Version and flags, a predefined field, then the handler type.
    return FindBox(stream, mdia.body, mdia.end, "hdlr", hdlr) && Has(ReadAt(stream, hdlr.body, 12), 8, "soun", 4);
}

StoredLength ReadMp4(TagLib::IOStream& stream) {
    constexpr Container kMp4 = Container::Mp4;
    // An AAC encoder primes 1024 to 2112 samples and pads the end to a whole 1024-sample frame; an
    // edit list removes the priming, and some encoders write none.
    constexpr std::uint32_t kPaddingWithEdits = 3072;
    constexpr std::uint32_t kPaddingWithoutEdits = 2112 + 3072;
    const long long fileSize = stream.length();
    Box moov, mvhd;
    std::uint32_t movieScale = 0;
    std::uint64_t movieDuration = 0;
    if (!FindBox(stream, 0, fileSize, "moov", moov) || !FindBox(stream, moov.body, moov.end, "mvhd", mvhd) ||
        !ReadTimes(stream, mvhd, movieScale, movieDuration)) {
        return Unknown(kMp4);
    }
    Box trak;
    for (long long at = moov.body; FindBox(stream, at, moov.end, "trak", trak); at = trak.end) {
        Box mdia, mdhd;
        if (!FindBox(stream, trak.body, trak.end, "mdia", mdia) || !IsSoundTrack(stream, mdia)) continue;
        std::uint32_t scale = 0;
        std::uint64_t duration = 0;
        // A fragmented file states no duration here: its length is left open.
        if (!FindBox(stream, mdia.body, mdia.end, "mdhd", mdhd) || !ReadTimes(stream, mdhd, scale, duration) ||
            duration == 0) {
            return Unknown(kMp4);
        }
        Box edts, elst;
        std::uint64_t played = 0;
        std::int64_t mediaStart = 0;
        if (FindBox(stream, trak.body, trak.end, "edts", edts) && FindBox(stream, edts.body, edts.end, "elst", elst) &&
            ReadEdits(stream, elst, played, mediaStart)) {
            // The edits' durations are in the movie's time scale: rounded to its unit.
            const std::uint32_t rounding = (scale + movieScale - 1) / movieScale;
            const std::uint64_t inMedia = played * scale / movieScale;
            const std::uint64_t rest = duration > static_cast<std::uint64_t>(mediaStart) ? duration - mediaStart : 0;
            // An edit of duration 0 plays the rest of the media.
            return Length(kMp4, played ? inMedia : rest, scale, rounding, kPaddingWithEdits + rounding);
        }
        return Length(kMp4, duration, scale, 0, kPaddingWithoutEdits);
    }
    return Unknown(kMp4);
}

// MP3: the gapless header in the first frame, "Xing" or "Info" (LAME's, also ffmpeg's) or "VBRI",
// with the number of frames; LAME's extension of it says how many samples of them are the encoder's
// delay and padding, which makes the length exact. Without it the frames hold the track and up to
// the delay (576 + 529 samples of the decoder), a frame of padding and the header's own frame,
// which some encoders count.
StoredLength ReadMp3(TagLib::IOStream& stream) {
    constexpr Container kMp3 = Container::Mp3;
    const ByteVector b = ReadAt(stream, SkipId3v2(stream), 4 + 32 + 160);
    if (b.size() < 4 + 32 + 24 || U8(b, 0) != 0xFF || (U8(b, 1) & 0xE0) != 0xE0) return Unknown(kMp3);
    const unsigned version = U8(b, 1) >> 3 & 3;  // 0: MPEG-2.5, 2: MPEG-2, 3: MPEG-1
    const unsigned layer = U8(b, 1) >> 1 & 3;    // 1: III, 2: II, 3: I
    const unsigned rateIndex = U8(b, 2) >> 2 & 3;
    const bool mono = (U8(b, 3) >> 6) == 3;
    if (version == 1 || layer == 0 || rateIndex == 3) return Unknown(kMp3);
    static constexpr std::uint32_t kRates[3] = {44100, 48000, 32000};
    const std::uint32_t rate = kRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    const std::uint32_t perFrame = layer == 3 ? 384 : layer == 2 || version == 3 ? 1152 : 576;
    const std::uint32_t roughEnds = 576 + 529 + 2 * perFrame;

    if (Has(b, 4 + 32, "VBRI", 4)) return Length(kMp3, std::uint64_t{Be32(b, 4 + 32 + 14)} * perFrame, rate, 0, roughEnds);
    // Layer III's side information comes first: 17 or 32 bytes in MPEG-1, 9 or 17 in MPEG-2 and 2.5.
    const unsigned side = layer != 1 ? 0 : version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    const unsigned x = 4 + side;
    if (!Has(b, x, "Xing", 4) && !Has(b, x, "Info", 4)) return Unknown(kMp3);
    const std::uint32_t flags = Be32(b, x + 4);
    if (!(flags & 1)) return Unknown(kMp3);  // no frame count
    const std::uint64_t total = std::uint64_t{Be32(b, x + 8)} * perFrame;
    // The frame count, the byte count, the 100-byte seek table and the quality, as present.
    const unsigned lame = x + 8 + 4 + (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
    // The extension: 9 bytes naming the encoder ("LAME3.100", "Lavc58.35"), then the delay and
    // padding in 12 bits each at byte 21.
    if (b.size() < lame + 24) return Length(kMp3, total, rate, 0, roughEnds);
    bool named = true;
    for (unsigned i = 0; i < 4; ++i) named = named && U8(b, lame + i) >= 0x20 && U8(b, lame + i) < 0x7F;
    const std::uint32_t delay = std::uint32_t{U8(b, lame + 21)} << 4 | U8(b, lame + 22) >> 4;
    const std::uint32_t padding = (std::uint32_t{U8(b, lame + 22)} & 0xF) << 8 | U8(b, lame + 23);
    if (!named || delay + padding > total) return Length(kMp3, total, rate, 0, roughEnds);
    return Length(kMp3, total - delay - padding, rate, 0, perFrame);
}

// Musepack, Monkey's Audio and WavPack: TagLib reads the exact count from their headers (a WavPack
// count left unknown from the last block). Musepack SV7 states its length in whole frames of 1152
// samples, where TagLib assumes the last one half full unless the header says more.
template <class File>
StoredLength ReadWithTagLib(TagLib::IOStream& stream, Container container, std::uint32_t longBy) {
    File file(&stream, true, TagLib::AudioProperties::Accurate);
    const auto* properties = file.isValid() ? file.audioProperties() : nullptr;
    if (!properties || properties->sampleFrames() == 0 || properties->sampleRate() <= 0) return Unknown(container);
    return Length(container, properties->sampleFrames(), static_cast<std::uint32_t>(properties->sampleRate()),
                  longBy, longBy);
}

}  // namespace

StoredLength ReadStoredLength(TagLib::IOStream& stream) {
    const Container container = DetectContainer(stream);
    switch (container) {
    case Container::Flac: return ReadFlac(stream);
    case Container::OggVorbis:
    case Container::OggOpus:
    case Container::OggFlac: return ReadOgg(stream, container);
    case Container::Mp4: return ReadMp4(stream);
    case Container::Mp3: return ReadMp3(stream);
    case Container::Wav: return ReadWav(stream);
    case Container::Musepack: {
        const bool sv7 = Has(ReadAt(stream, SkipId3v2(stream), 3), 0, "MP+", 3);
        return ReadWithTagLib<TagLib::MPC::File>(stream, container, sv7 ? 1152 : 0);
    }
    case Container::Ape: return ReadWithTagLib<TagLib::APE::File>(stream, container, 0);
    case Container::WavPack: return ReadWithTagLib<TagLib::WavPack::File>(stream, container, 0);
    case Container::OggSpeex:
    case Container::Unknown: break;
    }
    return Unknown(container);
}

}  // namespace zup::tags
