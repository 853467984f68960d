// Writes an exact WAV file on a host IStream: a header with provisional sizes at Open, the sample
// bytes as they come, the real sizes patched in at Close. Opened without a format it reads a header
// instead (read mode).
#pragma once

#include "common/ComPtr.h"
#include "common/Handle.h"
#include "common/ProcessHeapBlock.h"

#include <windows.h>
#include <mmreg.h>
#include <objidl.h>

#include <cstdint>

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
    // The data size counts the bytes that reached the stream and stops growing where the RIFF size
    // would overflow 32 bits.
    HRESULT WriteData(const void* bytes, ULONG count);
    // Write mode: patches the RIFF and data sizes (unless nAvgBytesPerSec is 0), stopping at the
    // first seek or write that fails. Releases the stream and the format copy; may be called again.
    void Close();

    bool IsOpen() const noexcept { return holder_.Stream() != nullptr; }
    bool Reading() const noexcept { return reading_; }
    std::uint32_t DataBytes() const noexcept { return dataBytes_; }
    const WAVEFORMATEX* Format() const noexcept { return format_; }

private:
    HRESULT WriteHeader();
    HRESULT ReadHeader();
    std::uint32_t FmtChunkSize() const noexcept;
    // The largest data size whose RIFF size (fmt body + 20 + data) still fits in 32 bits.
    std::uint32_t MaxDataBytes() const noexcept;
    void PatchSizes();

    ProcessHeapBlock formatBlock_;  // at least cbSize + 18 bytes
    WAVEFORMATEX* format_ = nullptr;  // in formatBlock_, or null when closed
    StreamHolder holder_;
    bool reading_ = true;
    std::uint32_t dataBytes_ = 0;
};
