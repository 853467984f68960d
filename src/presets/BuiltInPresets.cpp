#include "presets/BuiltInPresets.h"

#include "presets/EncoderPreset.h"

namespace {
constexpr int kId3v1AndApe = tag_type::Id3v1 | tag_type::Ape;
}  // namespace

// Rows whose template holds "%s" (the APE ones) make the run write a temporary WAV file; the others
// feed the encoder's standard input. oggenc takes the stream's unknown length for 4 GiB of samples
// unless told to ignore it. So does flac, but its switch for that would cost every file its seek
// table: its row stays as it was, and a run past 4 GiB fails.
const BuiltInPreset BuiltInPresets[18] = {
    {"LAME cbr 128", "lame.exe", "mp3", R"(--alt-preset cbr 128 - "%d")", 16, kId3v1AndApe},
    {"LAME --standard", "lame.exe", "mp3", R"(--alt-preset standard - "%d")", 16, kId3v1AndApe},
    {"LAME --extreme", "lame.exe", "mp3", R"(--alt-preset extreme - "%d")", 16, kId3v1AndApe},
    {"LAME --insane", "lame.exe", "mp3", R"(--alt-preset insane - "%d")", 16, kId3v1AndApe},
    {"MPC --radio", "mppenc.exe", "mpc", R"(--xlevel --quality 4 - "%d")", 16, tag_type::Ape},
    {"MPC --standard", "mppenc.exe", "mpc", R"(--xlevel --quality 5 - "%d")", 16, tag_type::Ape},
    {"MPC --xtreme", "mppenc.exe", "mpc", R"(--xlevel --quality 6 - "%d")", 16, tag_type::Ape},
    {"MPC --insane", "mppenc.exe", "mpc", R"(--xlevel --quality 7 - "%d")", 16, tag_type::Ape},
    {"FAAC -q 100", "faac.exe", "m4a", R"(-w -q 100 -c 16000 - -o "%d")", 16, tag_type::None},
    {"FAAC -q 150", "faac.exe", "m4a", R"(-w -q 150 -c 21000 - -o "%d")", 16, tag_type::None},
    {"Vorbis -q4", "oggenc.exe", "ogg", R"(-q4 --ignorelength - -o "%d")", 16, tag_type::None},
    {"Vorbis -q5", "oggenc.exe", "ogg", R"(-q5 --ignorelength - -o "%d")", 16, tag_type::None},
    {"Vorbis -q6", "oggenc.exe", "ogg", R"(-q6 --ignorelength - -o "%d")", 16, tag_type::None},
    {"APE (Fast)", "mac.exe", "ape", R"("%s" "%d" -c1000)", 16, tag_type::Ape},
    {"APE (Normal)", "mac.exe", "ape", R"("%s" "%d" -c2000)", 16, tag_type::Ape},
    {"APE (High)", "mac.exe", "ape", R"("%s" "%d" -c3000)", 16, tag_type::Ape},
    {"APE (Extra High)", "mac.exe", "ape", R"("%s" "%d" -c4000)", 16, tag_type::Ape},
    {"FLAC Encoder", "flac.exe", "flac", R"(- -o "%d")", 16, tag_type::Ape},
};
