// The gathering of a run's samples into writes of one size: every byte once and in order, whatever
// the blocks, every write but the last of the track whole, large blocks passed on without a copy,
// and nothing kept once a write has failed.
#include "encoder/WriteGatherer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zup;

namespace {

constexpr std::uint32_t kWrite = WriteGatherer::kWriteBytes;

// A track of `bytes` bytes that no two offsets of the same write could confuse.
std::string Track(std::size_t bytes) {
    std::string track(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i) track[i] = static_cast<char>((i * 7919 + i / 251) & 0xFF);
    return track;
}

// What reached the sink, write by write, and where each write's bytes lay.
struct Sink {
    std::vector<std::string> writes;
    std::vector<const void*> from;
    int failAt = -1;  // the index of the write that fails
    bool operator()(const void* bytes, std::uint32_t count) {
        if (static_cast<int>(writes.size()) == failAt) return false;
        writes.emplace_back(static_cast<const char*>(bytes), count);
        from.push_back(bytes);
        return true;
    }
};

TEST(WriteGatherer, PassesEveryByteOnInWholeWritesWhateverTheBlocks) {
    // A track whose length is no multiple of the write, cut into blocks of every kind of size.
    const std::string track = Track(2 * kWrite + kWrite / 2 + 5);
    const struct {
        const char* what;
        std::vector<std::size_t> blocks;  // repeated until the track ends
    } cases[] = {
        {"one byte", {1}},
        {"1 KiB, as 256 frames of 16-bit stereo", {1024}},
        {"odd sizes", {3, 4101, 17, 65537}},
        {"one byte short of a write", {kWrite - 1}},
        {"exactly a write", {kWrite}},
        {"one byte past a write", {kWrite + 1}},
        {"a small block, then more than two writes", {10, 2 * kWrite + 3}},
        {"the whole track in one block", {track.size()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteGatherer gather;
        ASSERT_TRUE(gather.Reserve());
        Sink sink;
        for (std::size_t at = 0, i = 0; at < track.size(); ++i) {
            const std::size_t size = std::min(c.blocks[i % c.blocks.size()], track.size() - at);
            ASSERT_TRUE(gather.Put(track.data() + at, static_cast<std::uint32_t>(size), sink));
            at += size;
            EXPECT_EQ(gather.Pending(), at % kWrite) << "kept after " << at << " bytes";
        }
        EXPECT_EQ(sink.writes.size(), 2u) << "whole writes before the end of the track";
        ASSERT_TRUE(gather.Flush(sink));
        EXPECT_EQ(gather.Pending(), 0u);
        ASSERT_EQ(sink.writes.size(), 3u);
        std::string passed;
        for (std::size_t i = 0; i < sink.writes.size(); ++i) {
            EXPECT_EQ(sink.writes[i].size(), i + 1 < sink.writes.size() ? kWrite : kWrite / 2 + 5) << "write " << i;
            passed += sink.writes[i];
        }
        EXPECT_TRUE(passed == track) << "the bytes passed on differ from the track";
        EXPECT_TRUE(gather.Flush(sink)) << "a second Flush has nothing to pass on";
        EXPECT_EQ(sink.writes.size(), 3u);
    }
}

TEST(WriteGatherer, PassesWholeWritesOfALargeBlockStraightFromIt) {
    const std::string track = Track(3 * kWrite + 100);
    WriteGatherer gather;
    ASSERT_TRUE(gather.Reserve());
    Sink sink;
    ASSERT_TRUE(gather.Put(track.data(), static_cast<std::uint32_t>(track.size()), sink));
    ASSERT_EQ(sink.writes.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sink.from[i], track.data() + i * kWrite) << "write " << i << " was copied first";
    }
    // Behind bytes already kept, the block first fills the buffer, and its own whole writes follow.
    ASSERT_TRUE(gather.Put(track.data(), static_cast<std::uint32_t>(track.size()), sink));
    ASSERT_EQ(sink.writes.size(), 6u);
    EXPECT_TRUE(sink.writes[3] == track.substr(3 * kWrite) + track.substr(0, kWrite - 100)) << "the buffer's write";
    EXPECT_EQ(sink.from[4], track.data() + kWrite - 100);
    EXPECT_EQ(sink.from[5], track.data() + 2 * kWrite - 100);
    EXPECT_EQ(gather.Pending(), 200u);
}

TEST(WriteGatherer, KeepsNothingOnceAWriteFailsAndNeedsItsBuffer) {
    const std::string track = Track(2 * kWrite);
    for (int failAt : {0, 1}) {
        SCOPED_TRACE(failAt);
        WriteGatherer gather;
        ASSERT_TRUE(gather.Reserve());
        Sink sink;
        sink.failAt = failAt;
        ASSERT_TRUE(gather.Put(track.data(), 10, sink));
        EXPECT_FALSE(gather.Put(track.data(), static_cast<std::uint32_t>(track.size()), sink));
        EXPECT_EQ(gather.Pending(), 0u) << "bytes kept after a failed write";
        EXPECT_EQ(sink.writes.size(), static_cast<std::size_t>(failAt));
    }
    // The write of the track's end fails too.
    WriteGatherer gather;
    ASSERT_TRUE(gather.Reserve());
    Sink failing;
    failing.failAt = 0;
    ASSERT_TRUE(gather.Put(track.data(), 10, failing));
    EXPECT_FALSE(gather.Flush(failing));
    EXPECT_EQ(gather.Pending(), 0u);
    // Without its buffer (never reserved, or released with the run) nothing passes for written.
    WriteGatherer unreserved;
    Sink sink;
    EXPECT_FALSE(unreserved.Put(track.data(), 10, sink));
    ASSERT_TRUE(gather.Reserve());
    ASSERT_TRUE(gather.Put(track.data(), 10, sink));
    gather.Release();
    EXPECT_EQ(gather.Pending(), 0u);
    EXPECT_FALSE(gather.Put(track.data(), 10, sink));
    EXPECT_TRUE(sink.writes.empty());
}

}  // namespace
