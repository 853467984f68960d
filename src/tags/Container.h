// Which container a file is, told from its first bytes and never from its name: the name is what the
// preset said the encoder would write, the bytes are what it wrote.
#pragma once

namespace TagLib {
class IOStream;
}

namespace zup::tags {

enum class Container {
    Unknown,
    Flac,       // "fLaC", possibly behind ID3v2 tags
    OggVorbis,  // Ogg whose first packet is a Vorbis identification header
    OggOpus,    // ... "OpusHead"
    OggFlac,    // ... "\x7FFLAC"
    OggSpeex,   // ... "Speex   "
    Mp4,        // an "ftyp" box first: M4A, MP4
    Mp3,        // an MPEG audio frame (layer I to III), possibly behind ID3v2 tags
    Musepack,   // "MPCK" (SV8) or "MP+" (SV7), possibly behind ID3v2 tags
    Ape,        // "MAC "
    WavPack,    // "wvpk"
    Wav,        // "RIFF" or "RF64" holding "WAVE": no tags of its own, but a length
};

// The container of the file behind `stream`, read from its start; the position afterwards is
// undefined.
Container DetectContainer(TagLib::IOStream& stream);

// Where the file's content begins: behind the ID3v2 tags that some encoders write in front (0 when
// there are none). The position afterwards is undefined.
long long SkipId3v2(TagLib::IOStream& stream);

// The tag kind (a tag_type bit) that the native tags of `container` are of, when the host's
// tagging library writes that kind too: ID3v2 in MP3, APEv2 in Musepack, APE and WavPack; 0 for the
// containers whose native tags no host kind is.
int HostKindOf(Container container);

const char* ContainerName(Container container);

}  // namespace zup::tags
