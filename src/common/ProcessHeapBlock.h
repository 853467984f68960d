// A block from the process heap, freed on destruction.
#pragma once

#include <windows.h>

namespace zup {

class ProcessHeapBlock {
public:
    ProcessHeapBlock() noexcept = default;
    ProcessHeapBlock(const ProcessHeapBlock&) = delete;
    ProcessHeapBlock& operator=(const ProcessHeapBlock&) = delete;
    ~ProcessHeapBlock() { Reset(); }

    // Frees what is held, then allocates `bytes` zeroed bytes; false when the heap refuses.
    bool Allocate(SIZE_T bytes) noexcept {
        Reset();
        p_ = ::HeapAlloc(::GetProcessHeap(), HEAP_ZERO_MEMORY, bytes);
        return p_ != nullptr;
    }
    void Reset() noexcept {
        if (p_) ::HeapFree(::GetProcessHeap(), 0, p_);
        p_ = nullptr;
    }
    void* Get() const noexcept { return p_; }

private:
    void* p_ = nullptr;
};

}  // namespace zup
