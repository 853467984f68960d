// The check of an encoded file against what was sent: the verdict on a stated length and MD5, and
// the real encoders' files (those scripts/setup builds, and ffmpeg.exe) in every form the presets
// allow them (8, 16, 24 and 32 bits, mono to 5.1, rates that opusenc resamples): each whole track
// passes, each track cut short, lengthened or with a sample changed fails.
#include "encoder/ResultCheck.h"

#include "RunTestSupport.h"
#include "TestPaths.h"
#include "audio/WaveHeader.h"
#include "common/TextConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>

using namespace zup;

namespace {

using tags::Container;

// What a reader would report for a FLAC file with this length. shortBy and longBy are the frames,
// at the file's own rate, by which the length may miss the track's; left at 0, they make the
// format exact. No MD5, width or channel count is set, so a test of sample sums has to add them.
tags::StoredLength Stated(std::uint64_t frames, std::uint32_t rate, std::uint32_t shortBy = 0, std::uint32_t longBy = 0) {
    tags::StoredLength s;
    s.container = Container::Flac;
    s.known = true;
    s.frames = frames;
    s.rate = rate;
    s.shortBy = shortBy;
    s.longBy = longBy;
    return s;
}

// A 16-bit stereo track of which only length and rate matter. No MD5 is set here, which leaves the
// length as the only thing to judge.
SentTrack Sent(std::uint64_t frames, std::uint32_t rate) {
    SentTrack t;
    t.frames = frames;
    t.rate = rate;
    t.bits = 16;
    t.channels = 2;
    return t;
}

// The limits are tested on both sides. With 1100 frames allowed short, 43000 of 44100 passes and
// 42999 fails; with 1152 allowed long, 45252 passes and 45253 fails. When the rates differ, the
// track's length is converted first and a millisecond is allowed: 44100 frames at 44.1 kHz are
// 48000 at 48 kHz, so 47952 passes and 47951 fails. At equal rates that millisecond must not
// apply, or the cases one frame off would pass.
TEST(Verdict, WeighsTheStatedLengthWithinTheFormatsTolerance) {
    struct Case {
        const char* what;
        SentTrack sent;
        tags::StoredLength stored;
        RunFailure expected;
    };
    // Nothing is filled in, so this stands for a file that states no length. Such a file cannot be
    // called short or long and has to pass.
    const tags::StoredLength unknown;
    // An allowance in one direction must not excuse the other: the first second of 30 has 3072
    // frames of padding allowed and still counts as short. The lengths of 0x140000000 frames,
    // 5368709120, need more than 32 bits throughout the calculation.
    const Case cases[] = {
        {"exactly the track", Sent(44100, 44100), Stated(44100, 44100), RunFailure::None},
        {"one frame short of an exact format", Sent(44100, 44100), Stated(44099, 44100), RunFailure::ShortResult},
        {"one frame long of an exact format", Sent(44100, 44100), Stated(44101, 44100), RunFailure::LongResult},
        {"short within the format's tolerance", Sent(44100, 44100), Stated(43000, 44100, 1100), RunFailure::None},
        {"short beyond it", Sent(44100, 44100), Stated(42999, 44100, 1100), RunFailure::ShortResult},
        {"padding within the format's tolerance", Sent(44100, 44100), Stated(45252, 44100, 0, 1152), RunFailure::None},
        {"padding beyond it", Sent(44100, 44100), Stated(45253, 44100, 0, 1152), RunFailure::LongResult},
        {"a second of the track at 48 kHz, resampled", Sent(44100, 44100), Stated(48000, 48000), RunFailure::None},
        {"resampled, within a millisecond", Sent(44100, 44100), Stated(47952, 48000), RunFailure::None},
        {"resampled, 49 frames short", Sent(44100, 44100), Stated(47951, 48000), RunFailure::ShortResult},
        {"the first second of 30", Sent(1323000, 44100), Stated(44100, 44100, 0, 3072), RunFailure::ShortResult},
        {"longer than 4 GiB of samples, exact", Sent(0x140000000ULL, 44100), Stated(0x140000000ULL, 44100),
         RunFailure::None},
        {"longer than 4 GiB, a frame short", Sent(0x140000000ULL, 44100), Stated(0x13FFFFFFFULL, 44100),
         RunFailure::ShortResult},
        {"a length the file leaves open", Sent(44100, 44100), unknown, RunFailure::None},
        {"an empty track and a file that says so", Sent(0, 44100), Stated(0, 44100), RunFailure::None},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, JudgeEncodedFile(c.sent, c.stored)) << c.what;
}

// The sums may be compared only where width, channels and rate all equal those of the track sent,
// since any conversion changes the samples rightly. The length is judged before the sum: 999 of
// 1000 frames with an MD5 of zeros is a short result, not a missing sum.
TEST(Verdict, ComparesTheMd5sWhereTheFileKeepsTheSamplesAsSent) {
    SentTrack sent = Sent(1000, 44100);
    sent.hasMd5 = true;
    // The remaining bytes are zero. Changing md5[15] or md5[0] below therefore makes the sums
    // differ in the last or the first byte alone, so a comparison that leaves out either end is
    // caught.
    sent.md5 = {1, 2, 3};
    // Starts from a file that matches the track in every respect and lets the caller alter it, so
    // each case shows only its difference. The change works on a local copy, and no case affects
    // the next.
    const auto flac = [&](auto change) {
        tags::StoredLength s = Stated(1000, 44100);
        s.hasMd5 = true;
        s.bits = 16;
        s.channels = 2;
        s.md5 = sent.md5;
        change(s);
        return s;
    };
    struct Case {
        const char* what;
        tags::StoredLength stored;
        RunFailure expected;
    };
    // An MD5 of zeros in a file of the same form means that the encoder stored no sum, which is a
    // verdict of its own, apart from samples that differ. The resampled case states 1088 frames
    // because 1000 at 44.1 kHz are 1088.4 at 48 kHz; its length passes, and only the skipped sum
    // is under test.
    const Case cases[] = {
        {"the same MD5", flac([](auto&) {}), RunFailure::None},
        {"another MD5", flac([](auto& s) { s.md5[15] = 9; }), RunFailure::SamplesDiffer},
        {"an MD5 of zeros", flac([](auto& s) { s.md5 = {}; }), RunFailure::NoSampleSum},
        {"another MD5 and no length stated", flac([](auto& s) { s.known = false, s.frames = 0, s.md5[0] = 7; }),
         RunFailure::SamplesDiffer},
        {"another width: the encoder converted the samples", flac([](auto& s) { s.bits = 24, s.md5 = {}; }),
         RunFailure::None},
        {"other channels: it mixed them", flac([](auto& s) { s.channels = 1, s.md5 = {}; }), RunFailure::None},
        {"another rate: it resampled", flac([](auto& s) { s.rate = 48000, s.frames = 1088, s.md5 = {}; }),
         RunFailure::None},
        {"short: the length is what fails", flac([](auto& s) { s.frames = 999, s.md5 = {}; }), RunFailure::ShortResult},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, JudgeEncodedFile(sent, c.stored)) << c.what;

    // The stored length is marked unknown as well, so neither the length nor the sum can give a
    // reason to fail a track without samples.
    SentTrack nothing = sent;
    nothing.frames = 0;
    EXPECT_EQ(RunFailure::None, JudgeEncodedFile(nothing, flac([](auto& s) { s.frames = 0, s.known = false, s.md5 = {}; })))
        << "no samples sent: an MD5 of zeros is no fault";
    // The file still has the track's width, channels and rate, along with an MD5 of zeros. Only
    // the missing sum on the sending side keeps this from being NoSampleSum.
    SentTrack floats = sent;
    floats.hasMd5 = false;
    EXPECT_EQ(RunFailure::None, JudgeEncodedFile(floats, flac([](auto& s) { s.md5 = {}; })))
        << "no MD5 taken (floats): nothing to compare";
}

// A real encoder's run on a track of a given form.
struct EncoderRun {
    // Shown by PrintTo, in the failure messages and in the table of offsets.
    const char* what;
    const wchar_t* program;    // in ZUP_ENCODERS, or ffmpeg.exe
    const wchar_t* arguments;  // %i the track, %o the file
    // The extension matters for ffmpeg, which picks the container by it, and also the codec where
    // the arguments name none.
    const wchar_t* file;
    Container container;
    // Rate, channels and width describe the track that is sent. The file may state others: an Opus
    // file counts at 48 kHz whatever it was given.
    std::uint32_t rate;
    WORD channels;
    WORD bits;
    // The whole tracks leave this out and have to pass; the fault cases name the one verdict they
    // must produce.
    RunFailure expected = RunFailure::None;
    bool flipOneSample = false;  // the encoder gets the track with one sample changed
    // gtest finds this through the argument's type and prints the description; without it, a
    // failing parameter would appear as raw bytes.
    friend void PrintTo(const EncoderRun& r, std::ostream* os) { *os << r.what; }
};

// A few seconds of a tone over noise, in every channel a little different, an odd number of frames.
std::string Samples(const EncoderRun& r, std::uint64_t frames) {
    // The seed is fixed and the generator's sequence is laid down by the standard, so every run
    // encodes the same noise and a failure can be repeated.
    std::mt19937 random(5);
    const unsigned width = r.bits / 8;
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(frames) * r.channels * width);
    for (std::uint64_t i = 0; i < frames; ++i) {
        for (WORD ch = 0; ch < r.channels; ++ch) {
            // The channels sound at 330, 440, 550 Hz and so on, up to 880 Hz for the sixth, so no
            // two of them carry the same tone.
            const double tone = 0.4 * std::sin(2 * 3.14159265358979 * (330.0 + 110 * ch) * static_cast<double>(i) / r.rate);
            // The remainder runs from 0 to 2000, which gives noise between -0.2 and 0.2. The cast
            // to int has to come before the subtraction, because the generator's type is unsigned
            // and would wrap below 1000. With the tone's 0.4 the sum stays within 0.6 of full
            // scale and needs no clamping.
            const double v = tone + (static_cast<int>(random() % 2001) - 1000) / 5000.0;
            const auto full = static_cast<std::int64_t>(v * 2147483647.0);  // a 32-bit sample
            // Keeps the top bits of the 32-bit sample. For v = 0.5, full is 1073741823, which
            // becomes 16383 at 16 bits and 63 at 8 bits; the flip of the top bit below turns that
            // 63 into 191. At 32 bits the shift is 0.
            std::uint32_t sample = static_cast<std::uint32_t>(full >> (32 - r.bits));
            if (r.bits == 8) sample ^= 0x80;  // WAV's 8-bit samples are unsigned
            // WAV stores the low byte first. Only the lowest width bytes are written, so the sign
            // bits above a narrower sample drop out.
            for (unsigned b = 0; b < width; ++b) bytes += static_cast<char>(sample >> (8 * b) & 0xFF);
        }
    }
    return bytes;
}

