// One way of encoding a track: which program runs with which parameters, the output extension, the
// bit depth the samples are converted to and the tags written afterwards.
#pragma once

#include <string>

struct EncoderPreset {
    std::string name;     // display name (ANSI code page, like the other texts)
    std::string encoder;  // program file name or path, first on the command line
    std::string ext;      // output extension without the dot
    std::string param;    // template: "%d" destination, "%s" temporary WAV file
    int bps = 16;         // 0 = 32-bit IEEE float; 8, 16, 24, 32 = integer PCM
    int tagtype = 0;      // TagType bits: 1 ID3v1, 4 APEv2, 8 ID3v2; 0 = no tags

    bool operator==(const EncoderPreset& o) const {
        return name == o.name && encoder == o.encoder && ext == o.ext && param == o.param && bps == o.bps &&
               tagtype == o.tagtype;
    }
};

// The values the settings dialog offers.
namespace tag_type {
inline constexpr int None = 0;
inline constexpr int Id3v1 = 1;
inline constexpr int Ape = 4;
inline constexpr int Id3v2 = 8;
}  // namespace tag_type
