/*
 * Counts the bytes sent and, for integer PCM, hashes them piece by piece until the digest is
 * taken.
 */
#include "audio/SentSamples.h"

#include "audio/WaveHeader.h"

#include <new>

namespace zup {

SentSamples::SentSamples(const WAVEFORMATEX& format)
    : blockAlign_(format.nBlockAlign), rate_(format.nSamplesPerSec), unsigned8_(format.wBitsPerSample == 8) {
    if (!IsIntegerPcm(format)) return;
    md5_.reset(new (std::nothrow) Md5());
    // A null md5_ means no digest; Add still counts bytes, so Frames keeps working.
    if (md5_ && !md5_->Ready()) md5_.reset();
}

void SentSamples::Add(const void* bytes, std::size_t count) noexcept {
    bytes_ += count;
    if (!md5_) return;
    if (!unsigned8_) {
        md5_->Add(bytes, count);
        return;
    }
    // 8-bit WAV samples are offset by 128; FLAC's are signed.
    const auto* from = static_cast<const std::uint8_t*>(bytes);
    // The input is const, so it is flipped in a copy: 10000 bytes go as 4096, 4096 and 1808.
    std::uint8_t flipped[4096];
    while (count > 0) {
        const std::size_t step = count < sizeof flipped ? count : sizeof flipped;
        for (std::size_t i = 0; i < step; ++i) flipped[i] = static_cast<std::uint8_t>(from[i] ^ 0x80);
        md5_->Add(flipped, step);
        from += step;
        count -= step;
    }
}

bool SentSamples::TakeMd5(Md5::Digest& digest) noexcept {
    const bool taken = md5_ && md5_->Finish(digest);
    // Dropped even if Finish fails: a second call returns false, and later Adds only count.
    md5_.reset();
    return taken;
}

}  // namespace zup
