// The tag content object: collects SetField pairs and, when its last reference goes, writes them
// into the file behind its stream. The file is read whole, rebuilt with the new tags, and only the
// bytes that differ are written back; a failed write puts the old bytes back.
#include "TagFormats.h"
#include "ZupCtrl.h"

#include "common/ComObject.h"
#include "common/ComPtr.h"
#include "common/TextConversion.h"

#include <objbase.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>

namespace zup::zupctrl {

namespace {

// A value longer than this is refused: the tags are rewritten in memory, and ID3v2 can state
// only 256 MB of frames in all.
constexpr std::size_t kMaxValueLength = 1u << 20;

HRESULT ReadAll(IStream& stream, std::string& bytes) {
    STATSTG stat{};
    HRESULT hr = stream.Stat(&stat, STATFLAG_NONAME);
    if (FAILED(hr)) return hr;
    if (stat.cbSize.QuadPart > 0x7FFFFFFF) return E_OUTOFMEMORY;  // more than a 32-bit process can hold
    bytes.resize(static_cast<std::size_t>(stat.cbSize.QuadPart));
    LARGE_INTEGER zero{};
    hr = stream.Seek(zero, STREAM_SEEK_SET, nullptr);
    if (FAILED(hr)) return hr;
    std::size_t done = 0;
    while (done < bytes.size()) {
        ULONG read = 0;
        hr = stream.Read(&bytes[done], static_cast<ULONG>(bytes.size() - done), &read);
        if (FAILED(hr)) return hr;
        if (read == 0) return E_FAIL;  // shorter than it said
        done += read;
    }
    return S_OK;
}

HRESULT WriteAt(IStream& stream, const std::string& bytes, std::size_t from, std::size_t to) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(from);
    HRESULT hr = stream.Seek(at, STREAM_SEEK_SET, nullptr);
    while (SUCCEEDED(hr) && from < to) {
        ULONG written = 0;
        hr = stream.Write(bytes.data() + from, static_cast<ULONG>(to - from), &written);
        if (SUCCEEDED(hr) && written == 0) hr = STG_E_MEDIUMFULL;
        from += written;
    }
    return hr;
}

HRESULT SetSize(IStream& stream, std::size_t size) {
    ULARGE_INTEGER s;
    s.QuadPart = size;
    return stream.SetSize(s);
}

// Makes the file `after`, knowing that it holds `before`: writes the one range in which they differ
// and sets the size. Audio that does not move is not written at all.
HRESULT Replace(IStream& stream, const std::string& before, const std::string& after) {
    const std::size_t common = std::min(before.size(), after.size());
    std::size_t head = 0;
    while (head < common && before[head] == after[head]) ++head;
    std::size_t tail = 0;
    if (before.size() == after.size())
        while (tail < common - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) ++tail;
    if (head == after.size() && before.size() == after.size()) return S_OK;

    HRESULT hr = WriteAt(stream, after, head, after.size() - tail);
    if (SUCCEEDED(hr) && after.size() != before.size()) hr = SetSize(stream, after.size());
    if (FAILED(hr)) {
        // Put the old bytes back, so that a full disk costs the new tags, not the audio.
        WriteAt(stream, before, head, before.size() - (before.size() == after.size() ? tail : 0));
        SetSize(stream, before.size());
    }
    return hr;
}

bool SameName(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

class TagContent final : public ComObject<Answers<ITagContent, IID_ITagContent>> {
public:
    TagContent(IStream* stream, unsigned kinds) : stream_(ComPtr<IStream>::Share(stream)), kinds_(kinds) {}

    HRESULT STDMETHODCALLTYPE GetCount(ULONG* count) override {
        if (!count) return E_POINTER;
        *count = static_cast<ULONG>(fields_.size());
        return S_OK;
    }

    // The stored value of `name` as a CoTaskMem string; S_FALSE and null when there is none.
    HRESULT STDMETHODCALLTYPE GetField(LPCSTR name, LPWSTR* value) override {
        if (!name || !value) return E_POINTER;
        *value = nullptr;
        try {
            const TagField* f = Find(Widen(name));
            if (!f) return S_FALSE;
            return TaskMemCopy(f->value, value);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

    HRESULT STDMETHODCALLTYPE RemoveField(LPCSTR name) override {
        if (!name) return E_POINTER;
        try {
            return Remove(Widen(name)) ? S_OK : S_FALSE;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

    // Sets or replaces a field (names compare without case); a null or empty value removes it. An
    // empty name or an overlong value is refused with E_INVALIDARG.
    HRESULT STDMETHODCALLTYPE SetField(LPCSTR name, LPCWSTR value) override {
        if (!name) return E_POINTER;
        if (!*name) return E_INVALIDARG;
        try {
            std::wstring wideName = Widen(name);
            if (wideName.empty()) return E_INVALIDARG;
            if (!value || !*value) {
                Remove(wideName);
                return S_OK;
            }
            const std::size_t length = wcsnlen(value, kMaxValueLength + 1);
            if (length > kMaxValueLength) return E_INVALIDARG;
            std::wstring copy(value, length);
            if (TagField* f = Find(wideName)) {
                f->value.swap(copy);
            } else {
                fields_.push_back(TagField{std::move(wideName), std::move(copy)});
            }
            return S_OK;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

private:
    // The last reference is gone: the tags go into the file.
    ~TagContent() override { WriteToFile(); }

    TagField* Find(const std::wstring& name) {
        for (TagField& f : fields_)
            if (SameName(f.name, name)) return &f;
        return nullptr;
    }
    bool Remove(const std::wstring& name) {
        for (auto it = fields_.begin(); it != fields_.end(); ++it) {
            if (SameName(it->name, name)) {
                fields_.erase(it);
                return true;
            }
        }
        return false;
    }

    // With no field given the file is left exactly as it is. There is no caller to tell of a
    // failure here: a file that cannot be read or rewritten keeps its old tags.
    void WriteToFile() noexcept {
        if (fields_.empty()) return;
        try {
            std::string before;
            if (FAILED(ReadAll(*stream_.Get(), before))) return;
            const std::string after = RebuildFile(before, fields_, kinds_);
            Replace(*stream_.Get(), before, after);
        } catch (...) {
            // Out of memory before anything was written: the file is unchanged.
        }
    }

    ComPtr<IStream> stream_;
    unsigned kinds_;
    TagFields fields_;
};

}  // namespace

HRESULT CreateTagContent(IStream* stream, LONG tagType, ITagContent** content) {
    const unsigned kinds = static_cast<unsigned>(tagType & tag_type::HostKinds);
    if (kinds == 0) return E_INVALIDARG;  // no kind of tag this library writes
    // A file without a byte in it has no audio to tag: the encoder did not write it.
    STATSTG stat{};
    const HRESULT hr = stream->Stat(&stat, STATFLAG_NONAME);
    if (FAILED(hr)) return hr;
    if (stat.cbSize.QuadPart == 0) return HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
    return CreateComObject<TagContent>(IID_ITagContent, content, stream, kinds);
}

}  // namespace zup::zupctrl
