// One way of encoding a track: which program runs with which parameters, the output extension, the
// bit depth the samples are converted to and the tags written afterwards. Its texts are UTF-16, so
// that they keep every character whatever the system's ANSI code page.
#pragma once

#include "zup_tagtype.h"

#include <string>

namespace zup {

struct EncoderPreset {
    std::wstring name;     // display name
    std::wstring encoder;  // program file name or path, first on the command line
    std::wstring ext;      // output extension without the dot
    std::wstring param;    // template: "%d" destination, "%s" temporary WAV file
    int bps = 16;          // 0 = 32-bit IEEE float; 8, 16, 24, 32 = integer PCM
    int tagtype = 0;       // TagType bits (zup_tagtype.h); 0 = no tags

    bool operator==(const EncoderPreset& o) const {
        return name == o.name && encoder == o.encoder && ext == o.ext && param == o.param && bps == o.bps &&
               tagtype == o.tagtype;
    }
};

}  // namespace zup
