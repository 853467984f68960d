/*
 * Drives WaveStreamWriter and StreamHolder over in-memory streams and checks the bytes, sizes,
 * results and reference counts they leave. Open with a format starts a file with provisional
 * sizes, WriteData appends and counts, and Close or destruction puts in the final sizes, as RF64
 * when RIFF cannot state them. Open without a format instead reads an existing file's chunks and
 * sets Format and DataBytes from them. MemoryStream gives a real COM stream, while FakeStream
 * counts calls and references and can be told to fail reads, writes and seeks or to cut writes
 * short.
 */
#include "audio/WaveStreamWriter.h"

#include "audio/WaveHeader.h"

#include "FakeStream.h"
#include "HostSide.h"
#include "RunTestSupport.h"
#include "WavBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace zup;
using namespace zup::test;

namespace {

// A chunk that declares `size` whatever its body holds, and has no pad byte: the reader's faults.
std::string Chunk(const char* id, std::uint32_t size, const std::string& body) {
    return std::string(id, 4) + Le32(size) + body;
}

// Each byte is its index times 7 plus 3, cut to 8 bits: 3, 10, 17 and so on. As 7 is odd, the
// pattern repeats only after 256 bytes, so data lost, doubled or shifted by a few bytes, such as
// the 36 of an RF64 move, shows in a comparison.
std::string SampleBytes(std::size_t count) {
    std::string s(count, '\0');
    for (std::size_t i = 0; i < count; ++i) s[i] = static_cast<char>(i * 7 + 3);
    return s;
}

// A real in-memory COM stream, as the host library's file streams behave.
ComPtr<IStream> MemoryStream() {
    ComPtr<IStream> stream;
    // TRUE ties the memory to the stream, which frees it with its last reference; the null handle
    // makes it allocate a block of its own.
    EXPECT_EQ(::CreateStreamOnHGlobal(nullptr, TRUE, stream.Receive()), S_OK);
    return stream;
}



ComPtr<IStream> StreamWith(const std::string& bytes) {
    ComPtr<IStream> stream = MemoryStream();
    ULONG written = 0;
    if (!bytes.empty()) stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    LARGE_INTEGER zero{};
    // Write leaves the position at the end, where Open would find nothing to read.
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    return stream;
}

// --- write mode --------------------------------------------------------------------------------

struct FileCase {
    const char* name;
    WAVEFORMATEXTENSIBLE record;  // only its WAVEFORMATEX when cbSize is 0
    std::uint32_t fmtSize;
    // Has to stay a reference: for an extensible record the writer and the memcmp checks read on
    // past the WAVEFORMATEX into the rest of the record, which a copy would cut off.
    const WAVEFORMATEX& format() const { return record.Format; }
};

WAVEFORMATEXTENSIBLE Plain(const WAVEFORMATEX& format) {
    WAVEFORMATEXTENSIBLE record{};
    record.Format = format;
    return record;
}

WAVEFORMATEXTENSIBLE Extensible(WORD tag, WORD channels, WORD bits) {
    WAVEFORMATEXTENSIBLE record{};
    record.Format = WaveFormat(tag, channels, 48000, bits);
    MakeExtensible(record, DefaultChannelMask(channels));
    return record;
}

const FileCase kFileCases[] = {
    {"PCM 16-bit stereo", Plain(PcmFormat(2, 44100, 16)), 16},
    {"PCM 24-bit mono", Plain(PcmFormat(1, 48000, 24)), 16},
    {"32-bit float stereo", Plain(WaveFormat(WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 32)), 18},
    {"64-bit float stereo", Plain(HostFormat(2, 44100)), 18},
    {"PCM 24-bit 5.1", Extensible(WAVE_FORMAT_PCM, 6, 24), 40},
    {"32-bit float 7.1", Extensible(WAVE_FORMAT_IEEE_FLOAT, 8, 32), 40},
};

TEST(WaveStreamWriterWrite, FinishedFileHasExactSizes) {
    for (const FileCase& c : kFileCases) {
        // 1001 leaves a remainder for every frame size in the table: with frames of 4 the data
        // chunk states 1000, with frames of 18 it states 990. Zero leaves a bare header.
        for (std::size_t dataBytes : {std::size_t{0}, std::size_t{1000}, std::size_t{1001}}) {
            ComPtr<IStream> stream = MemoryStream();
            WaveStreamWriter writer;
            ASSERT_EQ(writer.Open(stream.Get(), &c.format()), S_OK) << c.name;
            EXPECT_FALSE(writer.Reading()) << c.name;
            const std::string samples = SampleBytes(dataBytes);
            // Appended in uneven pieces, as blocks arrive.
            for (std::size_t at = 0; at < samples.size(); at += 333) {
                // A piece need not end on a frame: 1000 bytes arrive as three times 333 and a last
                // 1, which splits the 4-byte frames.
                const auto n = static_cast<ULONG>(std::min<std::size_t>(333, samples.size() - at));
                ASSERT_EQ(writer.WriteData(samples.data() + at, n), S_OK) << c.name;
            }
            EXPECT_EQ(writer.DataBytes(), dataBytes) << c.name;
            EXPECT_EQ(writer.Close(), S_OK) << c.name;

            const std::string file = StreamBytes(stream.Get());
            const std::size_t dataAt = 28 + c.fmtSize;
            // A trailing partial frame stays in the file but not in the data chunk.
            const std::size_t stated = dataBytes - dataBytes % c.format().nBlockAlign;
            const auto where = std::string(c.name) + ", " + std::to_string(dataBytes) + " bytes";
            ASSERT_EQ(file.size(), dataAt + dataBytes) << where;
            EXPECT_EQ(file.substr(0, 4), "RIFF") << where;
            EXPECT_EQ(ReadU32(file, 4), c.fmtSize + 20 + stated) << where;
            EXPECT_EQ(file.substr(8, 8), "WAVEfmt ") << where;
            EXPECT_EQ(ReadU32(file, 16), c.fmtSize) << where;
            EXPECT_EQ(0, std::memcmp(&file[20], &c.format(), c.fmtSize)) << where << ": fmt bytes";
            EXPECT_EQ(file.substr(20 + c.fmtSize, 4), "data") << where;
            EXPECT_EQ(ReadU32(file, 24 + c.fmtSize), stated) << where;
            EXPECT_EQ(file.substr(dataAt), samples) << where << ": sample bytes";
        }
    }
}

TEST(WaveStreamWriterWrite, FloatFileCarriesZeroCbSizeAndDataSizeAtOffset42) {
    ComPtr<IStream> stream = MemoryStream();
    const WAVEFORMATEX format = HostFormat(2, 44100);
    WaveStreamWriter writer;
    ASSERT_EQ(writer.Open(stream.Get(), &format), S_OK);
    const std::string samples = SampleBytes(1008);  // 63 frames of 16 bytes
    ASSERT_EQ(writer.WriteData(samples.data(), 1008), S_OK);
    writer.Close();
    const std::string file = StreamBytes(stream.Get());
    // The 18-byte fmt body makes the header 46 bytes: cbSize lies at 20 + 16, the data size at 24
    // + 18, the file is 46 + 1008 long and the RIFF size is 8 less.
    EXPECT_EQ(file.size(), 1054u);
    EXPECT_EQ(ReadU32(file, 4), 1046u);
    EXPECT_EQ(ReadU16(file, 36), 0u) << "cbSize";
    EXPECT_EQ(ReadU32(file, 42), 1008u);
}

TEST(WaveStreamWriterWrite, NoBytesIsSFalseAndChangesNothing) {
    ComPtr<IStream> stream = MemoryStream();
    const WAVEFORMATEX format = PcmFormat(2, 44100, 16);
    WaveStreamWriter writer;
    ASSERT_EQ(writer.Open(stream.Get(), &format), S_OK);
    const char sample[4] = {1, 2, 3, 4};
    ASSERT_EQ(writer.WriteData(sample, 4), S_OK);
    EXPECT_EQ(writer.WriteData(sample, 0), S_FALSE);
    // A null buffer counts as nothing to write even when a length comes with it, so this is
    // S_FALSE and not an error.
    EXPECT_EQ(writer.WriteData(nullptr, 16), S_FALSE);
    EXPECT_EQ(writer.DataBytes(), 4u);
    writer.Close();
    const std::string file = StreamBytes(stream.Get());
    EXPECT_EQ(file.size(), 48u);
    EXPECT_EQ(ReadU32(file, 40), 4u);
}

TEST(WaveStreamWriterWrite, SecondCloseChangesNothingAndStreamIsReleased) {
    // The fake lives on the stack and starts with the test's own reference, so a count of 2 means
    // that the writer holds one. It must be declared before the writer: locals are destroyed in
    // reverse order, and a writer still open uses the stream in its destructor.
    FakeStream stream;
    const WAVEFORMATEX format = PcmFormat(2, 44100, 16);
    {
        WaveStreamWriter writer;
        ASSERT_EQ(writer.Open(&stream, &format), S_OK);
        EXPECT_EQ(stream.References(), 2) << "the writer keeps one reference";
        const std::string samples = SampleBytes(100);
        ASSERT_EQ(writer.WriteData(samples.data(), 100), S_OK);
        writer.Close();
        EXPECT_EQ(stream.References(), 1) << "Close releases the writer's reference";
        EXPECT_FALSE(writer.IsOpen());
        EXPECT_EQ(writer.Format(), nullptr);
        // A closed writer answers true, just as one opened for reading does, so ask IsOpen whether
        // a stream is attached.
        EXPECT_TRUE(writer.Reading());
        const std::string afterFirst = stream.Bytes();
        const int writesAfterFirst = stream.writes;
        writer.Close();
        EXPECT_EQ(stream.Bytes(), afterFirst);
        EXPECT_EQ(stream.writes, writesAfterFirst);
    }
    EXPECT_EQ(stream.References(), 1) << "destruction after Close releases nothing more";
    EXPECT_EQ(ReadU32(stream.Bytes(), 40), 100u);
}

TEST(WaveStreamWriterWrite, DestructionFinishesTheFile) {
    FakeStream stream;
    const WAVEFORMATEX format = PcmFormat(1, 8000, 8);
    {
        WaveStreamWriter writer;
        ASSERT_EQ(writer.Open(&stream, &format), S_OK);
        ASSERT_EQ(writer.WriteData("abc", 3), S_OK);
    }
    EXPECT_EQ(stream.References(), 1);
    // 36 + 3: an odd data length adds no pad byte to the RIFF size.
    EXPECT_EQ(ReadU32(stream.Bytes(), 4), 39u);
    EXPECT_EQ(ReadU32(stream.Bytes(), 40), 3u);
}

TEST(WaveStreamWriterWrite, ZeroAverageRateKeepsTheProvisionalSizes) {
    ComPtr<IStream> stream = MemoryStream();
    WAVEFORMATEX format = PcmFormat(2, 44100, 16);
    // An average rate of 0 makes Close leave the sizes alone. The header then still describes an
    // empty file, RIFF size 36 and data size 0, with the 64 sample bytes behind it.
    format.nAvgBytesPerSec = 0;
    WaveStreamWriter writer;
    ASSERT_EQ(writer.Open(stream.Get(), &format), S_OK);
    const std::string samples = SampleBytes(64);
    ASSERT_EQ(writer.WriteData(samples.data(), 64), S_OK);
    writer.Close();
    const std::string file = StreamBytes(stream.Get());
    EXPECT_EQ(file.size(), 44u + 64u);
    EXPECT_EQ(ReadU32(file, 4), 36u);
    EXPECT_EQ(ReadU32(file, 40), 0u);
}

TEST(WaveStreamWriterWrite, MissingStreamIsEPointer) {
    const WAVEFORMATEX format = PcmFormat(2, 44100, 16);
    WaveStreamWriter writer;
    EXPECT_EQ(writer.Open(nullptr, &format), E_POINTER);
    EXPECT_EQ(writer.Open(nullptr, nullptr), E_POINTER);
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(writer.WriteData("x", 1), E_FAIL) << "no stream to write to";
}

TEST(WaveStreamWriterWrite, ReopeningFinishesTheFirstFile) {
    FakeStream first;
    FakeStream second;
    const WAVEFORMATEX format = PcmFormat(2, 44100, 16);
    WaveStreamWriter writer;
    ASSERT_EQ(writer.Open(&first, &format), S_OK);
    ASSERT_EQ(writer.WriteData("abcd", 4), S_OK);
    // Open on a writer still in use finishes the old stream first: sizes patched, reference
    // dropped, and the byte count starts again at 0 for the new file.
    ASSERT_EQ(writer.Open(&second, &format), S_OK);
    EXPECT_EQ(first.References(), 1);
    EXPECT_EQ(ReadU32(first.Bytes(), 40), 4u);
    EXPECT_EQ(writer.DataBytes(), 0u);
    writer.Close();
    EXPECT_EQ(second.Bytes().size(), 44u);
}

// --- failing and short streams -----------------------------------------------------------------

TEST(WaveStreamWriterFaults, FailingOrShortHeaderWriteIsEFail) {
    const WAVEFORMATEX format = PcmFormat(2, 44100, 16);
    for (int failing = 0; failing < 3; ++failing) {  // the lead, the fmt body, the data chunk's head
        FakeStream stream;
        stream.failWritesFrom = failing;
        WaveStreamWriter writer;
        EXPECT_EQ(writer.Open(&stream, &format), E_FAIL) << "header write " << failing << " fails";
        EXPECT_EQ(stream.writes, failing + 1) << "no write after the failing one";
        EXPECT_TRUE(writer.IsOpen()) << "the stream stays until Close";
        writer.Close();
        EXPECT_EQ(stream.References(), 1);
    }
    // Every limit is below the 16 bytes of the fmt body, so a header piece lands short. Open has
    // to compare the count written with the count asked for, as the result code alone does not
    // tell.
    for (ULONG limit : {0u, 4u, 11u, 15u}) {
        FakeStream stream;
        stream.writeLimit = limit;
        WaveStreamWriter writer;
        EXPECT_EQ(writer.Open(&stream, &format), E_FAIL) << "writes stop at " << limit << " bytes";
    }
}

TEST(WaveStreamWriterFaults, FailingDataWriteLeavesTheSizeUnchanged) {
    FakeStream stream;
    stream.failWritesFrom = 4;  // three header writes, one good data write
    const WAVEFORMATEX format = PcmFormat(2, 44100, 16);
    WaveStreamWriter writer;
    ASSERT_EQ(writer.Open(&stream, &format), S_OK);
    ASSERT_EQ(writer.WriteData("abcd", 4), S_OK);
    EXPECT_EQ(writer.WriteData("efgh", 4), E_FAIL);
    EXPECT_EQ(writer.DataBytes(), 4u);
}

// A stream that takes fewer bytes than asked and still says S_OK: the writer reports the failure
// and its sizes describe what the file really holds, in whole frames.
TEST(WaveStreamWriterFaults, ShortDataWriteIsEFailAndCountsOnlyWhatLanded) {
    FakeStream stream;
    const WAVEFORMATEX format = PcmFormat(2, 44100, 16);
    WaveStreamWriter writer;
    ASSERT_EQ(writer.Open(&stream, &format), S_OK);
    // Set only after Open, so that the 44 header bytes arrive whole and just the data write is
    // cut.
    stream.writeLimit = 6;
    const std::string samples = SampleBytes(10);
    EXPECT_EQ(writer.WriteData(samples.data(), 10), E_FAIL);
    EXPECT_EQ(writer.DataBytes(), 6u);
    // The limit has to go before Close, since its size patches are writes too. The file then holds
    // 44 + 6 bytes, and the RIFF size is 36 + 4 because the 2 bytes of the broken frame are left
    // out.
    stream.writeLimit = ~0u;
    EXPECT_EQ(writer.Close(), S_OK);
    EXPECT_EQ(stream.Bytes().size(), 50u);
    EXPECT_EQ(ReadU32(stream.Bytes(), 4), 40u);
    EXPECT_EQ(ReadU32(stream.Bytes(), 40), 4u) << "one whole frame of 4 bytes";
}

// When the stream cannot seek, the size patch must not write anything at the end of the data.
TEST(WaveStreamWriterFaults, FailedPatchLeavesTheFileAsItWas) {
    FakeStream stream;
    const WAVEFORMATEX format = PcmFormat(2, 44100, 16);
    WaveStreamWriter writer;
    ASSERT_EQ(writer.Open(&stream, &format), S_OK);
    const std::string samples = SampleBytes(40);
    ASSERT_EQ(writer.WriteData(samples.data(), 40), S_OK);
    const std::string before = stream.Bytes();
    // From here on the patch cannot reach offsets 4 and 40. Writing without the seek would put the
    // size bytes behind the samples, which the comparison with the earlier bytes would show.
    stream.failSeeks = true;
    EXPECT_EQ(writer.Close(), E_FAIL) << "a file whose sizes could not be written";
    EXPECT_EQ(stream.Bytes(), before);
    EXPECT_EQ(ReadU32(stream.Bytes(), 40), 0u) << "the sizes written at open stay";
    EXPECT_EQ(stream.References(), 1);
}

// --- past 4 GiB --------------------------------------------------------------------------------

// A track of 6 GiB in a stream that keeps its first and its last MiB (and counts the rest, which
// reads as zeros): the samples it was given at both ends, in order, then Close.
struct LongTrack {
    // Size of the two kept windows. The head is 44 bytes shorter, so that header and head fill the
    // first window to its last byte and the middle pieces start right behind it.
    static constexpr ULONG kEnd = 1 << 20;
    static constexpr ULONG kMiddlePiece = 0x7FFFFFF0;  // whole frames of every format below
    static constexpr int kMiddlePieces = 3;

