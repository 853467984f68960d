// Loading and saving preset files of 1,000 to 10,000 presets with the add-in's own XML library: the
// document alone (LoadFromFile, SaveToFile) and the whole store (PresetStore::Load and Save, with
// the transcoding of every text). A Windows program, run under Wine by bench/xml/run, which puts
// the same files through pugixml natively.
//
// usage: xml_preset_bench FOLDER   writes presets-N.xml into FOLDER and prints one line per size:
//        N bytes xml_load_ms xml_save_ms store_load_ms store_save_ms
#include "presets/BuiltInPresets.h"
#include "presets/PresetFile.h"
#include "presets/PresetStore.h"
#include "xml/XmlDocument.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kSizes[] = {1000, 2000, 5000, 10000};
constexpr int kRepeats = 7;

double Now() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    ::QueryPerformanceCounter(&t);
    return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The fastest of a few runs, in milliseconds.
template <class F>
double Best(F run) {
    double best = 1e300;
    for (int i = 0; i < kRepeats; ++i) {
        const double start = Now();
        run();
        const double took = Now() - start;
        if (took < best) best = took;
    }
    return best;
}

// A store of n presets, the built-in ones over and over with numbered names.
void Fill(PresetStore& store, int n) {
    store.Resize(0);
    for (int i = 0; i < n; ++i) {
        const BuiltInPreset& r = BuiltInPresets[i % BuiltInPresetCount];
        store.Append(EncoderPreset{std::string(r.name) + " #" + std::to_string(i), r.encoder, r.ext, r.param, r.bps,
                                   r.tagtype});
    }
    store.current = n / 2;
}

long long FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: xml_preset_bench FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    for (int n : kSizes) {
        const std::string path = folder + "\\presets-" + std::to_string(n) + ".xml";
        const std::string copy = folder + "\\presets-" + std::to_string(n) + "-ours.xml";
        const std::wstring widePath = xml::CodePageToWide(path), wideCopy = xml::CodePageToWide(copy);
        {
            PresetStore store;
            store.Load(widePath);  // only sets the path: the file is written next
            Fill(store, n);
            store.Save();
        }
        xml::XmlDocument loaded;
        const double xmlLoad = Best([&] {
            if (!loaded.LoadFromFile(widePath.c_str())) std::fprintf(stderr, "cannot load %s\n", path.c_str());
        });
        const double xmlSave = Best([&] { loaded.SaveToFile(wideCopy.c_str(), true); });
        PresetStore store;
        const double storeLoad = Best([&] {
            PresetStore fresh;
            fresh.Load(widePath);
            if (fresh.Count() != n) std::fprintf(stderr, "read %d presets of %d\n", fresh.Count(), n);
        });
        store.Load(wideCopy);
        const double storeSave = Best([&] { store.Save(); });
        std::printf("%d %lld %.3f %.3f %.3f %.3f\n", n, FileSize(path), xmlLoad, xmlSave, storeLoad, storeSave);
    }
    return 0;
}
