// One owner per kernel object. Two flavours, since Win32 marks "no handle" two ways: pipe and file
// handles use INVALID_HANDLE_VALUE, process, thread, event and mapping handles use null.
#pragma once

#include <windows.h>

namespace zup {

template <HANDLE (*Invalid)()>
class BasicHandle {
public:
    BasicHandle() noexcept = default;
    explicit BasicHandle(HANDLE h) noexcept : h_(h) {}
    BasicHandle(const BasicHandle&) = delete;
    BasicHandle& operator=(const BasicHandle&) = delete;
    BasicHandle(BasicHandle&& other) noexcept : h_(other.Detach()) {}
    BasicHandle& operator=(BasicHandle&& other) noexcept {
        if (this != &other) Attach(other.Detach());
        return *this;
    }
    ~BasicHandle() { Close(); }

    HANDLE Get() const noexcept { return h_; }
    bool IsValid() const noexcept { return h_ != Invalid(); }
    explicit operator bool() const noexcept { return IsValid(); }

    // Closes the handle (if any) and marks it empty; reports whether CloseHandle succeeded.
    bool Close() noexcept {
        if (!IsValid()) return true;
        const BOOL ok = ::CloseHandle(h_);
        h_ = Invalid();
        return ok != FALSE;
    }
    void Attach(HANDLE h) noexcept {
        Close();
        h_ = h;
    }
    HANDLE Detach() noexcept {
        HANDLE h = h_;
        h_ = Invalid();
        return h;
    }
    // For out parameters of Win32 calls: closes what is held first.
    HANDLE* Receive() noexcept {
        Close();
        return &h_;
    }

private:
    HANDLE h_ = Invalid();
};

inline HANDLE NullHandleValue() noexcept { return nullptr; }
inline HANDLE InvalidHandleValue() noexcept { return INVALID_HANDLE_VALUE; }

using Handle = BasicHandle<NullHandleValue>;         // processes, threads, events, mappings
using FileHandle = BasicHandle<InvalidHandleValue>;  // files and pipe ends

}  // namespace zup
