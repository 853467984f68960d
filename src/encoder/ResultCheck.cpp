/*
 * Decides whether an encoded file holds the track the run sent. CheckEncodedFile gathers the sent
 * side from the samples and their format, ReadEncodedFile takes the stored side from the file, and
 * JudgeEncodedFile compares the two without touching the file: length first, then MD5. A file that
 * cannot be opened or read gives an unknown length, not an error, and the facts reach the report's
 * fields whatever the verdict.
 */
#include "encoder/ResultCheck.h"

#include "audio/WaveHeader.h"
#include "common/Handle.h"
#include "common/TextConversion.h"
#include "tags/EditStream.h"

#include <algorithm>

namespace zup {

std::uint32_t ResampleSlack(std::uint32_t storedRate) noexcept {
    // A millisecond: more than any resampler's rounding, far less than a lost block of audio.
    return std::max<std::uint32_t>(storedRate / 1000, 2);
}

RunFailure JudgeEncodedFile(const SentTrack& sent, const tags::StoredLength& stored) noexcept {
    if (stored.known && sent.rate != 0) {
        // Both lengths in frames times both rates, exact in 64 bits for any track (2^36 frames at
        // rates below 2^20).
        const std::uint64_t file = stored.frames * sent.rate;
        const std::uint64_t track = sent.frames * stored.rate;
        // The slack counts only across a rate change: 44100 frames sent at 44100 Hz may come back
        // as 47990 at 48000 Hz, 10 short of 48000 and within a slack of 48.
        const std::uint64_t slack = sent.rate == stored.rate ? 0 : ResampleSlack(stored.rate);
        // The allowance is added to the file's side, since subtracting it from an unsigned length
        // could wrap below zero.
        if (file + (stored.shortBy + slack) * sent.rate < track) return RunFailure::ShortResult;
        if (file > track + (stored.longBy + slack) * sent.rate) return RunFailure::LongResult;
    }
    const bool comparable = stored.hasMd5 && sent.hasMd5 && sent.frames != 0 && stored.bits == sent.bits &&
                            stored.channels == sent.channels && stored.rate == sent.rate;
    if (!comparable) return RunFailure::None;
    // Tested before the comparison, or a sum left at zero would be reported as differing samples.
    if (std::all_of(stored.md5.begin(), stored.md5.end(), [](std::uint8_t b) { return b == 0; }))
        return RunFailure::NoSampleSum;
    return stored.md5 == sent.md5 ? RunFailure::None : RunFailure::SamplesDiffer;
}

tags::StoredLength ReadEncodedFile(const std::wstring& path) noexcept {
    try {
        FileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return {};
        tags::EditStream stream(std::move(file), path);
        // The container outlives a failed read, so that the report can still name the format.
        tags::StoredLength stored = tags::ReadStoredLength(stream);
        // What a failed read gave is no length.
        return stream.Failed() ? tags::StoredLength{stored.container} : stored;
    } catch (...) {
        return {};
    }
}

RunFailure CheckEncodedFile(const std::wstring& path, SentSamples& samples, const WAVEFORMATEX& format,
                            EncodedFacts& encoded) noexcept {
    SentTrack sent;
    sent.frames = samples.Frames();
    sent.rate = samples.Rate();
    sent.channels = format.nChannels;
    sent.bits = IsIntegerPcm(format) ? format.wBitsPerSample : 0;
    sent.hasMd5 = samples.TakeMd5(sent.md5);
    const tags::StoredLength stored = ReadEncodedFile(path);
    const RunFailure verdict = JudgeEncodedFile(sent, stored);
    encoded.sentFrames = sent.frames;
    encoded.sentRate = sent.rate;
    encoded.storedFrames = stored.frames;
    encoded.storedRate = stored.rate;
    encoded.shortBy = stored.shortBy;
    encoded.longBy = stored.longBy;
    encoded.sentMd5 = sent.md5;
    encoded.storedMd5 = stored.md5;
    // The verdict is already made, so a failure to build the name cannot change it.
    try {
        encoded.format = Widen(tags::ContainerName(stored.container), CP_ACP);
    } catch (...) {  // the report names no format
    }
    return verdict;
}

}  // namespace zup
