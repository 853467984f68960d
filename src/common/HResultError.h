// The exception that the growable containers raise: an index out of range (E_INVALIDARG) or a
// container that cannot grow (E_OUTOFMEMORY). It never leaves the module: every interface method
// catches it and returns its HRESULT.
#pragma once

#include <windows.h>

namespace zup {

class HResultError {
public:
    explicit HResultError(HRESULT hr) noexcept : hr_(hr) {}
    HRESULT Result() const noexcept { return hr_; }

private:
    HRESULT hr_;
};

[[noreturn]] inline void ThrowHResult(HRESULT hr) { throw HResultError(hr); }

}  // namespace zup
