// No text is lost for want of memory: whichever allocation fails while the preset file is read, the
// store ends usable and holds either the whole file or the built-in presets (and then the file is
// never replaced); whichever fails while it is written, the file ends whole, old or new.
#include "presets/BuiltInPresets.h"
#include "presets/PresetFile.h"
#include "presets/PresetStore.h"

#include "FailingAllocator.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <string>

using namespace zup;

namespace {

using zup::test::ReadFileBytes;
using zup::test::Utf8;
using zup::test::WriteFileBytes;

std::string Describe(const PresetStore& store) {
    std::string s = "current " + std::to_string(store.current);
    for (int i = 0; i < store.Count(); ++i) {
        const EncoderPreset& p = store.At(i);
        s += "|" + Utf8(p.name + L"," + p.encoder + L"," + p.ext + L"," + p.param) + "," + std::to_string(p.bps) + "," +
             std::to_string(p.tagtype);
    }
    return s;
}

std::string BuiltIn() {
    PresetStore store;
    store.AppendBuiltInPresets();
    return Describe(store);
}

// Texts long enough to need memory of their own, outside ASCII, so that each is converted.
std::string PresetFileText(const std::string& declaration, const std::string& e) {
    std::string file = declaration + "<zup_cmdline_encoder version=\"1\" current=\"2\">";
    for (int i = 0; i < 3; ++i)
        file += "<preset name=\"name " + e + e + e + e + e + e + std::to_string(i) + "\" encoder=\"C:\\" + e + e + e + e +
                "\\encoder.exe\" ext=\"" + e + "\" param=\"- " + e + e + e + e + e + e + e + e + " &quot;%d&quot;\" bps=\"24\" tagtype=\"9\"/>";
    return file + "</zup_cmdline_encoder>";
}

TEST(PresetFileMemory, AnyFailedAllocationWhileReadingGivesTheWholeFileOrTheBuiltInPresets) {
    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"UTF-8", PresetFileText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "\xC3\xA9\xE6\x9B\xB2")},
        {"the ANSI code page, converted", PresetFileText("", "\xE9")},
    };
    const std::string builtIn = BuiltIn();
    for (const auto& c : cases) {
        zup::test::TempDir dir;
        const std::wstring path = dir / L"zup_clienc.xml";
        ASSERT_TRUE(WriteFileBytes(path, c.file));
        PresetStore reference;
        reference.Load(path);
        const std::string whole = Describe(reference);
        ASSERT_EQ(reference.Count(), 3) << c.what;

        for (bool runsOut : {false, true}) {
            int failures = 0;
            for (long n = 0;; ++n) {
                ASSERT_LT(n, 100000) << c.what << ": the load never completes";
                PresetStore store;
                zup::test::FailAllocation(n, runsOut);
                const PresetFileRead read = store.Load(path);  // cannot throw
                if (!zup::test::StopFailingAllocations()) {
                    EXPECT_EQ(Describe(store), whole) << c.what;
                    break;
                }
                ++failures;
                const std::string held = Describe(store);
                const std::string where = std::string(c.what) + (runsOut ? ", memory runs out" : ", one fails") +
                                          " at allocation " + std::to_string(n);
                if (held == whole) continue;  // the reader took another way round
                // Not the file: the built-in presets (or, once memory has run out, none), and the
                // load says so; what was read before the failure is not kept.
                EXPECT_TRUE(held == builtIn || (runsOut && held == "current 0")) << where << ": " << held;
                EXPECT_EQ(read.status, PresetFileStatus::NotLoaded) << where;
                EXPECT_EQ(read.error, xml::XmlError::OutOfMemory) << where;
                EXPECT_FALSE(store.modified) << where;
                // The file is the user's presets still: no save replaces it with these.
                store.modified = true;
                EXPECT_EQ(store.Save(), PresetFileWrite::Kept) << where;
                EXPECT_EQ(ReadFileBytes(path), c.file) << where;
            }
            EXPECT_GT(failures, 10) << c.what << ": too few allocations failed to mean anything";
        }
    }
}

TEST(PresetFileMemory, AnyFailedAllocationWhileWritingLeavesTheOldFileOrWritesTheNewOneWhole) {
    zup::test::TempDir dir;
    const std::wstring path = dir / L"zup_clienc.xml";
    const std::string old = PresetFileText("", "x");
    PresetStore store;
    ASSERT_TRUE(WriteFileBytes(path, old));
    store.Load(path);
    for (int i = 0; i < store.Count(); ++i) store.At(i).name = L"Gr\u00FC\u00DFe \u66F2 \U0001F3B5 " + std::to_wstring(i);
    ASSERT_EQ(WritePresetFile(store, path.c_str()), PresetFileWrite::Written);
    const std::string written = ReadFileBytes(path);

    for (bool runsOut : {false, true}) {
        for (long n = 0;; ++n) {
            ASSERT_LT(n, 100000) << "the save never completes";
            ASSERT_TRUE(WriteFileBytes(path, old));
            zup::test::FailAllocation(n, runsOut);
            const PresetFileWrite result = WritePresetFile(store, path.c_str());
            const bool failed = zup::test::StopFailingAllocations();
            const std::string where = (runsOut ? "memory runs out at allocation " : "allocation ") + std::to_string(n);
            const std::string now = ReadFileBytes(path);
            if (result == PresetFileWrite::Written) {
                EXPECT_EQ(now, written) << where;
            } else {
                EXPECT_TRUE(failed) << where;
                EXPECT_EQ(now, old) << where << ": " << static_cast<int>(result);
            }
            if (!failed) break;
        }
    }
}

}  // namespace