    // The tail starts 5 bytes into the pattern, so it differs from the head and neither can pass
    // for the other. Only a reference to the format is kept, so the caller's record must outlive
    // the track.
    explicit LongTrack(const WAVEFORMATEX& format)
        : format(format), head(SampleBytes(kEnd - 44)), tail(SampleBytes(kEnd + 5).substr(5)) {
        stream.storeLimit = kEnd;
        // The second window opens where the tail starts before the move. Widening one factor first
        // matters: three times 0x7FFFFFF0 is 6442450896, which does not fit in 32 bits.
        stream.storeFrom = kEnd + std::uint64_t{kMiddlePiece} * kMiddlePieces;
    }
    std::uint64_t DataBytes() const { return head.size() + std::uint64_t{kMiddlePiece} * kMiddlePieces + tail.size(); }
    // Opens the writer and hands it every byte: true when each write succeeded.
    bool Write(WaveStreamWriter& writer) {
        if (writer.Open(&stream, &format) != S_OK) return false;
        if (writer.WriteData(head.data(), static_cast<ULONG>(head.size())) != S_OK) return false;
        const char unread = 0;  // the fake never reads what it does not keep
        for (int i = 0; i < kMiddlePieces; ++i) {
            // The length given is nearly 2 GiB but the buffer is one byte, which works only
            // because the piece falls between the two kept windows. With a shorter head, or a
            // stream that copies everything, the call would read past the buffer.
            if (writer.WriteData(&unread, kMiddlePiece) != S_OK) return false;
        }
        return writer.WriteData(tail.data(), static_cast<ULONG>(tail.size())) == S_OK;
    }

