// Loading and saving preset files of 18 (the built-in table), 1,000 and 10,000 presets with the
// add-in's own XML library and with pugixml, both built by the same compiler with the same flags and
// run in this one Windows process (under Wine, by bench/xml/run), on the same files, turn about.
// Measured: the document's load from the file, its parse from text in memory, its print into memory,
// its destruction, its save (both the same steps: a new file, flushed, moved over the old one); the
// whole store's load and save (transcoding of every text included), with pugixml's load plus the
// same extraction beside the store's load; and the heap allocations (blocks and bytes) of one load
// and of one parse from memory.
//
// usage: xml_preset_bench FOLDER   writes presets-N.xml into FOLDER and prints a header line, then
//        one line per size with the medians in milliseconds and the allocations
//
// Built without pugixml (ZUP_WITH_PUGIXML undefined), the pugixml columns read "-".
#include "presets/BuiltInPresets.h"
#include "presets/PresetFile.h"
#include "presets/PresetStore.h"
#include "common/TextConversion.h"
#include "xml/XmlDocument.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <io.h>
#include <memory>
#include <new>
#include <string>
#include <vector>

#ifdef ZUP_WITH_PUGIXML
#define PUGIXML_HEADER_ONLY
#include <pugixml.hpp>
#endif

using namespace zup;

// Every allocation through operator new is counted, blocks and bytes: the add-in's library allocates
// only that way on the load path (strings, nodes, its own storage).
namespace {
long gAllocations = 0;
long long gAllocatedBytes = 0;
void Count(std::size_t size) {
    ++gAllocations;
    gAllocatedBytes += static_cast<long long>(size);
}
}  // namespace

