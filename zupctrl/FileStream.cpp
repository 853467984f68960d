// A file stream over one HANDLE: IStream, plus ITimedReadStream for reads that give up on an abort
// event or a time-out. The file is opened for overlapped I/O and the stream keeps its own position,
// so that every read and write says where it goes and a timed read can be waited for and cancelled.
// One caller at a time, like the streams of the real library.
#include "ZupCtrl.h"

#include "common/ComObject.h"
#include "common/ComPtr.h"
#include "common/Handle.h"

#include <objbase.h>

#include <cstring>
#include <new>
#include <string>

namespace zup::zupctrl {

namespace {

// The STGM bits this library understands.
constexpr DWORD kAccessMask = 0x3;    // STGM_READ 0, STGM_WRITE 1, STGM_READWRITE 2
constexpr DWORD kShareMask = 0x70;    // STGM_SHARE_*
constexpr DWORD kKnownModes = kAccessMask | kShareMask | STGM_CREATE;

struct FileOpening {
    DWORD access;
    DWORD share;
    DWORD disposition;
};

// The CreateFile arguments for `mode`, or false for modes this library does not offer (transacted,
// delete-on-release, conversion and the like).
bool TranslateMode(DWORD mode, FileOpening& o) {
    if (mode & ~kKnownModes) return false;
    switch (mode & kAccessMask) {
    case STGM_READ: o.access = GENERIC_READ; break;
    case STGM_WRITE: o.access = GENERIC_WRITE; break;
    case STGM_READWRITE: o.access = GENERIC_READ | GENERIC_WRITE; break;
    default: return false;
    }
    switch (mode & kShareMask) {
    case STGM_SHARE_EXCLUSIVE: o.share = 0; break;
    case STGM_SHARE_DENY_WRITE: o.share = FILE_SHARE_READ; break;
    case STGM_SHARE_DENY_READ: o.share = FILE_SHARE_WRITE; break;
    case 0:  // compatibility mode behaves as deny-none for files
    case STGM_SHARE_DENY_NONE: o.share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
    default: return false;
    }
    // Creating a file is only meaningful with write access.
    if ((mode & STGM_CREATE) && (mode & kAccessMask) == STGM_READ) return false;
    o.disposition = (mode & STGM_CREATE) ? CREATE_ALWAYS : OPEN_EXISTING;
    return true;
}

HRESULT LastError() {
    const DWORD e = ::GetLastError();
    return e ? HRESULT_FROM_WIN32(e) : E_FAIL;
}

class FileStream final
    : public ComObject<Answers<ITimedReadStream, IID_ISequentialStream, IID_IStream, IID_ITimedReadStream>> {
public:
    FileStream(FileHandle file, Handle ioDone, DWORD mode, std::wstring path)
        : file_(std::move(file)), ioDone_(std::move(ioDone)), mode_(mode), path_(std::move(path)) {}

    // ISequentialStream. A read that meets the end of the file succeeds with the count it read.
    HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG bytes, ULONG* read) override {
        return TimedRead(buffer, bytes, read, nullptr, INFINITE);
    }
    // Writes everything or fails.
    HRESULT STDMETHODCALLTYPE Write(const void* buffer, ULONG bytes, ULONG* written) override {
        if (written) *written = 0;
        if (!buffer && bytes) return STG_E_INVALIDPOINTER;
        if (bytes == 0) return S_OK;
        DWORD done = 0;
        const HRESULT hr = Transfer(false, const_cast<void*>(buffer), bytes, done, nullptr, INFINITE);
        if (written) *written = done;
        if (FAILED(hr)) return hr;
        return done == bytes ? S_OK : STG_E_MEDIUMFULL;
    }

