// The tests' one IStream whose faults a test chooses: failing or short writes, a write that fails
// half-way as on a full disk, failing seeks, reads and size changes, and optionally
// ITimedReadStream. It holds a byte string of its own, or passes everything on to `inner` (a real
// file's stream, a memory stream) with the faults in front. Its own bytes can be kept only in a
// window at the start and one from a chosen offset on, the bytes between counted without being
// stored (they read as zeros, as in a sparse file), so that a test can append gigabytes without
// memory: a write there never looks at its buffer.
#pragma once

#include "common/ComObject.h"
#include "common/ComPtr.h"
#include "zupctrl.h"

#include <windows.h>
#include <objidl.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace zup::test {

inline constexpr ULONG kNoWriteFails = 0xFFFFFFFF;

// FakeStream lives in the test's scope: the count of references is kept for the test to read, and
// the last Release does not delete it. A CountedFakeStream is made with new and goes with the last
// reference, for a test that hands it to code that must be the last to let go of it.
template <ComLifetime Lifetime>
class BasicFakeStream final
    : public ComObjectOf<Lifetime, Answers<ITimedReadStream, IID_ISequentialStream, IID_IStream, IID_ITimedReadStream>> {
public:
    explicit BasicFakeStream(std::string bytes = {}) : bytes_(std::move(bytes)) {}

    // Where the bytes go instead of the stream's own; the faults stay in front.
    ComPtr<IStream> inner;

    // Faults, all off by default.
    int failWritesFrom = -1;       // writes with this index and later fail (STG_E_MEDIUMFULL)
    ULONG failWriteAbove = kNoWriteFails;  // the first write of more bytes stores half of them and
                                           // fails (STG_E_MEDIUMFULL); later ones go through
    ULONG writeLimit = ~0u;        // a write stores at most this many bytes and still reports S_OK
    bool failSeeks = false;
    bool failReads = false;
    bool failSetSize = false;      // SetSize fails as on a stream without it (E_NOTIMPL)
    bool offerTimedRead = false;
    ULONGLONG storeLimit = ~0ull;  // own bytes from this offset on are counted, not stored...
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

    // IUnknown: ITimedReadStream only when offerTimedRead says so.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out && !offerTimedRead && IsEqualIID(iid, IID_ITimedReadStream)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        return BasicFakeStream::ComObjectOf::QueryInterface(iid, out);
    }

    // ISequentialStream
    HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG count, ULONG* read) override {
        ++plainReads;
        return ReadBytes(buffer, count, read);
    }
    HRESULT STDMETHODCALLTYPE Write(const void* buffer, ULONG count, ULONG* written) override {
        const int index = writes++;
        if (written) *written = 0;
        if (failWritesFrom >= 0 && index >= failWritesFrom) return STG_E_MEDIUMFULL;
        if (count > failWriteAbove) {
            failWriteAbove = kNoWriteFails;
            Store(buffer, count / 2, written);
            return STG_E_MEDIUMFULL;
        }
        return Store(buffer, std::min(count, writeLimit), written);
    }

    // IStream
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin,
                                   ULARGE_INTEGER* newPosition) override {
        if (failSeeks) return STG_E_INVALIDFUNCTION;
        if (inner) return inner->Seek(move, origin, newPosition);
        LONGLONG base = 0;
        if (origin == STREAM_SEEK_CUR) base = static_cast<LONGLONG>(position_);
        if (origin == STREAM_SEEK_END) base = static_cast<LONGLONG>(Length());
        const LONGLONG target = base + move.QuadPart;
        if (target < 0) return STG_E_INVALIDFUNCTION;
        position_ = static_cast<ULONGLONG>(target);
        if (newPosition) newPosition->QuadPart = position_;
        return S_OK;
    }
    // Its own bytes never change their size but by writes.
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override {
        return failSetSize || !inner ? E_NOTIMPL : inner->SetSize(size);
    }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*,
                                     ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD flags) override { return inner ? inner->Commit(flags) : S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flags) override {
        if (inner) return inner->Stat(stat, flags);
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

    HRESULT Store(const void* buffer, ULONG n, ULONG* written) {
        if (inner) return inner->Write(buffer, n, written);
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

    HRESULT ReadBytes(void* buffer, ULONG count, ULONG* read) {
        if (read) *read = 0;
        if (failReads) return STG_E_READFAULT;
        if (inner) return inner->Read(buffer, count, read);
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
};

using FakeStream = BasicFakeStream<ComLifetime::Scoped>;
using CountedFakeStream = BasicFakeStream<ComLifetime::Counted>;

}  // namespace zup::test
