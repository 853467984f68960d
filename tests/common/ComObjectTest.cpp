// The one IUnknown of the add-in, the stand-ins and the tests (common/ComObject.h), on objects made
// here: which table answers which IID, the count and who ends an object's life, and the creation.
#include "common/ComObject.h"
#include "common/ComPtr.h"
#include "zup_addin.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zup;

namespace {

// TwoTables objects fully constructed and not yet destroyed. The count outlives each test, so an
// object one test leaks would upset a later one.
int g_alive = 0;

// Two tables, the first answering two IIDs (the second as a table of its own would, for a derived
// interface such as IStream's ISequentialStream).
class TwoTables final : public ComObject<Answers<IEncoder, IID_IEncoder, IID_IEncoderClass>,
                                         Answers<ITagProperties, IID_ITagProperties>> {
public:
    explicit TwoTables(bool fail = false) {
        // Thrown before the count goes up: an object whose constructor throws never has its
        // destructor run, so nothing would take the 1 back.
        if (fail) throw std::runtime_error("no");
        ++g_alive;
    }
    ~TwoTables() override { --g_alive; }

    // The interface methods only make the class concrete; the tests call nothing but IUnknown's.
    HRESULT STDMETHODCALLTYPE Open(LPCWSTR, const WAVEFORMATEX*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Start() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Finish() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Write(IAudioBlock*, ULONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetExtension(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCount(ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTagAt(ULONG, ULONG, ULONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTag(ULONG, ULONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetTag(LPCSTR, LPCWSTR) override { return E_NOTIMPL; }
};

// Made on the stack, so a Release that reaches 0 must leave it alone rather than delete it.
class Scoped final : public ScopedComObject<Answers<IAudioBlock, IID_IAudioBlock>> {
public:
    HRESULT STDMETHODCALLTYPE GetFormat(WAVEFORMATEX**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPosition(ULONGLONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetBuffer(void**, ULONG*) override { return E_NOTIMPL; }
};

TEST(ComObject, EachIidIsAnsweredByTheTableOfItsRowAndIUnknownByTheFirst) {
    ComPtr<IEncoder> encoder;
    ASSERT_EQ(CreateComObject<TwoTables>(IID_IEncoder, encoder.Receive()), S_OK);
    // Casting down to the whole object and up again gives the address of each base, which is what
    // QueryInterface has to return for that row.
    auto* object = static_cast<TwoTables*>(encoder.Get());
    IUnknown* const first = static_cast<IEncoder*>(object);
    IUnknown* const second = static_cast<ITagProperties*>(object);
    ASSERT_NE(first, second) << "the two tables are apart, so that a wrong answer shows";
    const struct {
        const char* what;
        IUnknown* asked;
        const IID& iid;
        IUnknown* expected;
    } cases[] = {
        {"IUnknown from the first table", first, IID_IUnknown, first},
        {"IUnknown from the second table", second, IID_IUnknown, first},
        {"the first row's first IID", second, IID_IEncoder, first},
        {"the first row's second IID", second, IID_IEncoderClass, first},
        {"the second row's IID", first, IID_ITagProperties, second},
    };
    for (const auto& c : cases) {
        void* out = nullptr;
        EXPECT_EQ(c.asked->QueryInterface(c.iid, &out), S_OK) << c.what;
        EXPECT_EQ(out, c.expected) << c.what;
        // One reference is the ComPtr's and one the query's; the Release below takes the count
        // back to 1, so that each row starts alike.
        EXPECT_EQ(object->References(), 2) << c.what << ": one reference added";
        if (out) static_cast<IUnknown*>(out)->Release();
    }
    // Starts non-null, so the null found afterwards shows that the failed query wrote it.
    void* out = encoder.Get();
    EXPECT_EQ(encoder->QueryInterface(IID_IAudioBlock, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(encoder->QueryInterface(IID_IEncoder, nullptr), E_POINTER);
    EXPECT_EQ(object->References(), 1) << "a failed query adds no reference";
}

TEST(ComObject, ACountedObjectGoesWithItsLastReferenceAndAScopedOneStays) {
    ComPtr<IEncoder> encoder;
    ASSERT_EQ(CreateComObject<TwoTables>(IID_IEncoder, encoder.Receive()), S_OK);
    EXPECT_EQ(g_alive, 1);
    EXPECT_EQ(encoder->AddRef(), 2u);
    EXPECT_EQ(encoder->Release(), 1u);
    EXPECT_EQ(g_alive, 1);
    // Detach empties the ComPtr without a Release, so the count goes from 1 to 0 here and the
    // ComPtr does not release a deleted object later.
    EXPECT_EQ(encoder.Detach()->Release(), 0u);
    EXPECT_EQ(g_alive, 0) << "the last Release deleted the object";

    Scoped block;
    EXPECT_EQ(block.References(), 1) << "the count starts at 1, its owner's";
    EXPECT_EQ(block.AddRef(), 2u);
    EXPECT_EQ(block.Release(), 1u);
    EXPECT_EQ(block.Release(), 0u);
    EXPECT_EQ(block.References(), 0) << "still there to be asked";
}

TEST(ComObject, CreationHandsOutExactlyOneReferenceOrNone) {
    g_alive = 0;
    // An address used only as a mark, compared and not dereferenced. The constructor throws before
    // there is an object to query, and `out` has to keep this value.
    IEncoder* untouched = reinterpret_cast<IEncoder*>(&g_alive);
    IEncoder* out = untouched;
    EXPECT_EQ(CreateComObject<TwoTables>(IID_IEncoder, &out, true), E_OUTOFMEMORY) << "a constructor that throws";
    EXPECT_EQ(out, untouched);

    ITagProperties* wrong = nullptr;
    // Here the constructor succeeds and the query fails: g_alive goes to 1 and must be back at 0
    // afterwards.
    EXPECT_EQ(CreateComObject<TwoTables>(IID_IAudioBlock, &wrong), E_NOINTERFACE);
    EXPECT_EQ(wrong, nullptr);
    EXPECT_EQ(g_alive, 0) << "an object nobody got is gone";

    // Asked for by the second table, so the last Release arrives through a pointer that is not the
    // first base's and still has to destroy the whole object.
    ITagProperties* tags = nullptr;
    ASSERT_EQ(CreateComObject<TwoTables>(IID_ITagProperties, &tags), S_OK);
    EXPECT_EQ(tags->Release(), 0u) << "the caller held the only reference";
    EXPECT_EQ(g_alive, 0);
}

}  // namespace