    // IStream
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
        LONGLONG base = 0;
        switch (origin) {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(position_); break;
        case STREAM_SEEK_END: {
            LARGE_INTEGER size{};
            if (!::GetFileSizeEx(file_.Get(), &size)) return LastError();
            base = size.QuadPart;
            break;
        }
        default: return STG_E_INVALIDFUNCTION;
        }
        const LONGLONG target = base + move.QuadPart;
        if (target < 0) return STG_E_INVALIDFUNCTION;
        position_ = static_cast<ULONGLONG>(target);
        if (position) position->QuadPart = position_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override {
        FILE_END_OF_FILE_INFO end{};
        end.EndOfFile.QuadPart = static_cast<LONGLONG>(size.QuadPart);
        return ::SetFileInformationByHandle(file_.Get(), FileEndOfFileInfo, &end, sizeof end) ? S_OK : LastError();
    }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream* target, ULARGE_INTEGER bytes, ULARGE_INTEGER* read,
                                     ULARGE_INTEGER* written) override {
        if (read) read->QuadPart = 0;
        if (written) written->QuadPart = 0;
        if (!target) return STG_E_INVALIDPOINTER;
        char buffer[65536];
        ULONGLONG left = bytes.QuadPart;
        while (left > 0) {
            const ULONG want = left < sizeof buffer ? static_cast<ULONG>(left) : sizeof buffer;
            ULONG got = 0;
            const HRESULT hr = Read(buffer, want, &got);
            if (FAILED(hr)) return hr;
            if (got == 0) break;
            if (read) read->QuadPart += got;
            ULONG put = 0;
            const HRESULT w = target->Write(buffer, got, &put);
            if (written) written->QuadPart += put;
            if (FAILED(w)) return w;
            left -= got;
        }
        return S_OK;
    }
    // Direct mode: every write is in the file already.
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flags) override {
        if (!stat) return STG_E_INVALIDPOINTER;
        *stat = STATSTG{};
        BY_HANDLE_FILE_INFORMATION info{};
        if (!::GetFileInformationByHandle(file_.Get(), &info)) return LastError();
        stat->type = STGTY_STREAM;
        stat->cbSize.LowPart = info.nFileSizeLow;
        stat->cbSize.HighPart = info.nFileSizeHigh;
        stat->mtime = info.ftLastWriteTime;
        stat->ctime = info.ftCreationTime;
        stat->atime = info.ftLastAccessTime;
        stat->grfMode = mode_;
        stat->grfLocksSupported = 0;
        if (!(flags & STATFLAG_NONAME)) {
            if (FAILED(TaskMemCopy(path_, &stat->pwcsName))) return STG_E_INSUFFICIENTMEMORY;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IStream** stream) override {
        if (stream) *stream = nullptr;
        return E_NOTIMPL;
    }

    // ITimedReadStream: gives up with E_ABORT when `abortEvent` is signalled (also before the
    // read starts) and with HRESULT_FROM_WIN32(ERROR_TIMEOUT) after `timeoutMs`; what was read
    // until then is counted and the position moves past it.
    HRESULT STDMETHODCALLTYPE TimedRead(void* buffer, ULONG bytes, ULONG* read, HANDLE abortEvent,
                                        DWORD timeoutMs) override {
        if (read) *read = 0;
        if (!buffer && bytes) return STG_E_INVALIDPOINTER;
        if (abortEvent && ::WaitForSingleObject(abortEvent, 0) == WAIT_OBJECT_0) return E_ABORT;
        if (bytes == 0) return S_OK;
        DWORD done = 0;
        const HRESULT hr = Transfer(true, buffer, bytes, done, abortEvent, timeoutMs);
        if (read) *read = done;
        return hr;
    }

private:
    ~FileStream() override = default;

    // One overlapped transfer at the stream's position, waited for until it completes, the abort
    // event is signalled or the time-out passes; a cancelled transfer is waited for to its end so
    // that the caller's buffer is never touched afterwards.
    HRESULT Transfer(bool reading, void* buffer, DWORD bytes, DWORD& done, HANDLE abortEvent, DWORD timeoutMs) {
        done = 0;
        OVERLAPPED io{};
        io.Offset = static_cast<DWORD>(position_);
        io.OffsetHigh = static_cast<DWORD>(position_ >> 32);
        io.hEvent = ioDone_.Get();
        const BOOL started = reading ? ::ReadFile(file_.Get(), buffer, bytes, nullptr, &io)
                                     : ::WriteFile(file_.Get(), buffer, bytes, nullptr, &io);
        HRESULT outcome = S_OK;
        if (!started) {
            const DWORD e = ::GetLastError();
            if (e == ERROR_HANDLE_EOF) return S_OK;  // reading at or past the end
            if (e != ERROR_IO_PENDING) return HRESULT_FROM_WIN32(e);
            const HANDLE waits[2] = {ioDone_.Get(), abortEvent};
            const DWORD waited = ::WaitForMultipleObjects(abortEvent ? 2 : 1, waits, FALSE, timeoutMs);
            if (waited != WAIT_OBJECT_0) {
                outcome = waited == WAIT_OBJECT_0 + 1 ? E_ABORT : HRESULT_FROM_WIN32(ERROR_TIMEOUT);
                ::CancelIoEx(file_.Get(), &io);
            }
        }
        if (!::GetOverlappedResult(file_.Get(), &io, &done, TRUE)) {
            const DWORD e = ::GetLastError();
            if (e == ERROR_HANDLE_EOF) done = 0;
            else if (e != ERROR_OPERATION_ABORTED || outcome == S_OK) outcome = HRESULT_FROM_WIN32(e);
        }
        position_ += done;
        return outcome;
    }

    FileHandle file_;
    Handle ioDone_;  // manual-reset event of the transfer in flight
    DWORD mode_;
    std::wstring path_;
    ULONGLONG position_ = 0;
};

}  // namespace

HRESULT OpenFileStream(LPCWSTR path, DWORD mode, IStream** stream) {
    FileOpening o{};
    if (!TranslateMode(mode, o)) return STG_E_INVALIDFLAG;
    std::wstring name = path;  // before the file exists, so that a failed copy leaves nothing behind
    FileHandle file(::CreateFileW(path, o.access, o.share, nullptr, o.disposition,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr));
    if (!file) return LastError();
    Handle ioDone(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!ioDone) return LastError();
    return CreateComObject<FileStream>(IID_IStream, stream, std::move(file), std::move(ioDone), mode, std::move(name));
}

}  // namespace zup::zupctrl