// gtest makes a new fixture for each parameter, so every run has its own folder, although all of
// them write track.wav and many share a name such as t.flac.
class RealEncoders : public ::testing::TestWithParam<EncoderRun> {
protected:
    zup::test::TempDir dir_{L"encoded"};
};

// The samples are recorded as sent, written to a WAV file and encoded by the real program, and the
// result is then judged from the file alone. The fault cases take the same path, with arguments or
// one sample that spoil the result.
TEST_P(RealEncoders, StateTheTrackSent) {
    const EncoderRun& r = GetParam();
    // The name is wrapped in a wstring so that its text is compared, not the address of the
    // literal.
    const std::wstring program =
        std::wstring(r.program) == L"ffmpeg.exe" ? zup::test::FfmpegPath() : zup::test::EncoderPath(r.program);
    ASSERT_FALSE(program.empty()) << "scripts/setup builds the encoders into ZUP_ENCODERS";

    // The extra fields of an extensible format lie directly behind its WAVEFORMATEX. format
    // therefore has to refer into record; a copy would leave the channel mask behind.
    WAVEFORMATEXTENSIBLE record{};
    WAVEFORMATEX& format = record.Format;
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = r.channels;
    format.nSamplesPerSec = r.rate;
    format.wBitsPerSample = r.bits;
    // Bytes per frame: 4 for 16-bit stereo, 18 for 24-bit 5.1. The byte rate below is calculated
    // from it, 176400 for 16-bit stereo at 44.1 kHz, so this has to be set first.
    format.nBlockAlign = static_cast<WORD>(r.channels * r.bits / 8);
    format.nAvgBytesPerSec = r.rate * format.nBlockAlign;
    // Must come before SentSamples and the header are made, as both take the finished format. More
    // than two channels need the mask that says which speaker each one belongs to.
    if (r.channels > 2) MakeExtensible(record, DefaultChannelMask(r.channels));

    // At 44.1 kHz this is 133077 frames, or 115 MP3 frames of 1152 samples and 597 over, so an MP3
    // encoder has to pad the last one. That is the sort of surplus the tolerance is there for.
    const std::uint64_t frames = 3ULL * r.rate + 777;
    const std::string samples = Samples(r, frames);
    // Takes the samples before any of them is changed, so its sum stands for the track that should
    // have arrived.
    SentSamples sent(format);
    sent.Add(samples.data(), samples.size());
    std::string encoded = samples;
    // One bit changes and the number of bytes does not, so the length still agrees and only the
    // sample sum can show the fault. In the 16-bit stereo track the middle is byte 266154, the low
    // byte of a right-hand sample, which moves by a single step.
    if (r.flipOneSample) encoded[encoded.size() / 2] = static_cast<char>(encoded[encoded.size() / 2] ^ 0x01);

    const WaveHeader header = BuildWaveFileHeader(format, encoded.size());
    std::string wav;
    // The header arrives piece by piece. The comma discards what append returns and answers true
    // for each piece.
    header.WriteTo([&](const void* b, std::uint32_t n) { return wav.append(static_cast<const char*>(b), n), true; });
    const std::wstring in = dir_ / L"track.wav";
    const std::wstring out = dir_ / r.file;
    ASSERT_TRUE(zup::test::WriteFileBytes(in, wav + encoded));
    std::wstring arguments = r.arguments;
    // Each placeholder is replaced once, and 2 is its length. A row without %i or %o would make
    // find return npos and replace throw, so every set of arguments needs both.
    for (const auto& [from, to] : {std::pair{L"%i", in}, std::pair{L"%o", out}})
        arguments.replace(arguments.find(from), 2, zup::test::Quoted(to));
    // The runs told to keep one second also exit with 0, since the encoder did as it was asked.
    // Their fault shows only in the file.
    ASSERT_EQ(0, zup::test::RunProgram(zup::test::Quoted(program) + L" " + arguments)) << r.what;

    const tags::StoredLength stored = ReadEncodedFile(out);
    EXPECT_EQ(r.container, stored.container) << r.what;
    // Without this, a reader that no longer finds the length would go unnoticed: an unknown length
    // gives the verdict None, just what the whole tracks expect.
    ASSERT_TRUE(stored.known) << r.what << ": the file states its length";
    EncodedFacts facts;
    // Runs the complete check on the file. The separate read above is there for the container, the
    // length and the allowances, which the messages below need.
    const RunFailure verdict = CheckEncodedFile(out, sent, format, facts);
    // The stated length beside the track's at the file's rate: what the tolerance must cover.
    const double offset = static_cast<double>(stored.frames) - static_cast<double>(frames) * stored.rate / r.rate;
    // The offset is negative for a file that is too short. It need not be a whole number after
    // resampling: 133077 frames at 44.1 kHz are 144845.7 at 48 kHz.
    EXPECT_EQ(r.expected, verdict) << r.what << ": " << stored.frames << " frames at " << stored.rate << " Hz, "
                                   << frames << " sent at " << r.rate << " Hz (offset " << offset << ", allowed -"
                                   << stored.shortBy << " to +" << stored.longBy << ")";
    // Printed for passing runs too, so that anyone who changes an allowance can see how much of it
    // each encoder really uses.
    std::printf("%-50s %10.1f frames (allowed -%u to +%u)\n", r.what, offset, stored.shortBy, stored.longBy);
}

