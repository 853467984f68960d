// An IStream over a byte string whose faults a test chooses: failing or short writes, failing seeks
// and reads, and optionally ITimedReadStream. It can keep only a window at its start and one from a
// chosen offset on, and count the bytes between without storing them (they read as zeros, as in a
// sparse file), so that a test can append gigabytes without memory: a write there never looks at
// its buffer.
#pragma once

#include <zupctrl.h>

#include <windows.h>
#include <objidl.h>

#include <algorithm>
#include <cstring>
#include <string>

class FakeStream : public ITimedReadStream {
public:
    explicit FakeStream(std::string bytes = {}) : bytes_(std::move(bytes)) {}
    virtual ~FakeStream() = default;

    // Faults, all off by default.
    int failWritesFrom = -1;      // writes with this index and later fail (STG_E_MEDIUMFULL)
    ULONG writeLimit = ~0u;       // a write stores at most this many bytes and still reports S_OK
    bool failSeeks = false;
    bool failReads = false;
    bool offerTimedRead = false;
    ULONGLONG storeLimit = ~0ull;  // bytes from this offset on are counted, not stored...
    ULONGLONG storeFrom = ~0ull;   // ...up to this one, from which they are stored again

    // What happened.
    int writes = 0;
    int plainReads = 0;
    int timedReads = 0;
    HANDLE lastEvent = nullptr;
    DWORD lastTimeout = 0;

    const std::string& Bytes() const { return bytes_; }      // from offset 0
    const std::string& TailBytes() const { return tail_; }   // from storeFrom
    ULONGLONG Length() const { return length_ > bytes_.size() ? length_ : bytes_.size(); }
    LONG References() const { return refs_; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_ISequentialStream || iid == IID_IStream ||
            (offerTimedRead && iid == IID_ITimedReadStream)) {
            *out = static_cast<ITimedReadStream*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }  // owned by the test

    // ISequentialStream
    HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG count, ULONG* read) override {
        ++plainReads;
        return ReadBytes(buffer, count, read);
    }
    HRESULT STDMETHODCALLTYPE Write(const void* buffer, ULONG count, ULONG* written) override {
        const int index = writes++;
        if (written) *written = 0;
        if (failWritesFrom >= 0 && index >= failWritesFrom) return STG_E_MEDIUMFULL;
        const ULONG n = std::min(count, writeLimit);
        const auto* from = static_cast<const char*>(buffer);
        for (ULONG done = 0; done < n;) {
            const ULONGLONG at = position_ + done;
            ULONG k;
            if (at < storeLimit) {
                k = static_cast<ULONG>(std::min<ULONGLONG>(n - done, storeLimit - at));
                Put(bytes_, static_cast<std::size_t>(at), from + done, k);
            } else if (at >= storeFrom) {
                k = n - done;
                Put(tail_, static_cast<std::size_t>(at - storeFrom), from + done, k);
            } else {
                k = static_cast<ULONG>(std::min<ULONGLONG>(n - done, storeFrom - at));  // counted only
            }
            done += k;
        }
        position_ += n;
        length_ = std::max<ULONGLONG>(length_, position_);
        if (written) *written = n;
        return S_OK;
    }

    // IStream
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin,
                                   ULARGE_INTEGER* newPosition) override {
        if (failSeeks) return STG_E_INVALIDFUNCTION;
        LONGLONG base = 0;
        if (origin == STREAM_SEEK_CUR) base = static_cast<LONGLONG>(position_);
        if (origin == STREAM_SEEK_END) base = static_cast<LONGLONG>(Length());
        const LONGLONG target = base + move.QuadPart;
        if (target < 0) return STG_E_INVALIDFUNCTION;
        position_ = static_cast<ULONGLONG>(target);
        if (newPosition) newPosition->QuadPart = position_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*,
                                     ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
        std::memset(stat, 0, sizeof *stat);
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = Length();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

    // ITimedReadStream
    HRESULT STDMETHODCALLTYPE TimedRead(void* buffer, ULONG count, ULONG* read, HANDLE abortEvent,
                                        DWORD timeoutMs) override {
        ++timedReads;
        lastEvent = abortEvent;
        lastTimeout = timeoutMs;
        return ReadBytes(buffer, count, read);
    }

private:
    static void Put(std::string& to, std::size_t at, const char* bytes, ULONG count) {
        if (to.size() < at + count) to.resize(at + count);
        std::memcpy(&to[at], bytes, count);
    }

    HRESULT ReadBytes(void* buffer, ULONG count, ULONG* read) {
        if (read) *read = 0;
        if (failReads) return STG_E_READFAULT;
        const ULONGLONG available = position_ < Length() ? Length() - position_ : 0;
        const ULONG n = static_cast<ULONG>(std::min<ULONGLONG>(count, available));
        auto* to = static_cast<char*>(buffer);
        for (ULONG done = 0; done < n;) {
            const ULONGLONG at = position_ + done;
            ULONG k;
            if (at < bytes_.size()) {
                k = static_cast<ULONG>(std::min<ULONGLONG>(n - done, bytes_.size() - at));
                std::memcpy(to + done, &bytes_[static_cast<std::size_t>(at)], k);
            } else if (at >= storeFrom && at - storeFrom < tail_.size()) {
                k = static_cast<ULONG>(std::min<ULONGLONG>(n - done, tail_.size() - (at - storeFrom)));
                std::memcpy(to + done, &tail_[static_cast<std::size_t>(at - storeFrom)], k);
            } else {
                const ULONGLONG next = at < storeFrom ? storeFrom : Length();
                k = static_cast<ULONG>(std::min<ULONGLONG>(n - done, next - at));
                std::memset(to + done, 0, k);
            }
            done += k;
        }
        position_ += n;
        if (read) *read = n;
        return n == count ? S_OK : S_FALSE;
    }

    std::string bytes_;
    std::string tail_;
    ULONGLONG position_ = 0;
    ULONGLONG length_ = 0;
    LONG refs_ = 1;
};
