#include "presets/BuiltInPresets.h"

#include "presets/EncoderPreset.h"

namespace zup {

namespace {
constexpr int kId3v1AndApe = tag_type::Id3v1 | tag_type::Ape;
}  // namespace

// Rows whose template holds "%s" (the APE ones) make the run write a temporary WAV file; the others
// feed the encoder's standard input. FAAC, Vorbis and FLAC files carry tags of their own kind, which
// the add-in writes itself (native); ID3 or APE blocks would not join their containers. oggenc takes
// the stream's unknown length for 4 GiB of samples unless told to ignore it. So does flac, but its
// switch for that would cost every file its seek table: its row stays as it was, and a run past
// 4 GiB fails.
const BuiltInPreset BuiltInPresets[18] = {
    {L"LAME cbr 128", L"lame.exe", L"mp3", LR"(--alt-preset cbr 128 - "%d")", 16, kId3v1AndApe},
    {L"LAME --standard", L"lame.exe", L"mp3", LR"(--alt-preset standard - "%d")", 16, kId3v1AndApe},
    {L"LAME --extreme", L"lame.exe", L"mp3", LR"(--alt-preset extreme - "%d")", 16, kId3v1AndApe},
    {L"LAME --insane", L"lame.exe", L"mp3", LR"(--alt-preset insane - "%d")", 16, kId3v1AndApe},
    {L"MPC --radio", L"mppenc.exe", L"mpc", LR"(--xlevel --quality 4 - "%d")", 16, tag_type::Ape},
    {L"MPC --standard", L"mppenc.exe", L"mpc", LR"(--xlevel --quality 5 - "%d")", 16, tag_type::Ape},
    {L"MPC --xtreme", L"mppenc.exe", L"mpc", LR"(--xlevel --quality 6 - "%d")", 16, tag_type::Ape},
    {L"MPC --insane", L"mppenc.exe", L"mpc", LR"(--xlevel --quality 7 - "%d")", 16, tag_type::Ape},
    {L"FAAC -q 100", L"faac.exe", L"m4a", LR"(-w -q 100 -c 16000 - -o "%d")", 16, tag_type::Native},
    {L"FAAC -q 150", L"faac.exe", L"m4a", LR"(-w -q 150 -c 21000 - -o "%d")", 16, tag_type::Native},
    {L"Vorbis -q4", L"oggenc.exe", L"ogg", LR"(-q4 --ignorelength - -o "%d")", 16, tag_type::Native},
    {L"Vorbis -q5", L"oggenc.exe", L"ogg", LR"(-q5 --ignorelength - -o "%d")", 16, tag_type::Native},
    {L"Vorbis -q6", L"oggenc.exe", L"ogg", LR"(-q6 --ignorelength - -o "%d")", 16, tag_type::Native},
    {L"APE (Fast)", L"mac.exe", L"ape", LR"("%s" "%d" -c1000)", 16, tag_type::Ape},
    {L"APE (Normal)", L"mac.exe", L"ape", LR"("%s" "%d" -c2000)", 16, tag_type::Ape},
    {L"APE (High)", L"mac.exe", L"ape", LR"("%s" "%d" -c3000)", 16, tag_type::Ape},
    {L"APE (Extra High)", L"mac.exe", L"ape", LR"("%s" "%d" -c4000)", 16, tag_type::Ape},
    {L"FLAC Encoder", L"flac.exe", L"flac", LR"(- -o "%d")", 16, tag_type::Native},
};

}  // namespace zup
