// What the process writes with OutputDebugString while one of these lives: the text a debugger would
// show. The add-in's only debug output is the report of a failure it cannot return to the host (a
// track that was not encoded, a save at unload), so a host stand-in or a test can catch it and say
// it in words.
#pragma once

#include "common/TextConversion.h"

#include <windows.h>

#include <string>
#include <string_view>

#ifndef DBG_PRINTEXCEPTION_WIDE_C
#define DBG_PRINTEXCEPTION_WIDE_C 0x4001000AL
#endif

namespace zup {

// How every report of the add-in begins: a capture that keeps only these is not misled by what a
// runtime library may write there too.
inline constexpr wchar_t kAddInReportPrefix[] = L"zup_clienc: ";

// Catches the exception through which OutputDebugString hands its text to a debugger, in this
// process, on any thread; the string is then not passed on to a debugger. Keeps the strings that
// begin with `prefix` (all when it is empty). One capture at a time.
class DebugOutputCapture {
public:
    explicit DebugOutputCapture(std::wstring_view prefix = {}) noexcept : prefix_(prefix) {
        current_ = this;
        handler_ = ::AddVectoredExceptionHandler(1, OnException);
    }
    DebugOutputCapture(const DebugOutputCapture&) = delete;
    DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;
    ~DebugOutputCapture() {
        if (handler_) ::RemoveVectoredExceptionHandler(handler_);
        current_ = nullptr;
    }

    // Everything captured so far, each string as it was written.
    std::wstring Text() const {
        ::AcquireSRWLockShared(&lock_);
        std::wstring text = text_;
        ::ReleaseSRWLockShared(&lock_);
        return text;
    }

private:
    static LONG CALLBACK OnException(EXCEPTION_POINTERS* e) noexcept {
        const EXCEPTION_RECORD& r = *e->ExceptionRecord;
        DebugOutputCapture* self = current_;
        if (!self || r.NumberParameters < 2) return EXCEPTION_CONTINUE_SEARCH;
        // The first parameter counts the terminating zero.
        const int units = static_cast<int>(r.ExceptionInformation[0]) - 1;
        const std::size_t size = static_cast<std::size_t>(units > 0 ? units : 0);
        if (r.ExceptionCode != DBG_PRINTEXCEPTION_WIDE_C && r.ExceptionCode != DBG_PRINTEXCEPTION_C)
            return EXCEPTION_CONTINUE_SEARCH;
        try {
            if (r.ExceptionCode == DBG_PRINTEXCEPTION_WIDE_C)
                self->Append(std::wstring(reinterpret_cast<const wchar_t*>(r.ExceptionInformation[1]), size));
            else
                self->Append(Widen(std::string_view(reinterpret_cast<const char*>(r.ExceptionInformation[1]), size)));
        } catch (...) {  // out of memory: the text is lost, the program goes on
        }
        return EXCEPTION_CONTINUE_EXECUTION;
    }

    void Append(const std::wstring& text) noexcept {
        if (text.compare(0, prefix_.size(), prefix_) != 0) return;
        ::AcquireSRWLockExclusive(&lock_);
        try {
            text_ += text;
        } catch (...) {  // out of memory: the text is lost, the program goes on
        }
        ::ReleaseSRWLockExclusive(&lock_);
    }

    static inline DebugOutputCapture* current_ = nullptr;
    std::wstring_view prefix_;
    void* handler_ = nullptr;
    mutable SRWLOCK lock_ = SRWLOCK_INIT;
    std::wstring text_;
};

}  // namespace zup