// The same container comes from different programs where possible, such as MP3 from lame and from
// ffmpeg, because each may delay or pad in its own way. The FLAC made from 8-bit samples is 16
// bits wide, so its sum is not compared and only its length counts.
INSTANTIATE_TEST_SUITE_P(
    WholeTracks, RealEncoders,
    ::testing::Values(
        EncoderRun{"flac, 16-bit stereo", L"flac.exe", L"--silent -o %o %i", L"t.flac", Container::Flac, 44100, 2, 16},
        EncoderRun{"flac, 8-bit mono", L"flac.exe", L"--silent -o %o %i", L"t.flac", Container::Flac, 22050, 1, 8},
        EncoderRun{"flac, 24-bit 5.1 at 96 kHz", L"flac.exe", L"--silent -o %o %i", L"t.flac", Container::Flac, 96000, 6, 24},
        EncoderRun{"flac, 32-bit stereo", L"flac.exe", L"--silent -o %o %i", L"t.flac", Container::Flac, 48000, 2, 32},
        EncoderRun{"flac --ogg, 16-bit stereo", L"flac.exe", L"--silent --ogg -o %o %i", L"t.oga", Container::OggFlac, 44100,
            2, 16},
        EncoderRun{"oggenc, 16-bit stereo", L"oggenc.exe", L"-Q -o %o %i", L"t.ogg", Container::OggVorbis, 44100, 2, 16},
        EncoderRun{"oggenc, 8-bit mono at 11025 Hz", L"oggenc.exe", L"-Q -o %o %i", L"t.ogg", Container::OggVorbis, 11025, 1,
            8},
        EncoderRun{"oggenc, 24-bit 5.1 at 48 kHz", L"oggenc.exe", L"-Q -o %o %i", L"t.ogg", Container::OggVorbis, 48000, 6,
            24},
        EncoderRun{"opusenc, 16-bit stereo at 44.1 kHz (resampled)", L"opusenc.exe", L"--quiet %i %o", L"t.opus",
            Container::OggOpus, 44100, 2, 16},
        EncoderRun{"opusenc, 16-bit mono at 48 kHz", L"opusenc.exe", L"--quiet %i %o", L"t.opus", Container::OggOpus, 48000, 1,
            16},
        EncoderRun{"opusenc, 8-bit mono at 8 kHz", L"opusenc.exe", L"--quiet %i %o", L"t.opus", Container::OggOpus, 8000, 1, 8},
        EncoderRun{"opusenc, 24-bit 5.1 at 96 kHz (resampled)", L"opusenc.exe", L"--quiet %i %o", L"t.opus",
            Container::OggOpus, 96000, 6, 24},
        EncoderRun{"opusenc, 16-bit stereo at 22050 Hz (resampled)", L"opusenc.exe", L"--quiet %i %o", L"t.opus",
            Container::OggOpus, 22050, 2, 16},
        EncoderRun{"opusenc, 16-bit stereo at 11025 Hz (resampled)", L"opusenc.exe", L"--quiet %i %o", L"t.opus",
            Container::OggOpus, 11025, 2, 16},
        EncoderRun{"lame cbr 128, 16-bit stereo", L"lame.exe", L"--quiet -b 128 %i %o", L"t.mp3", Container::Mp3, 44100, 2, 16},
        EncoderRun{"lame -V 2, 24-bit stereo at 48 kHz", L"lame.exe", L"--quiet -V 2 %i %o", L"t.mp3", Container::Mp3, 48000, 2,
            24},
        EncoderRun{"lame -V 2, 16-bit mono at 22050 Hz (MPEG-2)", L"lame.exe", L"--quiet -V 2 %i %o", L"t.mp3", Container::Mp3,
            22050, 1, 16},
        EncoderRun{"lame -b 32, 8-bit mono at 8 kHz (MPEG-2.5)", L"lame.exe", L"--quiet -b 32 %i %o", L"t.mp3", Container::Mp3, 8000, 1, 8},
        EncoderRun{"lame --preset insane, 16-bit stereo", L"lame.exe", L"--quiet --preset insane %i %o", L"t.mp3",
            Container::Mp3, 44100, 2, 16},
        EncoderRun{"mpcenc --standard, 16-bit stereo", L"mpcenc.exe", L"--silent --standard %i %o", L"t.mpc",
            Container::Musepack, 44100, 2, 16},
        EncoderRun{"mpcenc --radio, 16-bit stereo at 48 kHz", L"mpcenc.exe", L"--silent --radio %i %o", L"t.mpc",
            Container::Musepack, 48000, 2, 16},
        EncoderRun{"ffmpeg AAC in M4A, 16-bit stereo", L"ffmpeg.exe", L"-nostdin -loglevel error -y -i %i -c:a aac %o",
            L"t.m4a", Container::Mp4, 44100, 2, 16},
        EncoderRun{"ffmpeg AAC in M4A, 24-bit 5.1 at 48 kHz", L"ffmpeg.exe", L"-nostdin -loglevel error -y -i %i -c:a aac %o",
            L"t.m4a", Container::Mp4, 48000, 6, 24},
        EncoderRun{"ffmpeg AAC in M4A, 16-bit mono at 22050 Hz", L"ffmpeg.exe",
            L"-nostdin -loglevel error -y -i %i -c:a aac %o", L"t.m4a", Container::Mp4, 22050, 1, 16},
        EncoderRun{"ffmpeg libmp3lame -V 2, 16-bit stereo", L"ffmpeg.exe",
            L"-nostdin -loglevel error -y -i %i -c:a libmp3lame -q:a 2 %o", L"t.mp3", Container::Mp3, 44100, 2, 16},
        EncoderRun{"ffmpeg libopus, 16-bit stereo at 44.1 kHz", L"ffmpeg.exe",
            L"-nostdin -loglevel error -y -i %i -c:a libopus -b:a 128k %o", L"t.opus", Container::OggOpus, 44100, 2, 16},
        EncoderRun{"ffmpeg FLAC -8, 24-bit stereo", L"ffmpeg.exe",
            L"-nostdin -loglevel error -y -i %i -c:a flac -compression_level 8 %o", L"t.flac", Container::Flac, 44100, 2,
            24},
        EncoderRun{"ffmpeg FLAC, 16-bit 5.1", L"ffmpeg.exe", L"-nostdin -loglevel error -y -i %i -c:a flac %o", L"t.flac",
            Container::Flac, 48000, 6, 16},
        EncoderRun{"ffmpeg FLAC of 8-bit samples (16-bit FLAC)", L"ffmpeg.exe",
            L"-nostdin -loglevel error -y -i %i -c:a flac -sample_fmt s16 %o", L"t.flac", Container::Flac, 44100, 1, 8},
        EncoderRun{"ffmpeg WavPack, 16-bit stereo", L"ffmpeg.exe", L"-nostdin -loglevel error -y -i %i -c:a wavpack %o",
            L"t.wv", Container::WavPack, 44100, 2, 16},
        EncoderRun{"ffmpeg WAV, 24-bit stereo", L"ffmpeg.exe", L"-nostdin -loglevel error -y -i %i -c:a pcm_s24le %o",
            L"t.wav", Container::Wav, 44100, 2, 24},
        EncoderRun{"ffmpeg Vorbis (libvorbis), 16-bit stereo", L"ffmpeg.exe",
            L"-nostdin -loglevel error -y -i %i -c:a libvorbis %o", L"t.ogg", Container::OggVorbis, 44100, 2, 16}));

