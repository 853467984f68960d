// The encoded file checked against what the run sent its encoder, once the encoder has exited with
// 0: the length the file's headers state, within what the format's encoder delay and padding
// explain, and for FLAC the MD5 of its samples. An encoder can read every byte, exit with 0 and still
// write less: one that trusts a length of its own (ffmpeg stops at the size a WAV header states),
// or a command line that cuts the track. A file whose length the add-in cannot read is not judged.
#pragma once

#include "audio/SentSamples.h"
#include "encoder/RunReport.h"
#include "tags/StoredLength.h"

#include <windows.h>

#include <cstdint>
#include <string>

namespace zup {

// What the run sent: its frames at its rate and, for integer PCM, the samples' layout and MD5.
struct SentTrack {
    std::uint64_t frames = 0;
    std::uint32_t rate = 0;
    unsigned bits = 0;  // integer PCM's width; 0 for floats
    unsigned channels = 0;
    bool hasMd5 = false;
    Md5::Digest md5{};
};

// How far the stated length may also lie from the track's when the encoder changed the sample rate,
// in frames of the file's rate: the resampler's rounding at the start and the end.
std::uint32_t ResampleSlack(std::uint32_t storedRate) noexcept;

// The verdict on `stored` for `sent`: RunFailure::None, ShortResult, LongResult, SamplesDiffer or
// NoSampleSum. The MD5s are compared only where the file keeps the samples as they were sent (the
// same width, channels and rate); a file that states no length is judged by its MD5 alone.
RunFailure JudgeEncodedFile(const SentTrack& sent, const tags::StoredLength& stored) noexcept;

// What the file at `path` states of its length; not known when it cannot be opened or read.
tags::StoredLength ReadEncodedFile(const std::wstring& path) noexcept;

// Reads and judges the file at `path` for the samples `sent` of `format`, and puts what the report
// needs into `encoded`.
RunFailure CheckEncodedFile(const std::wstring& path, SentSamples& sent, const WAVEFORMATEX& format,
                            EncodedFacts& encoded) noexcept;

}  // namespace zup
