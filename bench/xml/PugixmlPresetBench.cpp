// The same preset files through pugixml, natively: load_file and save_file (tab indentation, one
// element per line), best of a few runs.
//
// usage: xml_pugixml_bench FOLDER   reads FOLDER/presets-N.xml and prints one line per size:
//        N load_ms save_ms presets
#include <pugixml.hpp>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

constexpr int kSizes[] = {1000, 2000, 5000, 10000};
constexpr int kRepeats = 7;

template <class F>
double Best(F run) {
    double best = 1e300;
    for (int i = 0; i < kRepeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (took < best) best = took;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: xml_pugixml_bench FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    for (int n : kSizes) {
        const std::string path = folder + "/presets-" + std::to_string(n) + ".xml";
        const std::string copy = folder + "/presets-" + std::to_string(n) + "-pugixml.xml";
        pugi::xml_document document;
        const double load = Best([&] {
            if (!document.load_file(path.c_str())) std::fprintf(stderr, "cannot load %s\n", path.c_str());
        });
        const double save = Best([&] { document.save_file(copy.c_str(), "\t"); });
        const auto presets = document.child("zup_cmdline_encoder").select_nodes("preset").size();
        std::printf("%d %.3f %.3f %zu\n", n, load, save, presets);
    }
    return 0;
}