// Each run succeeds as far as its exit code goes, and the check has to name the right fault.
// Keeping one second leaves 44100 of 133077 frames, and the added silence makes it 177177; both
// are far beyond the padding of any format here. Changed samples are tried with FLAC alone,
// natively and in Ogg, as it keeps an MD5 of the samples that can be compared.
INSTANTIATE_TEST_SUITE_P(
    Faults, RealEncoders,
    ::testing::Values(
        EncoderRun{"ffmpeg FLAC told to keep one second", L"ffmpeg.exe", L"-nostdin -loglevel error -y -i %i -t 1 %o",
            L"t.flac", Container::Flac, 44100, 2, 16, RunFailure::ShortResult},
        EncoderRun{"ffmpeg AAC told to keep one second", L"ffmpeg.exe", L"-nostdin -loglevel error -y -i %i -t 1 %o",
            L"t.m4a", Container::Mp4, 44100, 2, 16, RunFailure::ShortResult},
        EncoderRun{"ffmpeg MP3 told to keep one second", L"ffmpeg.exe", L"-nostdin -loglevel error -y -i %i -t 1 %o",
            L"t.mp3", Container::Mp3, 44100, 2, 16, RunFailure::ShortResult},
        EncoderRun{"ffmpeg Opus told to keep one second", L"ffmpeg.exe", L"-nostdin -loglevel error -y -i %i -t 1 %o",
            L"t.opus", Container::OggOpus, 44100, 2, 16, RunFailure::ShortResult},
        EncoderRun{"ffmpeg WAV told to keep one second", L"ffmpeg.exe", L"-nostdin -loglevel error -y -i %i -t 1 %o",
            L"t.wav", Container::Wav, 44100, 2, 16, RunFailure::ShortResult},
        EncoderRun{"ffmpeg Vorbis with a second of silence added", L"ffmpeg.exe",
            L"-nostdin -loglevel error -y -i %i -af apad=pad_len=44100 -c:a libvorbis %o", L"t.ogg",
            Container::OggVorbis, 44100, 2, 16, RunFailure::LongResult},
        EncoderRun{"flac of a track with one sample changed", L"flac.exe", L"--silent -o %o %i", L"t.flac", Container::Flac,
            44100, 2, 16, RunFailure::SamplesDiffer, true},
        EncoderRun{"flac of 8-bit samples with one changed", L"flac.exe", L"--silent -o %o %i", L"t.flac", Container::Flac,
            22050, 1, 8, RunFailure::SamplesDiffer, true},
        EncoderRun{"flac --ogg of a track with one sample changed", L"flac.exe", L"--silent --ogg -o %o %i", L"t.oga",
            Container::OggFlac, 44100, 2, 16, RunFailure::SamplesDiffer, true}));

}  // namespace