    const WAVEFORMATEX& format;
    FakeStream stream;
    std::string head;  // the first samples, after the 44-byte header
    std::string tail;  // the last samples
};

// Past what a RIFF size can state the file becomes RF64: the ds64 chunk comes first, the samples
// move up to make room for it, and every size is exact.
TEST(WaveStreamWriterRf64, ALongFileGetsAds64ChunkAndItsSamplesMoveUp) {
    const WAVEFORMATEX format = PcmFormat(2, 48000, 16);
    LongTrack track(format);
    WaveStreamWriter writer;
    ASSERT_TRUE(track.Write(writer));
    EXPECT_EQ(writer.DataBytes(), track.DataBytes());
    ASSERT_EQ(writer.Close(), S_OK);

    const std::string& file = track.stream.Bytes();
    // 1048532 + 6442450896 + 1048576 = 6444548004 bytes, over the RIFF limit of 4294967259, in
    // 1611137001 frames.
    const std::uint64_t data = track.DataBytes();
    EXPECT_EQ(track.stream.Length(), 80 + data) << "36 bytes longer: the ds64 chunk";
    EXPECT_EQ(file.substr(0, 4), "RF64");
    EXPECT_EQ(ReadU32(file, 4), 0xFFFFFFFFu);
    EXPECT_EQ(file.substr(8, 8), "WAVEds64");
    EXPECT_EQ(ReadU32(file, 16), 28u);
    EXPECT_EQ(ReadU32(file, 20) | std::uint64_t{ReadU32(file, 24)} << 32, 72 + data) << "RF64 size";
    EXPECT_EQ(ReadU32(file, 28) | std::uint64_t{ReadU32(file, 32)} << 32, data) << "data size";
    EXPECT_EQ(ReadU32(file, 36) | std::uint64_t{ReadU32(file, 40)} << 32, data / 4) << "frames";
    EXPECT_EQ(file.substr(48, 4), "fmt ");
    EXPECT_EQ(ReadU32(file, 52), 16u);
    EXPECT_EQ(0, std::memcmp(&file[56], &format, 16)) << "fmt body";
    EXPECT_EQ(file.substr(72, 4), "data");
    EXPECT_EQ(ReadU32(file, 76), 0xFFFFFFFFu);
    // Only the first MiB is kept and the header now takes 80 bytes of it, so just kEnd - 80 bytes
    // of the head can be compared; its last 36 have moved out of the window.
    EXPECT_TRUE(file.compare(80, std::string::npos, track.head, 0, LongTrack::kEnd - 80) == 0)
        << "the first samples follow the header";
    // The last samples moved up by 36 bytes, into the kept window at the end.
    const std::string& end = track.stream.TailBytes();
    // The window's start did not move with the samples: it now opens with the last 36 bytes of the
    // middle, followed by the tail.
    ASSERT_EQ(end.size(), 36 + track.tail.size());
    EXPECT_TRUE(end.compare(36, std::string::npos, track.tail) == 0) << "the last samples end the file";
}

TEST(WaveStreamWriterRf64, AFailedMoveFailsCloseAndLeavesTheHeaderOfOpen) {
    for (bool failReads : {true, false}) {
        SCOPED_TRACE(failReads ? "reads fail" : "writes fail");
        const WAVEFORMATEX format = PcmFormat(2, 48000, 16);
        LongTrack track(format);
        WaveStreamWriter writer;
        ASSERT_TRUE(track.Write(writer));
        // Armed only now, so the samples go in undisturbed and the first thing to fail is the move
        // in Close. Setting failWritesFrom to the current count makes the very next write fail.
        if (failReads) track.stream.failReads = true;
        else track.stream.failWritesFrom = track.stream.writes;
        EXPECT_EQ(writer.Close(), E_FAIL);
        EXPECT_EQ(track.stream.Bytes().substr(0, 4), "RIFF");
        EXPECT_EQ(ReadU32(track.stream.Bytes(), 40), 0u) << "the sizes written at Open stay";
        EXPECT_EQ(track.stream.References(), 1);
    }
}

// --- read mode ---------------------------------------------------------------------------------

std::string FmtBody(const WAVEFORMATEX& format, std::uint32_t size) {
    std::string body(size, '\0');
    // Copies at most the 18 bytes of a WAVEFORMATEX: a size of 14 cuts the record, a size of 24
    // leaves 6 zero bytes at the end.
    std::memcpy(&body[0], &format, std::min<std::size_t>(size, sizeof format));
    return body;
}

TEST(WaveStreamWriterRead, ReadsWhatTheWriterWrote) {
    for (const FileCase& c : kFileCases) {
        ComPtr<IStream> stream = MemoryStream();
        {
            WaveStreamWriter writer;
            ASSERT_EQ(writer.Open(stream.Get(), &c.format()), S_OK);
            const std::string samples = SampleBytes(c.format().nBlockAlign * 100u);
            ASSERT_EQ(writer.WriteData(samples.data(), static_cast<ULONG>(samples.size())), S_OK);
        }
        // The writer's destructor has finished the file by now and left the position somewhere
        // inside it, so the stream goes back to its start before it is read.
        LARGE_INTEGER zero{};
        stream->Seek(zero, STREAM_SEEK_SET, nullptr);
        WaveStreamWriter reader;
        ASSERT_EQ(reader.Open(stream.Get(), nullptr), S_OK) << c.name;
        EXPECT_TRUE(reader.Reading()) << c.name;
        EXPECT_EQ(reader.DataBytes(), c.format().nBlockAlign * 100u) << c.name;
        ASSERT_NE(reader.Format(), nullptr) << c.name;
        // The extensible rows compare 40 bytes, so Format() has to point to a copy with room for
        // the extra 22, not to a bare WAVEFORMATEX.
        EXPECT_EQ(0, std::memcmp(reader.Format(), &c.format(), c.fmtSize < 18 ? 16 : c.fmtSize)) << c.name;
        const std::string before = StreamBytes(stream.Get());
        reader.Close();
        EXPECT_EQ(StreamBytes(stream.Get()), before) << c.name << ": read mode never writes";
    }
}

TEST(WaveStreamWriterRead, MalformedOrTruncatedFilesAreEFail) {
    const WAVEFORMATEX pcm = PcmFormat(2, 44100, 16);
    const std::string fmt = Chunk("fmt ", 16, FmtBody(pcm, 16));
    const std::string data = Chunk("data", 4, "abcd");
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The cases follow the layout: the 12-byte lead, the first chunk head, the fmt body, then the
    // way to the data chunk. The literals ending in \x10 and \x04 stop after one byte of the
    // 4-byte size. Declared sizes near 2 and 4 GiB must end in E_FAIL, not in a read or jump
    // beyond the stream.
    const Case cases[] = {
        {"empty", ""},
        {"11 bytes", RiffWave(fmt + data).substr(0, 11)},
        {"not RIFF", "RIFX" + RiffWave(fmt + data).substr(4)},
        {"not WAVE", RiffWave(fmt + data).replace(8, 4, "AVI ")},
        {"no chunks", RiffWave("")},
        {"half a chunk header", RiffWave("fmt \x10")},
        {"fmt of 14 bytes", RiffWave(Chunk("fmt ", 14, FmtBody(pcm, 14)) + data)},
        {"fmt cut short", RiffWave(Chunk("fmt ", 16, FmtBody(pcm, 10)))},
        {"fmt claiming 4 GiB", RiffWave(Chunk("fmt ", 0xFFFFFFF0u, FmtBody(pcm, 16)) + data)},
        {"no data chunk", RiffWave(fmt)},
        {"data header cut short", RiffWave(fmt + "data\x04")},
        {"junk chunk running past the end", RiffWave(Chunk("JUNK", 0x7FFFFFFF, "xx") + fmt + data)},
        {"data before fmt only", RiffWave(data)},
    };
    for (const Case& c : cases) {
        ComPtr<IStream> stream = StreamWith(c.bytes);
        WaveStreamWriter reader;
        EXPECT_EQ(reader.Open(stream.Get(), nullptr), E_FAIL) << c.name;
        reader.Close();
    }
}

TEST(WaveStreamWriterRead, DataLengthIsCutToWhatTheStreamHolds) {
    const WAVEFORMATEX pcm = PcmFormat(2, 44100, 16);
    const std::string fmt = Chunk("fmt ", 16, FmtBody(pcm, 16));
    struct Case {
        const char* name;
        std::string chunksBeforeData;
        std::uint32_t declared;
        std::uint32_t expected;
    };
    // 0 is what an unfinished file of the writer states and 0xFFFFFFFF what the streaming header
    // states; both mean everything up to the end. In the last row the chunks of 3 and 5 bytes are
    // followed directly by the next one, so a reader that skipped a pad byte would look for its
    // name one byte late.
    const Case cases[] = {
        {"declared 0", fmt, 0, 100},
        {"declared more than there is", fmt, 5000, 100},
        {"declared 4 GiB", fmt, 0xFFFFFFFF, 100},
        {"declared less", fmt, 60, 60},
        {"odd chunks skipped without padding",
         Chunk("LIST", 3, "abc") + fmt + Chunk("fact", 5, "12345"), 100, 100},
    };
    for (const Case& c : cases) {
        const std::string file = RiffWave(c.chunksBeforeData + Chunk("data", c.declared, SampleBytes(100)));
        ComPtr<IStream> stream = StreamWith(file);
        WaveStreamWriter reader;
        ASSERT_EQ(reader.Open(stream.Get(), nullptr), S_OK) << c.name;
        EXPECT_EQ(reader.DataBytes(), c.expected) << c.name;
    }
}

// The format copy never claims more extra bytes than it holds.
TEST(WaveStreamWriterRead, CbSizeOfTheCopyMatchesTheChunk) {
    struct Case {
        const char* name;
        std::uint32_t chunkSize;
        WORD cbSizeInFile;
        WORD expected;
    };
    // Extra bytes are what lies beyond the first 18: a chunk of 24 has 6, so a claim of 100 is cut
    // to 6. At 16 or 17 bytes the cbSize field itself is absent or halved and counts as 0.
    const Case cases[] = {
        {"16-byte chunk", 16, 0, 0},
        {"17-byte chunk", 17, 0, 0},
        {"18-byte chunk", 18, 0, 0},
        {"20-byte chunk with cbSize 2", 20, 2, 2},
        {"18-byte chunk claiming 22 extra bytes", 18, 22, 0},
        {"24-byte chunk claiming 100", 24, 100, 6},
    };
    for (const Case& c : cases) {
        WAVEFORMATEX format = HostFormat(2, 44100);
        format.cbSize = c.cbSizeInFile;
        const std::string file =
            RiffWave(Chunk("fmt ", c.chunkSize, FmtBody(format, c.chunkSize)) + Chunk("data", 8, "12345678"));
        ComPtr<IStream> stream = StreamWith(file);
        WaveStreamWriter reader;
        ASSERT_EQ(reader.Open(stream.Get(), nullptr), S_OK) << c.name;
        EXPECT_EQ(reader.Format()->cbSize, c.expected) << c.name;
        EXPECT_EQ(reader.Format()->nSamplesPerSec, 44100u) << c.name;
        EXPECT_EQ(reader.DataBytes(), 8u) << c.name;
    }
}

// A seeded, bounded mutation loop: damaged headers give a defined result, never a crash, and a
// data length within the stream.
TEST(WaveStreamWriterRead, DamagedHeadersGiveADefinedResult) {
    const WAVEFORMATEX pcm = PcmFormat(2, 44100, 16);
    const std::string good = RiffWave(Chunk("LIST", 4, "INFO") + Chunk("fmt ", 16, FmtBody(pcm, 16)) +
                                      Chunk("data", 64, SampleBytes(64)));
    // The fixed seed makes each run produce the same files, so the round number in a failure
    // message is enough to find the input again.
    std::mt19937 random(1234);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = good;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            // The lead, the LIST and fmt chunks and the data head take 12 + 12 + 24 + 8 = 56
            // bytes, so the range also reaches the first 4 samples.
            const std::size_t at = random() % 60;  // the header region
            bytes[at] = static_cast<char>(random() % 3 == 0 ? 0xFF : random());
        }
        // Cut after the edits, whose positions need the full 120 bytes; the new length may be
        // anything from 0 to 119.
        if (random() % 4 == 0) bytes.resize(random() % bytes.size());
        FakeStream stream(bytes);
        WaveStreamWriter reader;
        const HRESULT hr = reader.Open(&stream, nullptr);
        ASSERT_TRUE(hr == S_OK || hr == E_FAIL) << "round " << round << ": " << std::hex << hr;
        if (hr == S_OK) {
            ASSERT_LE(reader.DataBytes(), bytes.size()) << "round " << round;
            ASSERT_NE(reader.Format(), nullptr) << "round " << round;
        }
        reader.Close();
        ASSERT_EQ(stream.References(), 1) << "round " << round;
    }
}

