/*
 * Times the add-in's XML library against pugixml on one preset file, which main first writes from
 * n generated presets and reads back into text. The first letter of argv[2] picks the work: p, q,
 * f, g and w repeat one operation and print nothing, s compares load and parse round by round, and
 * otherwise a line of medians is printed. The in-memory parses share text, so both libraries get
 * identical bytes.
 */
#include "presets/BuiltInPresets.h"
#include "presets/PresetStore.h"
#include "common/TextConversion.h"
#include "xml/XmlDocument.h"
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#define PUGIXML_HEADER_ONLY
#include <pugixml.hpp>
namespace zup::xml { extern double gT[4]; }
using namespace zup;
double Now() { static LARGE_INTEGER f = [] { LARGE_INTEGER x; QueryPerformanceFrequency(&x); return x; }(); LARGE_INTEGER t; QueryPerformanceCounter(&t); return 1000.0 * t.QuadPart / f.QuadPart; }
// med sorts the samples in place and takes index size/2, so 41 samples give index 20 and an even
// count gives the upper of the two middle values. It needs at least one sample.
struct S { std::vector<double> v; void add(double x){v.push_back(x);} double med(){std::sort(v.begin(),v.end()); return v[v.size()/2];} };
int main(int argc, char** argv) {
    int n = atoi(argv[1]);
    // Save takes no path, so Load has to come first to give the store its file.
    PresetStore store; store.Load(L"Z:\\tmp\\xs\\p.xml");
    for (int i = 0; i < n; ++i) { const BuiltInPreset& r = BuiltInPresets[i % BuiltInPresetCount];
        store.Append(EncoderPreset{std::wstring(r.name) + L" #" + std::to_wstring(i), r.encoder, r.ext, r.param, r.bps, r.tagtype}); }
    store.Save();
    FILE* f = fopen("Z:\\tmp\\xs\\p.xml", "rb"); std::string text; char b[65536]; size_t k; while ((k = fread(b,1,sizeof b,f))>0) text.append(b,k); fclose(f);
    // One document takes all the parses, so each one after the first also replaces the previous
    // tree; n = 10000 makes 400 turns.
    if (argc > 2 && argv[2][0] == 'p') { xml::XmlDocument d; for (int i = 0; i < 4000000 / n; ++i) d.LoadFromText(text.data(), text.data()+text.size()); return 0; }
    if (argc > 2 && argv[2][0] == 'q') { pugi::xml_document d; for (int i = 0; i < 4000000 / n; ++i) d.load_buffer(text.data(), text.size()); return 0; }
    if (argc > 2 && argv[2][0] == 'f') { for (int i = 0; i < 20000000 / n; ++i) { xml::XmlDocument d; d.LoadFromText(text.data(), text.data()+text.size()); } return 0; }
    if (argc > 2 && argv[2][0] == 'g') { for (int i = 0; i < 20000000 / n; ++i) { pugi::xml_document d; d.load_buffer(text.data(), text.size()); } return 0; }
    if (argc > 2 && argv[2][0] == 's') {
        const bool steps = argv[2][1] == '1';
        // With s2 and s3 no file is loaded, so the load figures time an empty step and only the
        // parse figures count.
        const bool loads = argv[2][1] != '2' && argv[2][1] != '3';
        S ol, op, tl, tp;
        // A third character raises the rounds: s1 followed by nothing runs 41, s1x runs 2000.
        for (int r = 0; r < (argv[2][2] ? 2000 : 41); ++r) {
            auto runOurs = [&] {
            {
                auto d = std::make_unique<xml::XmlDocument>();
                double t = Now(); if (loads) d->LoadFromFile(L"Z:\\tmp\\xs\\p.xml"); ol.add(Now() - t);
                if (steps) { xml::XmlBufferOutput o; d->PrintTo(o, 0, true); d->SaveToFile(L"Z:\\tmp\\xs\\o.xml", true); }
                d.reset();
                // e is built before the clock starts and destroyed after the sample is taken, so
                // the figure holds the parse alone.
                xml::XmlDocument e; t = Now(); e.LoadFromText(text.data(), text.data() + text.size()); op.add(Now() - t);
            }
            };
            auto runTheirs = [&] {
            {
                auto d = std::make_unique<pugi::xml_document>();
                double t = Now(); if (loads) d->load_file(L"Z:\\tmp\\xs\\p.xml"); tl.add(Now() - t);
                if (steps) { struct W : pugi::xml_writer { std::string s; void write(const void* d, size_t z) override { s.append((const char*)d, z);} } w; d->save(w, "\t", pugi::format_indent|pugi::format_indent_attributes); d->save_file(L"Z:\\tmp\\xs\\o2.xml"); }
                d.reset();
                pugi::xml_document e; t = Now(); e.load_buffer(text.data(), text.size()); tp.add(Now() - t);
            }
            };
            if (argv[2][1] == '3') { runTheirs(); runOurs(); } else { runOurs(); runTheirs(); }
        }
        printf("alloc %.4f copy %.4f parse %.4f per call\n", zup::xml::gT[0]/zup::xml::gT[3], zup::xml::gT[1]/zup::xml::gT[3], zup::xml::gT[2]/zup::xml::gT[3]);
        // Each ratio is ours over pugixml's: 2.0 against 4.0 ms prints 0.50, and below 1 ours was
        // faster.
        printf("n=%d steps=%d load %.3f / %.3f (%.2f) parse %.3f / %.3f (%.2f)\n", n, steps, ol.med(), tl.med(), ol.med() / tl.med(), op.med(), tp.med(), op.med() / tp.med());
        return 0;
    }
    if (argc > 2 && argv[2][0] == 'w') { xml::XmlDocument d; d.LoadFromText(text.data(), text.data()+text.size()); for (int i = 0; i < 400; ++i) { xml::XmlBufferOutput o; d.PrintTo(o, 0, true);} return 0; }
    S copy, utf, fresh, reuse, pugi_, pugireuse, print, pprint;
    xml::XmlDocument kept; pugi::xml_document pkept;
    for (int r = 0; r < 31; ++r) {
        // Reading c[5] gives the copied bytes a use, so the optimizer has less room to drop the
        // copy being timed.
        double t = Now(); { std::unique_ptr<char[]> c(new char[text.size()+1]); memcpy(c.get(), text.data(), text.size()); c[text.size()]=0; if(!c[5]) return 1; } copy.add(Now()-t);
        t = Now(); volatile bool w = IsWellFormedUtf8(text); (void)w; utf.add(Now()-t);
        // The inner braces destroy d before the clock is read, so this sample includes
        // destruction; kept, below, outlives the loop.
        t = Now(); { xml::XmlDocument d; d.LoadFromText(text.data(), text.data()+text.size()); } fresh.add(Now()-t);
        t = Now(); kept.LoadFromText(text.data(), text.data()+text.size()); reuse.add(Now()-t);
        t = Now(); { pugi::xml_document d; d.load_buffer(text.data(), text.size()); } pugi_.add(Now()-t);
        t = Now(); pkept.load_buffer(text.data(), text.size()); pugireuse.add(Now()-t);
        // Prints the tree kept received earlier in this round, so that parse must stay ahead of
        // this step.
        t = Now(); { xml::XmlBufferOutput o; kept.PrintTo(o, 0, true); } print.add(Now()-t);
        t = Now(); { struct W : pugi::xml_writer { std::string s; void write(const void* d, size_t z) override { s.append((const char*)d, z);} } w; pkept.save(w, "\t", pugi::format_indent|pugi::format_indent_attributes); } pprint.add(Now()-t);
    }
    printf("n=%d copy %.3f utf8 %.3f parse+destroy fresh %.3f reuse %.3f | pugi fresh %.3f reuse %.3f | print %.3f pugi %.3f\n", n, copy.med(), utf.med(), fresh.med(), reuse.med(), pugi_.med(), pugireuse.med(), print.med(), pprint.med());
}