void* operator new(std::size_t size) {
    Count(size);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    Count(size);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

constexpr int kSizes[] = {18, 1000, 10000};
// Turns per size: a small file's operations take microseconds, so it takes more turns to settle.
int RepeatsFor(int presets) { return presets < 100 ? 301 : 31; }

#ifdef ZUP_WITH_PUGIXML
// pugixml allocates through its own hooks, counted into the same total.
void* CountedAllocate(std::size_t size) {
    Count(size);
    return std::malloc(size);
}
void CountedFree(void* p) { std::free(p); }
#endif

double Now() {
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    ::QueryPerformanceCounter(&t);
    return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Milliseconds of repeated runs; the median is what is reported.
class Samples {
public:
    void Add(double ms) { values_.push_back(ms); }
    double Median() {
        if (values_.empty()) return -1;
        std::sort(values_.begin(), values_.end());
        return values_[values_.size() / 2];
    }

private:
    std::vector<double> values_;
};

template <class Run>
void Time(Samples& samples, Run run) {
    const double start = Now();
    run();
    samples.Add(Now() - start);
}

// A store of n presets, the built-in ones over and over with numbered names.
void Fill(PresetStore& store, int n) {
    store.Resize(0);
    for (int i = 0; i < n; ++i) {
        const BuiltInPreset& r = BuiltInPresets[i % BuiltInPresetCount];
        store.Append(EncoderPreset{std::wstring(r.name) + L" #" + std::to_wstring(i), r.encoder, r.ext, r.param, r.bps,
                                   r.tagtype});
    }
    store.current = n / 2;
}

std::string ReadWholeFile(const std::wstring& path) {
    std::string bytes;
    if (FILE* f = ::_wfopen(path.c_str(), L"rb")) {
        char chunk[65536];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
        std::fclose(f);
    }
    return bytes;
}

void Complain(const char* what, const std::wstring& path) { std::fprintf(stderr, "%s: %ls\n", what, path.c_str()); }

// Blocks and bytes allocated while it lives.
struct Allocations {
    long blocks = -1;
    long long bytes = -1;
};

class AllocationCount {
public:
    AllocationCount() : blocks_(gAllocations), bytes_(gAllocatedBytes) {}
    Allocations Result() const { return {gAllocations - blocks_, gAllocatedBytes - bytes_}; }

private:
    long blocks_;
    long long bytes_;
};

struct Row {
    Samples load, parse, print, destroy, save, storeLoad, storeSave;
    Allocations loadAllocations, parseAllocations;
    long storeLoadAllocations = -1;
};

void MeasureOurs(Row& row, const std::wstring& path, const std::string& text, const std::wstring& copy, int n) {
    {
        auto document = std::make_unique<xml::XmlDocument>();
        const AllocationCount count;
        Time(row.load, [&] {
            if (!document->LoadFromFile(path.c_str())) Complain("cannot load", path);
        });
        row.loadAllocations = count.Result();
        Time(row.print, [&] {
            xml::XmlBufferOutput out;
            document->PrintTo(out, 0, true);
            if (out.Size() < text.size() / 2) Complain("printed too little", path);
        });
        Time(row.save, [&] { document->SaveToFile(copy.c_str(), true); });
        Time(row.destroy, [&] { document.reset(); });
    }
    {
        xml::XmlDocument document;
        const AllocationCount count;
        Time(row.parse, [&] {
            if (!document.LoadFromText(text.data(), text.data() + text.size())) Complain("cannot parse", path);
        });
        row.parseAllocations = count.Result();
    }
    {
        const AllocationCount count;
        Time(row.storeLoad, [&] {
            PresetStore store;
            store.Load(path);
            if (store.Count() != n) Complain("wrong preset count", path);
        });
        row.storeLoadAllocations = count.Result().blocks;
    }
    PresetStore store;
    store.Load(path);
    store.Load(copy);  // only sets the path: the file is written next
    Time(row.storeSave, [&] { store.Save(); });
}

#ifdef ZUP_WITH_PUGIXML
// The store's reading rules over pugixml's tree, with the same transcoding and number reading.
void ReadPresetsWithPugixml(PresetStore& store, const pugi::xml_document& document) {
    pugi::xml_node root = document.first_child();
    while (root && root.type() != pugi::node_element) root = root.next_sibling();
    if (std::string(root.name()) != "zup_cmdline_encoder") return;
    if (ReadDecimal(root.attribute("version").value()) != 1) return;
    store.current = ReadDecimal(root.attribute("current").value());
    const auto text = [](pugi::xml_node e, const char* name) {
        return Widen(e.attribute(name).value(), CP_UTF8);
    };
    for (pugi::xml_node e = root.child("preset"); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element) continue;
        EncoderPreset preset;
        preset.name = text(e, "name");
        preset.encoder = text(e, "encoder");
        preset.ext = text(e, "ext");
        preset.param = text(e, "param");
        preset.bps = ReadDecimal(e.attribute("bps").value());
        preset.tagtype = ReadDecimal(e.attribute("tagtype").value());
        store.Append(preset);
    }
}

// Printing into memory as pugixml's users do: its writer appends each chunk to a string.
class StringWriter final : public pugi::xml_writer {
public:
    void write(const void* data, std::size_t size) override { text.append(static_cast<const char*>(data), size); }
    std::string text;
};

constexpr unsigned kPugixmlFormat = pugi::format_indent | pugi::format_indent_attributes;

// The same steps as the add-in's save: pugixml's own save to a new file, flushed to the disk before
// it is closed, then moved over the old file.
bool SaveWithPugixml(const pugi::xml_document& document, const std::wstring& path) {
    const std::wstring temporary = path + L".tmp";
    FILE* file = ::_wfopen(temporary.c_str(), L"wb");
    if (!file) return false;
    pugi::xml_writer_file writer(file);
    document.save(writer, "\t", kPugixmlFormat, pugi::encoding_utf8);
    bool ok = std::fflush(file) == 0 &&
              ::FlushFileBuffers(reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)))) != FALSE;
    ok = std::fclose(file) == 0 && ok;
    return ok && ::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