// --- stream holder -----------------------------------------------------------------------------

TEST(StreamHolder, ReadsThroughTimedReadWhenOffered) {
    // The holder asks the stream for its timed read and falls back to a plain Read when that is
    // not offered; both ways must return the same counts.
    for (bool offered : {false, true}) {
        FakeStream stream("0123456789");
        stream.offerTimedRead = offered;
        StreamHolder holder;
        holder.Attach(&stream);
        char buffer[16] = {};
        EXPECT_EQ(holder.Read(buffer, 4), 4) << "offered " << offered;
        EXPECT_EQ(std::string(buffer, 4), "0123");
        EXPECT_EQ(stream.timedReads, offered ? 1 : 0);
        EXPECT_EQ(stream.plainReads, offered ? 0 : 1);
        if (offered) {
            EXPECT_EQ(stream.lastEvent, holder.AbortEvent());
            EXPECT_NE(stream.lastEvent, nullptr);
            EXPECT_EQ(stream.lastTimeout, 60000u);
        }
        EXPECT_EQ(stream.References(), 2) << "the interface query left no reference behind";
        EXPECT_EQ(holder.Read(buffer, 10), 6) << "a short read gives its count";
        EXPECT_EQ(holder.Position(), 10);
        EXPECT_EQ(holder.Size(), 10u);
    }
}

