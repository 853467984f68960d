#include "tags/Container.h"

#include "zup_tagtype.h"

#include <taglib/tiostream.h>

namespace zup::tags {
namespace {

using TagLib::ByteVector;

bool StartsWith(const ByteVector& bytes, const char* magic, unsigned size) {
    return bytes.size() >= size && bytes.mid(0, size) == ByteVector(magic, size);
}

// The size of the ID3v2 tag at the start of `head` (header, body and footer), or 0 when there is
// none. The body's size is four 7-bit bytes.
long long Id3v2Size(const ByteVector& head) {
    if (!StartsWith(head, "ID3", 3) || head.size() < 10) return 0;
    long long body = 0;
    for (unsigned i = 6; i < 10; ++i) {
        const unsigned char b = static_cast<unsigned char>(head[i]);
        if (b & 0x80) return 0;
        body = body << 7 | b;
    }
    const bool footer = head[3] == 4 && (static_cast<unsigned char>(head[5]) & 0x10);
    return 10 + body + (footer ? 10 : 0);
}

// An MPEG audio frame header: sync, a defined version, layer I, II or III (layer "00" is ADTS, not
// MPEG audio), a bit rate other than "bad" and a defined sample rate.
bool IsMpegFrame(const ByteVector& b) {
    if (b.size() < 4) return false;
    const auto byte = [&](unsigned i) { return static_cast<unsigned char>(b[i]); };
    return byte(0) == 0xFF && (byte(1) & 0xE0) == 0xE0 && (byte(1) >> 3 & 3) != 1 && (byte(1) >> 1 & 3) != 0 &&
           (byte(2) >> 4) != 0xF && (byte(2) >> 2 & 3) != 3;
}

// The first packet of an Ogg stream: behind the 27-byte page header and its segment table.
Container OggContainer(const ByteVector& head) {
    if (head.size() < 28) return Container::Unknown;
    const unsigned packet = 27 + static_cast<unsigned char>(head[26]);
    const ByteVector first = head.mid(packet, 8);
    if (StartsWith(first, "\x01vorbis", 7)) return Container::OggVorbis;
    if (StartsWith(first, "OpusHead", 8)) return Container::OggOpus;
    if (StartsWith(first, "\x7F" "FLAC", 5)) return Container::OggFlac;
    if (StartsWith(first, "Speex   ", 8)) return Container::OggSpeex;
    return Container::Unknown;
}

}  // namespace

long long SkipId3v2(TagLib::IOStream& stream) {
    long long offset = 0;
    for (;;) {
        stream.seek(offset);
        const long long size = Id3v2Size(stream.readBlock(10));
        if (size == 0) return offset;
        offset += size;
    }
}

Container DetectContainer(TagLib::IOStream& stream) {
    stream.seek(0);
    // An Ogg page header with a full segment table and the start of its first packet.
    const ByteVector head = stream.readBlock(27 + 255 + 8);
    if (StartsWith(head, "OggS", 4)) return OggContainer(head);
    if (head.size() >= 8 && head.mid(4, 4) == "ftyp") return Container::Mp4;
    if (StartsWith(head, "MAC ", 4)) return Container::Ape;
    if (StartsWith(head, "wvpk", 4)) return Container::WavPack;
    if ((StartsWith(head, "RIFF", 4) || StartsWith(head, "RF64", 4)) && head.size() >= 12 && head.mid(8, 4) == "WAVE")
        return Container::Wav;

    // These may follow ID3v2 tags, which some encoders write in front.
    stream.seek(SkipId3v2(stream));
    const ByteVector start = stream.readBlock(10);
    if (StartsWith(start, "fLaC", 4)) return Container::Flac;
    if (StartsWith(start, "MPCK", 4) || StartsWith(start, "MP+", 3)) return Container::Musepack;
    if (IsMpegFrame(start)) return Container::Mp3;
    return Container::Unknown;
}

int HostKindOf(Container container) {
    switch (container) {
    case Container::Mp3: return tag_type::Id3v2;
    case Container::Musepack:
    case Container::Ape:
    case Container::WavPack: return tag_type::Ape;
    default: return 0;
    }
}

const char* ContainerName(Container container) {
    switch (container) {
    case Container::Flac: return "FLAC";
    case Container::OggVorbis: return "Ogg Vorbis";
    case Container::OggOpus: return "Ogg Opus";
    case Container::OggFlac: return "Ogg FLAC";
    case Container::OggSpeex: return "Ogg Speex";
    case Container::Mp4: return "MP4";
    case Container::Mp3: return "MP3";
    case Container::Musepack: return "Musepack";
    case Container::Ape: return "Monkey's Audio";
    case Container::WavPack: return "WavPack";
    case Container::Wav: return "WAV";
    case Container::Unknown: break;
    }
    return "unknown";
}

}  // namespace zup::tags
