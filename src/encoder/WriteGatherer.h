// Gathers the converted samples of a run's Writes into writes of one size to the encoder's input
// (the pipe, or the temporary file), whatever the size of the host's blocks. Under Wine every write
// into a pipe is a round trip to the wineserver: a host that hands small blocks would pay it per
// block, and the encoder its read per block.
#pragma once

#include "common/ProcessHeapBlock.h"

#include <cstdint>
#include <cstring>

namespace zup {

class WriteGatherer {
public:
    // The size of every write but the last of a track, and of the encoder's input pipe, which then
    // takes each write whole once the encoder has read the one before. 256 KiB, measured side by
    // side with bench/run-overhead: writes of 64 KiB cost 9 to 15 % more CPU (the host's and the
    // wineserver's) per minute of audio, writes of 1 MiB gain nothing, for a larger pipe and buffer
    // that only hold more of a track that an encoder which has stopped reading never takes.
    static constexpr std::uint32_t kWriteBytes = 256 * 1024;

    WriteGatherer() = default;
    WriteGatherer(const WriteGatherer&) = delete;
    WriteGatherer& operator=(const WriteGatherer&) = delete;

    // Takes the buffer from the heap (once per run, so that Write allocates nothing); false when the
    // heap refuses it. Anything gathered before is dropped.
    bool Reserve() noexcept {
        pending_ = 0;
        return buffer_.Allocate(kWriteBytes);
    }
    // Drops the buffer and what it holds.
    void Release() noexcept {
        pending_ = 0;
        buffer_.Reset();
    }
    std::uint32_t Pending() const noexcept { return pending_; }

    // Passes `count` bytes on through `write` (a `bool(const void*, std::uint32_t)`) in writes of
    // exactly kWriteBytes: the buffer once these bytes fill it, then whole writes straight from
    // `bytes` (no copy for a large block), and keeps the rest. False at the first write that
    // fails, or without a buffer; nothing is kept then: the run has lost its input.
    template <class WriteFn>
    bool Put(const void* bytes, std::uint32_t count, WriteFn&& write) noexcept {
        auto* buffer = static_cast<std::uint8_t*>(buffer_.Get());
        if (!buffer) return false;
        const auto* from = static_cast<const std::uint8_t*>(bytes);
        if (pending_ > 0) {
            const std::uint32_t room = kWriteBytes - pending_;
            const std::uint32_t take = count < room ? count : room;
            std::memcpy(buffer + pending_, from, take);
            pending_ += take;
            from += take;
            count -= take;
            if (pending_ < kWriteBytes) return true;
            pending_ = 0;
            if (!write(static_cast<const void*>(buffer), kWriteBytes)) return false;
        }
        for (; count >= kWriteBytes; from += kWriteBytes, count -= kWriteBytes) {
            if (!write(static_cast<const void*>(from), kWriteBytes)) return false;
        }
        if (count > 0) std::memcpy(buffer, from, count);
        pending_ = count;
        return true;
    }

    // Passes on what is kept (the end of the track) in one write; true when nothing is kept.
    template <class WriteFn>
    bool Flush(WriteFn&& write) noexcept {
        const std::uint32_t count = pending_;
        pending_ = 0;
        return count == 0 || write(static_cast<const void*>(buffer_.Get()), count);
    }

private:
    ProcessHeapBlock buffer_;
    std::uint32_t pending_ = 0;
};

}  // namespace zup
