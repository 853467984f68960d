// What a run has sent its encoder, so that the encoded file can be checked against it: the number
// of whole frames and, for integer PCM, the MD5 of the samples in the layout FLAC hashes (signed
// little-endian, interleaved, a whole number of bytes a sample). That is the WAV stream's own bytes
// but at 8 bits, which WAV stores unsigned.
#pragma once

#include "common/Md5.h"

#include <windows.h>
#include <mmreg.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zup {

class SentSamples {
public:
    SentSamples() = default;
    // A new count for samples of `format` (the WAV stream's record): blocks of nBlockAlign bytes.
    // The MD5 is taken for integer PCM when the system has it.
    explicit SentSamples(const WAVEFORMATEX& format);

    // The next `count` bytes of the stream's samples, as they went out.
    void Add(const void* bytes, std::size_t count) noexcept;

    std::uint64_t Frames() const noexcept { return blockAlign_ ? bytes_ / blockAlign_ : 0; }
    std::uint32_t Rate() const noexcept { return rate_; }
    // The MD5 of every sample added (whole frames or not); false when none was taken. Once.
    bool TakeMd5(Md5::Digest& digest) noexcept;

private:
    std::uint64_t bytes_ = 0;
    std::uint32_t blockAlign_ = 0;
    std::uint32_t rate_ = 0;
    bool unsigned8_ = false;
    std::unique_ptr<Md5> md5_;
};

}  // namespace zup
