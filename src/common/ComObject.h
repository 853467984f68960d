// IUnknown written once, for every COM object of the add-in, the stand-ins and the tests: a
// reference count that starts at 1 and is kept with interlocked operations, QueryInterface from a
// table of the interfaces the object answers, and the "create, query, release" way of handing a new
// object out.
//
// The table is the object's list of bases: each row names one interface table of the object and the
// IIDs that it answers. The first row's table is also the object's IUnknown, so that IUnknown is the
// same pointer whichever interface it is asked from:
//
//     class EncoderInstance final : public ComObject<Answers<IEncoder, IID_IEncoder>,
//                                                    Answers<ITagProperties, IID_ITagProperties>> {
#pragma once

#include <windows.h>
#include <objbase.h>

#include <new>
#include <utility>

namespace zup {

// A row of an object's interface table: the object's table of `Interface` answers each of `Iids`.
template <class Interface, const IID&... Iids>
class Answers : public Interface {
protected:
    // This table when it answers `iid`, else null.
    void* TableFor(REFIID iid) noexcept {
        return (IsEqualIID(iid, Iids) || ...) ? static_cast<Interface*>(this) : nullptr;
    }
    Interface* Table() noexcept { return this; }
};

// How an object's life ends.
enum class ComLifetime {
    Counted,  // deleted by the Release that takes its count to 0
    Scoped,   // lives in its owner's scope (a test's stack, say): the count is kept and can be read,
              // and Release never deletes
};

// The IUnknown of an object with the tables of `First` and `Rows` (each an Answers row), all of them
// sharing one count. Objects derive from ComObject (or, for the tests, ScopedComObject) below.
template <ComLifetime Lifetime, class First, class... Rows>
class ComObjectOf : public First, public Rows... {
public:
    ComObjectOf(const ComObjectOf&) = delete;
    ComObjectOf& operator=(const ComObjectOf&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        void* table = IsEqualIID(iid, IID_IUnknown) ? First::Table() : nullptr;
        for (void* candidate : {First::TableFor(iid), Rows::TableFor(iid)...}) {
            if (!table) table = candidate;
        }
        *object = table;
        if (!table) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = ::InterlockedDecrement(&refs_);
        if (Lifetime == ComLifetime::Counted && left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    // The count as it stands, for tests of who holds references.
    LONG References() const noexcept { return refs_; }

protected:
    ComObjectOf() noexcept = default;
    // Virtual, so that the object's own destructor runs, whichever it is; it may be private.
    virtual ~ComObjectOf() = default;

private:
    LONG refs_ = 1;
};

template <class... Rows>
using ComObject = ComObjectOf<ComLifetime::Counted, Rows...>;
template <class... Rows>
using ScopedComObject = ComObjectOf<ComLifetime::Scoped, Rows...>;

// Makes an `Object` from `args` and stores its interface `iid` in *out; the creation's own
// reference is dropped, so the caller owns exactly the one it is handed. E_OUTOFMEMORY, with *out
// untouched, when the object cannot be made (its constructor throws, or memory runs out); else what
// QueryInterface says.
template <class Object, class Interface, class... Args>
HRESULT CreateComObject(REFIID iid, Interface** out, Args&&... args) noexcept {
    Object* object = nullptr;
    try {
        object = new Object(std::forward<Args>(args)...);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    const HRESULT hr = object->QueryInterface(iid, reinterpret_cast<void**>(out));
    object->Release();
    return hr;
}

}  // namespace zup
