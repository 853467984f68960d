#include "audio/WaveStreamWriter.h"

#include "audio/LittleEndian.h"

#include <zupctrl.h>

#include <climits>
#include <cstring>

namespace {

// How long one read may wait for the host's stream before it gives up.
constexpr DWORD kTimedReadMs = 60000;

// A WAVEFORMATEX up to its cbSize: what a format record holds before its extra bytes.
constexpr std::uint32_t kFormatRecordBytes = 18;
static_assert(sizeof(WAVEFORMATEX) == kFormatRecordBytes, "WAVEFORMATEX is packed");
// The same without cbSize: the fmt chunk of plain PCM, and the shortest one a reader accepts.
constexpr std::uint32_t kPlainFormatBytes = 16;
// The "fmt " chunk holds a WAVEFORMATEX and at most 65535 extra bytes; a larger one is taken for a
// damaged file rather than a reason to allocate whatever it claims.
constexpr std::uint32_t kMaxFmtChunk = kFormatRecordBytes + 0xFFFF;
// Where the fmt chunk's body starts: after "RIFF", the RIFF size and "WAVE" (12 bytes) and the
// chunk's own tag and size (8). The data chunk's header follows the body.
constexpr std::uint32_t kFmtBodyOffset = 12 + 8;
// What the RIFF size counts besides the fmt body and the samples: "WAVE" and the headers of both
// chunks (4 + 8 + 8).
constexpr std::uint32_t kRiffSizeOverhead = 4 + 8 + 8;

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

bool SeekTo(IStream* stream, std::uint32_t offset, DWORD origin) {
    LARGE_INTEGER move;
    move.QuadPart = offset;  // zero-extended: a skip never runs backwards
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

    const SIZE_T copyBytes = static_cast<SIZE_T>(format->cbSize) + kFormatRecordBytes;
    if (!formatBlock_.Allocate(copyBytes)) return E_OUTOFMEMORY;
    std::memcpy(formatBlock_.Get(), format, copyBytes);
    format_ = static_cast<WAVEFORMATEX*>(formatBlock_.Get());
    return WriteHeader();
}

// The sizes are provisional (no data yet) and patched at Close. A file is written in one go and
// can be revisited, unlike the pipe, whose header must guess the length up front.
HRESULT WaveStreamWriter::WriteHeader() {
    IStream* stream = holder_.Stream();
    const std::uint32_t fmtBytes = FmtChunkSize();

    std::uint8_t riff[12];
    PutTag(riff, "RIFF");
    PutLe32(riff + 4, fmtBytes + kRiffSizeOverhead);
    PutTag(riff + 8, "WAVE");
    std::uint8_t fmt[8];
    PutTag(fmt, "fmt ");
    PutLe32(fmt + 4, fmtBytes);
    std::uint8_t data[8];
    PutTag(data, "data");
    PutLe32(data + 4, 0);

    if (!WriteExactly(stream, riff, sizeof riff) || !WriteExactly(stream, fmt, sizeof fmt) ||
        !WriteExactly(stream, format_, fmtBytes) || !WriteExactly(stream, data, sizeof data)) {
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
    const std::uint32_t limit = MaxDataBytes();
    const std::uint32_t room = dataBytes_ < limit ? limit - dataBytes_ : 0;
    dataBytes_ += result.written < room ? result.written : room;
    return result.ok ? S_OK : E_FAIL;
}

void WaveStreamWriter::Close() {
    if (IsOpen() && !reading_ && format_ && format_->nAvgBytesPerSec != 0) PatchSizes();
    holder_.Attach(nullptr);
    format_ = nullptr;
    formatBlock_.Reset();
    dataBytes_ = 0;
    reading_ = true;
}

// Both seeks are absolute, and the first failing step ends the patch: a write at a wrong position
// would land in the sample data, and the file is better off with the sizes written at Open.
void WaveStreamWriter::PatchSizes() {
    IStream* stream = holder_.Stream();
    const std::uint32_t fmtBytes = FmtChunkSize();

    std::uint8_t riff[12];
    PutTag(riff, "RIFF");
    PutLe32(riff + 4, fmtBytes + kRiffSizeOverhead + dataBytes_);
    PutTag(riff + 8, "WAVE");
    std::uint8_t data[8];
    PutTag(data, "data");
    PutLe32(data + 4, dataBytes_);

    if (!SeekTo(stream, 0, STREAM_SEEK_SET) || !WriteExactly(stream, riff, sizeof riff)) return;
    if (!SeekTo(stream, kFmtBodyOffset + fmtBytes, STREAM_SEEK_SET)) return;
    WriteExactly(stream, data, sizeof data);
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
    if (!findChunk("fmt ", fmtBytes) || fmtBytes < kPlainFormatBytes || fmtBytes > kMaxFmtChunk) return E_FAIL;
    if (!formatBlock_.Allocate(fmtBytes < kFormatRecordBytes ? kFormatRecordBytes : fmtBytes)) return E_OUTOFMEMORY;
    if (holder_.Read(formatBlock_.Get(), fmtBytes) != static_cast<long>(fmtBytes)) {
        formatBlock_.Reset();
        return E_FAIL;
    }
    format_ = static_cast<WAVEFORMATEX*>(formatBlock_.Get());
    // A 16-byte chunk has no cbSize, and a cbSize larger than the chunk would send readers of the
    // copy past its end.
    const std::uint32_t extra = fmtBytes < kFormatRecordBytes ? 0 : fmtBytes - kFormatRecordBytes;
    if (fmtBytes < kFormatRecordBytes || format_->cbSize > extra) format_->cbSize = static_cast<WORD>(extra);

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

std::uint32_t WaveStreamWriter::FmtChunkSize() const noexcept {
    if (!format_) return kPlainFormatBytes;
    const std::uint32_t copyBytes = format_->cbSize + kFormatRecordBytes;
    return copyBytes == kFormatRecordBytes && format_->wFormatTag == WAVE_FORMAT_PCM ? kPlainFormatBytes : copyBytes;
}

std::uint32_t WaveStreamWriter::MaxDataBytes() const noexcept {
    return UINT32_MAX - kRiffSizeOverhead - FmtChunkSize();
}