TEST(StreamHolder, EdgesOfReadPositionAndSize) {
    FakeStream stream("abc");
    StreamHolder holder;
    char buffer[4];
    // -1 stands for a failure, a missing stream included; 0 for a request with nothing to do,
    // which does not reach the stream. Size is unsigned and gives 0 without a stream.
    EXPECT_EQ(holder.Read(buffer, 4), -1) << "no stream";
    EXPECT_EQ(holder.Position(), -1) << "no stream";
    EXPECT_EQ(holder.Size(), 0u) << "no stream";
    holder.Attach(&stream);
    EXPECT_EQ(holder.Read(nullptr, 4), 0);
    EXPECT_EQ(holder.Read(buffer, 0), 0);
    EXPECT_EQ(stream.plainReads, 0) << "nothing asked of the stream";
    stream.failReads = true;
    EXPECT_EQ(holder.Read(buffer, 4), -1);
    stream.failSeeks = true;
    EXPECT_EQ(holder.Position(), -1);
}

TEST(StreamHolder, AttachTakesTheNewReferenceFirstAndResetsTheEvent) {
    FakeStream a;
    FakeStream b;
    StreamHolder holder;
    holder.Attach(&a);
    // Releasing first and adding afterwards could bring the count to 0 in between and destroy a
    // stream that nobody else holds.
    holder.Attach(&a);  // the same stream again must not drop it
    EXPECT_EQ(a.References(), 2);
    // An event left set for one stream must not carry over to the next; the wait with a zero
    // timeout below only asks for its state.
    ASSERT_TRUE(::SetEvent(holder.AbortEvent()));
    holder.Attach(&b);
    EXPECT_EQ(a.References(), 1);
    EXPECT_EQ(b.References(), 2);
    EXPECT_EQ(::WaitForSingleObject(holder.AbortEvent(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    holder.Attach(nullptr);
    EXPECT_EQ(b.References(), 1);
    EXPECT_EQ(holder.Stream(), nullptr);
}

}  // namespace
