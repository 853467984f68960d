// Writes an exact WAV file on a host IStream: a header with provisional sizes at Open, the sample
// bytes as they come, the real sizes patched in at Close (as RF64 when they do not fit in 32 bits).
// Opened without a format it reads a header instead (read mode).
#pragma once

#include "common/ComPtr.h"
#include "common/Handle.h"
#include "common/ProcessHeapBlock.h"

#include <windows.h>
#include <mmreg.h>
#include <objidl.h>

#include <cstdint>

namespace zup {

// One reference to a host stream, with the abort event handed to every timed read.
class StreamHolder {
public:
    StreamHolder();
    StreamHolder(const StreamHolder&) = delete;
    StreamHolder& operator=(const StreamHolder&) = delete;
    ~StreamHolder() = default;

    // Takes a reference to `stream` (may be null), then drops the old one; resets the abort event.
    void Attach(IStream* stream);
    // Bytes read, or -1 on a failure code. Uses ITimedReadStream when the stream offers it.
    long Read(void* buffer, ULONG count);
    // The current position, or -1 when the seek fails.
    LONGLONG Position();
    // The stream's size, or 0 without a stream or when Stat fails.
    ULONGLONG Size();

    IStream* Stream() const noexcept { return stream_.Get(); }
    HANDLE AbortEvent() const noexcept { return abortEvent_.Get(); }

private:
    ComPtr<IStream> stream_;
    Handle abortEvent_;
};

class WaveStreamWriter {
public:
    WaveStreamWriter() = default;
    WaveStreamWriter(const WaveStreamWriter&) = delete;
    WaveStreamWriter& operator=(const WaveStreamWriter&) = delete;
    ~WaveStreamWriter();

    // Write mode with `format`, read mode without. E_POINTER without a stream. A writer that is
    // still open is closed first. After a failure the stream stays attached until Close.
    HRESULT Open(IStream* stream, const WAVEFORMATEX* format);
    // S_FALSE for no bytes; E_FAIL without a stream, or when the stream's write fails or is short.
    // The data size counts the bytes that reached the stream.
    HRESULT WriteData(const void* bytes, ULONG count);
    // Write mode: patches the sizes (unless nAvgBytesPerSec is 0), stopping at the first seek, read
    // or write that fails; E_FAIL then, since the file does not hold what its header says. A file
    // past what a RIFF header can state becomes RF64: its samples move up to make room for the
    // ds64 chunk, so that a file below that size stays exactly as it was written. Releases the
    // stream and the format copy; may be called again (S_OK when nothing is open).
    HRESULT Close();

    bool IsOpen() const noexcept { return holder_.Stream() != nullptr; }
    bool Reading() const noexcept { return reading_; }
    std::uint64_t DataBytes() const noexcept { return dataBytes_; }
    const WAVEFORMATEX* Format() const noexcept { return format_; }

private:
    HRESULT WriteHeader();
    HRESULT ReadHeader();
    HRESULT PatchSizes();
    bool MoveSamples(std::uint64_t from, std::uint32_t by);

    ProcessHeapBlock formatBlock_;  // at least cbSize + 18 bytes
    WAVEFORMATEX* format_ = nullptr;  // in formatBlock_, or null when closed
    StreamHolder holder_;
    bool reading_ = true;
    std::uint64_t dataBytes_ = 0;
};

}  // namespace zup
