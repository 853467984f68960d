// A COM reference with one owner, released on every path out of a scope; task memory likewise.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <string_view>

namespace zup {

template <class T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    ComPtr(const ComPtr& other) noexcept : p_(other.p_) {
        if (p_) p_->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : p_(other.Detach()) {}
    ComPtr& operator=(ComPtr other) noexcept {
        T* old = p_;
        p_ = other.Detach();
        if (old) old->Release();
        return *this;
    }
    ~ComPtr() { Reset(); }

    // Takes over a reference that the caller already owns.
    static ComPtr Adopt(T* p) noexcept {
        ComPtr r;
        r.p_ = p;
        return r;
    }
    // Adds a reference of its own.
    static ComPtr Share(T* p) noexcept {
        if (p) p->AddRef();
        return Adopt(p);
    }

    T* Get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

    void Reset() noexcept {
        if (T* p = Detach()) p->Release();
    }
    T* Detach() noexcept {
        T* p = p_;
        p_ = nullptr;
        return p;
    }
    // For out parameters: releases what is held first.
    T** Receive() noexcept {
        Reset();
        return &p_;
    }

    template <class U>
    ComPtr<U> As(const IID& iid) const noexcept {
        ComPtr<U> r;
        if (p_) p_->QueryInterface(iid, reinterpret_cast<void**>(r.Receive()));
        return r;
    }

private:
    T* p_ = nullptr;
};

// A CoTaskMem buffer with one owner.
template <class T>
class TaskMem {
public:
    TaskMem() noexcept = default;
    explicit TaskMem(T* p) noexcept : p_(p) {}
    TaskMem(const TaskMem&) = delete;
    TaskMem& operator=(const TaskMem&) = delete;
    TaskMem(TaskMem&& other) noexcept : p_(other.Detach()) {}
    TaskMem& operator=(TaskMem&& other) noexcept {
        if (this != &other) Reset(other.Detach());
        return *this;
    }
    ~TaskMem() { Reset(); }

    T* Get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    void Reset(T* p = nullptr) noexcept {
        if (p_) ::CoTaskMemFree(p_);
        p_ = p;
    }
    T* Detach() noexcept {
        T* p = p_;
        p_ = nullptr;
        return p;
    }
    T** Receive() noexcept {
        Reset();
        return &p_;
    }

private:
    T* p_ = nullptr;
};

// Hands `text` out as the contract hands every string to the host (who frees it): a zero-terminated
// CoTaskMem copy in *out. S_OK, or E_OUTOFMEMORY with null stored when the memory cannot be had.
inline HRESULT TaskMemCopy(std::wstring_view text, wchar_t** out) noexcept {
    const SIZE_T bytes = (text.size() + 1) * sizeof(wchar_t);
    *out = static_cast<wchar_t*>(::CoTaskMemAlloc(bytes));
    if (!*out) return E_OUTOFMEMORY;
    std::copy(text.begin(), text.end(), *out);
    (*out)[text.size()] = L'\0';
    return S_OK;
}

}  // namespace zup