void MeasurePugixml(Row& row, const std::wstring& path, const std::string& text, const std::wstring& copy, int n) {
    {
        auto document = std::make_unique<pugi::xml_document>();
        const AllocationCount count;
        Time(row.load, [&] {
            if (!document->load_file(path.c_str())) Complain("pugixml cannot load", path);
        });
        row.loadAllocations = count.Result();
        Time(row.print, [&] {
            StringWriter out;
            document->save(out, "\t", kPugixmlFormat, pugi::encoding_utf8);
            if (out.text.size() < text.size() / 2) Complain("pugixml printed too little", path);
        });
        Time(row.save, [&] {
            if (!SaveWithPugixml(*document, copy)) Complain("pugixml cannot save", copy);
        });
        Time(row.destroy, [&] { document.reset(); });
    }
    {
        pugi::xml_document document;
        const AllocationCount count;
        Time(row.parse, [&] {
            if (!document.load_buffer(text.data(), text.size())) Complain("pugixml cannot parse", path);
        });
        row.parseAllocations = count.Result();
    }
    const AllocationCount count;
    Time(row.storeLoad, [&] {
        PresetStore store;
        pugi::xml_document document;
        if (document.load_file(path.c_str())) ReadPresetsWithPugixml(store, document);
        if (store.Count() != n) Complain("pugixml: wrong preset count", path);
    });
    row.storeLoadAllocations = count.Result().blocks;
}
#endif

void PrintMedian(Samples& s, bool present) {
    if (present) std::printf(" %.4f", s.Median());
    else std::printf(" -");
}

void PrintAllocations(const Allocations& a) {
    if (a.blocks >= 0) std::printf(" %ld %lld", a.blocks, a.bytes);
    else std::printf(" - -");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: xml_preset_bench FOLDER\n");
        return 2;
    }
#ifdef ZUP_WITH_PUGIXML
    pugi::set_memory_management_functions(CountedAllocate, CountedFree);
    const bool withPugixml = true;
#else
    const bool withPugixml = false;
#endif
    const std::wstring folder = Widen(argv[1]);
    std::printf("presets bytes load pugixml_load parse pugixml_parse print pugixml_print destroy pugixml_destroy "
                "save pugixml_save store_load pugixml_store_load store_save load_blocks load_bytes "
                "pugixml_load_blocks pugixml_load_bytes parse_blocks parse_bytes pugixml_parse_blocks "
                "pugixml_parse_bytes store_allocations pugixml_store_allocations\n");
    for (int n : kSizes) {
        const std::wstring path = folder + L"\\presets-" + std::to_wstring(n) + L".xml";
        {
            PresetStore store;
            store.Load(path);  // only sets the path: the file is written next
            Fill(store, n);
            store.Save();
        }
        const std::string text = ReadWholeFile(path);
        Row ours, theirs;
        const std::wstring ourCopy = folder + L"\\presets-" + std::to_wstring(n) + L"-ours.xml";
        const std::wstring theirCopy = folder + L"\\presets-" + std::to_wstring(n) + L"-pugixml.xml";
        // Each goes first in every other turn, so that neither always finds the heap as the other
        // left it.
        for (int i = 0; i < RepeatsFor(n); ++i) {
#ifdef ZUP_WITH_PUGIXML
            if (i % 2) MeasurePugixml(theirs, path, text, theirCopy, n);
#endif
            MeasureOurs(ours, path, text, ourCopy, n);
#ifdef ZUP_WITH_PUGIXML
            if (i % 2 == 0) MeasurePugixml(theirs, path, text, theirCopy, n);
#endif
        }
        std::printf("%d %zu", n, text.size());
        for (Samples Row::*s : {&Row::load, &Row::parse, &Row::print, &Row::destroy, &Row::save}) {
            PrintMedian(ours.*s, true);
            PrintMedian(theirs.*s, withPugixml);
        }
        PrintMedian(ours.storeLoad, true);
        PrintMedian(theirs.storeLoad, withPugixml);
        PrintMedian(ours.storeSave, true);
        PrintAllocations(ours.loadAllocations);
        PrintAllocations(theirs.loadAllocations);
        PrintAllocations(ours.parseAllocations);
        PrintAllocations(theirs.parseAllocations);
        for (long count : {ours.storeLoadAllocations, theirs.storeLoadAllocations}) {
            if (count >= 0) std::printf(" %ld", count);
            else std::printf(" -");
        }
        std::printf("\n");
    }
    return 0;
}
