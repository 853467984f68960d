// What the native tags cost on a long file: the add-in's writer (a tagged copy beside the file,
// read back, then swapped in) beside one plain copy of the same file and beside TagLib's own way,
// which edits the file in place. Each measurement works on a fresh copy made before the clock starts;
// the three take turns, round by round. Prints one line per file: its size and the medians in ms.
//
// usage: native_tags_bench.exe FOLDER ROUNDS FILE...
#include "common/Handle.h"
#include "tags/NativeTags.h"

#include <taglib/fileref.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

using namespace zup;

namespace {

const tags::TagPairs kTags = {{L"Title", L"Gr\u00FC\u00DFe aus K\u00F6ln \u2013 Caf\u00E9"},
                              {L"Artist", L"\u591C\u7A7A\u306E\u5408\u5531\u56E3"},
                              {L"Album", L"Roadtrip \U0001F319\U0001F697"},
                              {L"Occasion", L"a name with no field of its own"}};

double Now() {
    LARGE_INTEGER t, f;
    ::QueryPerformanceCounter(&t);
    ::QueryPerformanceFrequency(&f);
    return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool Fresh(const std::wstring& from, const std::wstring& to) {
    ::DeleteFileW(to.c_str());
    return ::CopyFileW(from.c_str(), to.c_str(), FALSE) != FALSE;
}

bool TagLibInPlace(const std::wstring& path) {
    TagLib::FileRef file(path.c_str());
    if (file.isNull()) return false;
    TagLib::PropertyMap properties = file.properties();
    for (const auto& [key, values] : tags::ToProperties(kTags)) properties.replace(key, values);
    file.setProperties(properties);
    return file.save();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        std::fwprintf(stderr, L"usage: native_tags_bench FOLDER ROUNDS FILE...\n");
        return 2;
    }
    const std::wstring folder = argv[1];
    const int rounds = std::max(1, _wtoi(argv[2]));
    std::printf("file bytes copy native taglib_in_place\n");
    for (int a = 3; a < argc; ++a) {
        const std::wstring source = folder + L"\\" + argv[a];
        const std::wstring ext = source.substr(source.rfind(L'.'));
        const std::wstring work = folder + L"\\bench-work" + ext;
        std::vector<double> copy, native, inPlace;
        for (int r = 0; r < rounds; ++r) {
            double start = Now();
            if (!Fresh(source, work)) return 1;
            copy.push_back(Now() - start);

            if (!Fresh(source, work)) return 1;
            start = Now();
            const tags::NativeTagResult result = tags::WriteNativeTags(work, kTags, 0);
            native.push_back(Now() - start);
            if (result.status != tags::NativeTagStatus::Written) {
                std::fwprintf(stderr, L"%ls: %ls\n", argv[a], result.why.c_str());
                return 1;
            }

            if (!Fresh(source, work)) return 1;
            start = Now();
            if (!TagLibInPlace(work)) return 1;
            inPlace.push_back(Now() - start);
        }
        WIN32_FILE_ATTRIBUTE_DATA data{};
        ::GetFileAttributesExW(source.c_str(), GetFileExInfoStandard, &data);
        const unsigned long long bytes = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        std::printf("%ls %llu %.1f %.1f %.1f\n", argv[a], bytes, Median(copy), Median(native), Median(inPlace));
        ::DeleteFileW(work.c_str());
    }
    return 0;
}
