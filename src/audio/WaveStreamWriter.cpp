#include "audio/WaveStreamWriter.h"

#include "audio/LittleEndian.h"
#include "audio/WaveHeader.h"

#include <zupctrl.h>

#include <climits>
#include <cstring>

namespace zup {

namespace {

// How long one read may wait for the host's stream before it gives up.
constexpr DWORD kTimedReadMs = 60000;

// The "fmt " chunk holds a WAVEFORMATEX and at most 65535 extra bytes; a larger one is taken for a
// damaged file rather than a reason to allocate whatever it claims.
constexpr std::uint32_t kMaxFmtChunk = kWaveFormatRecordBytes + 0xFFFF;
// How much of the samples one step of the move to RF64 carries: large enough that the move runs at
// the disk's pace, small enough to take from the heap at the end of any track.
constexpr ULONG kMoveChunkBytes = 4 << 20;

// The bytes that reached the stream; `ok` only for a complete write with a success code.
struct WriteResult {
    bool ok;
    ULONG written;
};

WriteResult WriteToStream(IStream* stream, const void* bytes, ULONG count) {
    ULONG written = 0;
    const HRESULT hr = stream->Write(bytes, count, &written);
    if (written > count) written = count;  // never trust more than was asked
    return {SUCCEEDED(hr) && written == count, written};
}

bool WriteExactly(IStream* stream, const void* bytes, ULONG count) {
    return WriteToStream(stream, bytes, count).ok;
}

bool SeekTo(IStream* stream, std::uint64_t offset, DWORD origin) {
    LARGE_INTEGER move;
    move.QuadPart = static_cast<LONGLONG>(offset);  // offsets and skips are below 2^63: never backwards
    return SUCCEEDED(stream->Seek(move, origin, nullptr));
}

}  // namespace

// --- StreamHolder ------------------------------------------------------------------------------

// Without an event (creation failed) timed reads get a null handle, which only means that nothing
// can abort them early.
StreamHolder::StreamHolder() : abortEvent_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

void StreamHolder::Attach(IStream* stream) {
    if (abortEvent_) ::ResetEvent(abortEvent_.Get());
    stream_ = ComPtr<IStream>::Share(stream);  // the new reference is taken before the old goes
}

long StreamHolder::Read(void* buffer, ULONG count) {
    if (!buffer || count == 0) return 0;
    if (!stream_) return -1;
    ULONG read = 0;
    HRESULT hr;
    const auto timed = stream_.As<ITimedReadStream>(IID_ITimedReadStream);
    if (timed) {
        hr = timed->TimedRead(buffer, count, &read, abortEvent_.Get(), kTimedReadMs);
    } else {
        hr = stream_->Read(buffer, count, &read);
    }
    if (FAILED(hr)) return -1;
    if (read > count) read = count;
    return read > static_cast<ULONG>(LONG_MAX) ? LONG_MAX : static_cast<long>(read);
}

LONGLONG StreamHolder::Position() {
    if (!stream_) return -1;
    LARGE_INTEGER zero{};
    ULARGE_INTEGER position{};
    if (FAILED(stream_->Seek(zero, STREAM_SEEK_CUR, &position))) return -1;
    return static_cast<LONGLONG>(position.QuadPart);
}

ULONGLONG StreamHolder::Size() {
    if (!stream_) return 0;
    STATSTG stat{};
    if (FAILED(stream_->Stat(&stat, STATFLAG_NONAME))) return 0;
    return stat.cbSize.QuadPart;
}

// --- WaveStreamWriter --------------------------------------------------------------------------

WaveStreamWriter::~WaveStreamWriter() { Close(); }

HRESULT WaveStreamWriter::Open(IStream* stream, const WAVEFORMATEX* format) {
    if (!stream) return E_POINTER;
    if (IsOpen() || format_) Close();
    holder_.Attach(stream);
    reading_ = format == nullptr;
    if (reading_) return ReadHeader();

    const SIZE_T copyBytes = static_cast<SIZE_T>(format->cbSize) + kWaveFormatRecordBytes;
    if (!formatBlock_.Allocate(copyBytes)) return E_OUTOFMEMORY;
    std::memcpy(formatBlock_.Get(), format, copyBytes);
    format_ = static_cast<WAVEFORMATEX*>(formatBlock_.Get());
    return WriteHeader();
}

// The sizes are provisional (no data yet) and patched at Close. A file is written in one go and
// can be revisited, unlike the pipe, whose header must do without the length.
HRESULT WaveStreamWriter::WriteHeader() {
    IStream* stream = holder_.Stream();
    const WaveHeader header = BuildWaveFileHeader(*format_, 0);
    if (!header.WriteTo([stream](const void* bytes, std::uint32_t count) { return WriteExactly(stream, bytes, count); })) {
        return E_FAIL;
    }
    dataBytes_ = 0;
    return S_OK;
}

HRESULT WaveStreamWriter::WriteData(const void* bytes, ULONG count) {
    if (!bytes || count == 0) return S_FALSE;
    IStream* stream = holder_.Stream();
    if (!stream) return E_FAIL;
    // The passed buffer goes straight to the stream: no copy, no buffering here.
    const WriteResult result = WriteToStream(stream, bytes, count);
    // Whatever reached the file is counted, so that the patched header describes the file as it
    // is, even after a failed or short write.
    dataBytes_ += result.written;
    return result.ok ? S_OK : E_FAIL;
}

HRESULT WaveStreamWriter::Close() {
    HRESULT result = S_OK;
    if (IsOpen() && !reading_ && format_ && format_->nAvgBytesPerSec != 0) result = PatchSizes();
    holder_.Attach(nullptr);
    format_ = nullptr;
    formatBlock_.Reset();
    dataBytes_ = 0;
    reading_ = true;
    return result;
}

// Every seek is absolute, and the first failing step ends the patch: a write at a wrong position
// would land in the sample data. The header is written last, so that a file whose samples could not
// be moved keeps the sizes written at Open rather than sizes that point into the middle of them.
HRESULT WaveStreamWriter::PatchSizes() {
    IStream* stream = holder_.Stream();
    const WaveHeader header = BuildWaveFileHeader(*format_, dataBytes_);
    const std::uint32_t samplesAt = BuildWaveFileHeader(*format_, 0).Size();
    if (header.Size() > samplesAt && !MoveSamples(samplesAt, header.Size() - samplesAt)) return E_FAIL;
    if (!SeekTo(stream, 0, STREAM_SEEK_SET)) return E_FAIL;
    const bool written =
        header.WriteTo([stream](const void* bytes, std::uint32_t count) { return WriteExactly(stream, bytes, count); });
    return written ? S_OK : E_FAIL;
}

// Moves the dataBytes_ bytes at `from` up by `by` bytes, from the back: each piece lands on bytes
// that have been read already (its own, or those of the piece moved before it).
bool WaveStreamWriter::MoveSamples(std::uint64_t from, std::uint32_t by) {
    IStream* stream = holder_.Stream();
    ProcessHeapBlock buffer;
    if (!buffer.Allocate(kMoveChunkBytes)) return false;
    for (std::uint64_t end = from + dataBytes_; end > from;) {
        const ULONG piece = end - from < kMoveChunkBytes ? static_cast<ULONG>(end - from) : kMoveChunkBytes;
        end -= piece;
        if (!SeekTo(stream, end, STREAM_SEEK_SET) || holder_.Read(buffer.Get(), piece) != static_cast<long>(piece) ||
            !SeekTo(stream, end + by, STREAM_SEEK_SET) || !WriteExactly(stream, buffer.Get(), piece)) {
            return false;
        }
    }
    return true;
}

// Reads the chunk headers up to the start of the sample data. Every read is checked, every skip
// runs forward, and the format copy is never shorter than its own cbSize claims.
HRESULT WaveStreamWriter::ReadHeader() {
    IStream* stream = holder_.Stream();
    std::uint8_t riff[12];
    if (holder_.Read(riff, sizeof riff) != static_cast<long>(sizeof riff) || !IsTag(riff, "RIFF") ||
        !IsTag(riff + 8, "WAVE")) {
        return E_FAIL;
    }

    // The next chunk called `tag`, skipping others; its size, or false at the end or on an error.
    // A chunk that runs past the end of the stream ends the search before the seek: nothing can
    // follow it, and not every stream reads sensibly from beyond its end.
    const auto findChunk = [&](const char (&tag)[5], std::uint32_t& size) {
        for (;;) {
            std::uint8_t header[8];
            if (holder_.Read(header, sizeof header) != static_cast<long>(sizeof header)) return false;
            size = GetLe32(header + 4);
            if (IsTag(header, tag)) return true;
            const LONGLONG position = holder_.Position();
            if (position < 0 || static_cast<ULONGLONG>(position) + size > holder_.Size()) return false;
            if (!SeekTo(stream, size, STREAM_SEEK_CUR)) return false;
        }
    };

    std::uint32_t fmtBytes = 0;
    if (!findChunk("fmt ", fmtBytes) || fmtBytes < kPlainFmtChunkBytes || fmtBytes > kMaxFmtChunk) return E_FAIL;
    if (!formatBlock_.Allocate(fmtBytes < kWaveFormatRecordBytes ? kWaveFormatRecordBytes : fmtBytes)) return E_OUTOFMEMORY;
    if (holder_.Read(formatBlock_.Get(), fmtBytes) != static_cast<long>(fmtBytes)) {
        formatBlock_.Reset();
        return E_FAIL;
    }
    format_ = static_cast<WAVEFORMATEX*>(formatBlock_.Get());
    // A 16-byte chunk has no cbSize, and a cbSize larger than the chunk would send readers of the
    // copy past its end.
    const std::uint32_t extra = fmtBytes < kWaveFormatRecordBytes ? 0 : fmtBytes - kWaveFormatRecordBytes;
    if (fmtBytes < kWaveFormatRecordBytes || format_->cbSize > extra) format_->cbSize = static_cast<WORD>(extra);

    std::uint32_t declared = 0;
    if (!findChunk("data", declared)) return E_FAIL;
    const LONGLONG position = holder_.Position();
    if (position < 0) return E_FAIL;
    const ULONGLONG size = holder_.Size();
    const ULONGLONG rest = size > static_cast<ULONGLONG>(position) ? size - position : 0;
    const std::uint32_t remaining = rest > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(rest);
    dataBytes_ = declared == 0 || declared > remaining ? remaining : declared;
    return S_OK;
}

}  // namespace zup
