#include "presets/BuiltInPresets.h"

#include "presets/EncoderPreset.h"

namespace {
constexpr int kId3v1AndApe = tag_type::Id3v1 | tag_type::Ape;
}  // namespace

// Rows whose template holds "%s" (the APE ones) make the run write a temporary WAV file; the others
// feed the encoder's standard input. FAAC, Vorbis and FLAC files carry tags of their own kind, which
// the add-in writes itself (native); ID3 or APE blocks would not join their containers.
const BuiltInPreset BuiltInPresets[18] = {
    {"LAME cbr 128", "lame.exe", "mp3", R"(--alt-preset cbr 128 - "%d")", 16, kId3v1AndApe},
    {"LAME --standard", "lame.exe", "mp3", R"(--alt-preset standard - "%d")", 16, kId3v1AndApe},
    {"LAME --extreme", "lame.exe", "mp3", R"(--alt-preset extreme - "%d")", 16, kId3v1AndApe},
    {"LAME --insane", "lame.exe", "mp3", R"(--alt-preset insane - "%d")", 16, kId3v1AndApe},
    {"MPC --radio", "mppenc.exe", "mpc", R"(--xlevel --quality 4 - "%d")", 16, tag_type::Ape},
    {"MPC --standard", "mppenc.exe", "mpc", R"(--xlevel --quality 5 - "%d")", 16, tag_type::Ape},
    {"MPC --xtreme", "mppenc.exe", "mpc", R"(--xlevel --quality 6 - "%d")", 16, tag_type::Ape},
    {"MPC --insane", "mppenc.exe", "mpc", R"(--xlevel --quality 7 - "%d")", 16, tag_type::Ape},
    {"FAAC -q 100", "faac.exe", "m4a", R"(-w -q 100 -c 16000 - -o "%d")", 16, tag_type::Native},
    {"FAAC -q 150", "faac.exe", "m4a", R"(-w -q 150 -c 21000 - -o "%d")", 16, tag_type::Native},
    {"Vorbis -q4", "oggenc.exe", "ogg", R"(-q4 - -o "%d")", 16, tag_type::Native},
    {"Vorbis -q5", "oggenc.exe", "ogg", R"(-q5 - -o "%d")", 16, tag_type::Native},
    {"Vorbis -q6", "oggenc.exe", "ogg", R"(-q6 - -o "%d")", 16, tag_type::Native},
    {"APE (Fast)", "mac.exe", "ape", R"("%s" "%d" -c1000)", 16, tag_type::Ape},
    {"APE (Normal)", "mac.exe", "ape", R"("%s" "%d" -c2000)", 16, tag_type::Ape},
    {"APE (High)", "mac.exe", "ape", R"("%s" "%d" -c3000)", 16, tag_type::Ape},
    {"APE (Extra High)", "mac.exe", "ape", R"("%s" "%d" -c4000)", 16, tag_type::Ape},
    {"FLAC Encoder", "flac.exe", "flac", R"(- -o "%d")", 16, tag_type::Native},
};
