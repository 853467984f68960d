// Mutated and truncated documents: every result parses and prints without a crash, and no read
// goes past the end of the input (it ends right before an inaccessible page). Seeded, bounded in
// count and in time, so a run is repeatable and never slow.
#include "xml/XmlDocument.h"

#include "XmlTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using namespace zup;

namespace {

using namespace zup::xml;

// `text` in UTF-16 after its byte-order mark, so that the mutations reach the conversion too.
std::string Utf16(const std::string& text) {
    std::string bytes = "\xFF\xFE";
    for (char c : text) bytes += std::string{c, '\0'};
    return bytes;
}

const std::string kSeeds[] = {
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n"
    "<zup_cmdline_encoder \r\n\tversion=\"1\" \r\n\tcurrent=\"1\">\r\n"
    "\t<preset \r\n\t\tname=\"LAME cbr 128\" \r\n\t\tencoder=\"lame.exe\" \r\n\t\text=\"mp3\" \r\n"
    "\t\tparam=\"--alt-preset cbr 128 - &quot;%d&quot;\" \r\n\t\tbps=\"16\" \r\n\t\ttagtype=\"5\"\r\n\t/>\r\n"
    "\t<preset name='APE' encoder=mac.exe ext=ape param='&quot;%s&quot; &quot;%d&quot; -c1000' bps=16/>\r\n"
    "</zup_cmdline_encoder>\r\n",
    "<?xml version='1.0' encoding='GB2312'?><!DOCTYPE r [<!ENTITY x 'y'>]><r a='1'>text &amp; more"
    "<!-- a comment -- with dashes --><![CDATA[<raw>]]><p>&#x41;&#65;&lt;&gt;</p><?pi data?></R>",
    "<a><b><c><d><e><f>deep</f></e></d></c></b></a><a/>trailing",
    Utf16("<?xml version='1.0' encoding='UTF-16'?>\r\n<r a='1'><p name=\"x &amp; y\"/>text</r>"),
};
constexpr int kSeedCount = static_cast<int>(std::size(kSeeds));

// Bytes that steer the parser's decisions, including those that fold to markup characters.
const char kInteresting[] = {'<', '>', '/', '=', '"', '\'', '&', ';', '#', 'x', '!', '-', '?', ' ', '\r', 0,
                             0x1C, 0x0D, 0x02, 0x07, 0x1E, 0x0F, '\xEF', '\xBB', '\xBF', '\x80', '\xFF'};

std::string Mutate(std::string s, std::mt19937& random) {
    const int steps = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < steps && !s.empty(); ++i) {
        const std::size_t at = random() % s.size();
        switch (random() % 6) {
        case 0: s[at] = static_cast<char>(random()); break;
        case 1: s[at] = kInteresting[random() % sizeof kInteresting]; break;
        case 2: s.insert(at, 1, kInteresting[random() % sizeof kInteresting]); break;
        case 3: s.erase(at, 1 + random() % 8); break;
        case 4: s.insert(at, s.substr(random() % s.size(), random() % 32)); break;
        case 5: s.resize(at); break;  // truncated
        }
    }
    return s;
}

TEST(XmlRobustness, MutatedAndTruncatedDocumentsParseAndPrintSafely) {
    zup::test::GuardedText guard;
    ASSERT_TRUE(guard.Valid());
    std::mt19937 random(0x5EED);
    const auto started = std::chrono::steady_clock::now();
    int runs = 0;
    int loaded = 0;
    for (; runs < 60000; ++runs) {
        if (std::chrono::steady_clock::now() - started > std::chrono::seconds(60)) break;
        const std::string input = Mutate(kSeeds[runs % kSeedCount], random);
        for (int encoding : {EncodingUnknown, static_cast<int>(CP_UTF8)}) {
            XmlDocument d;
            if (zup::test::LoadGuarded(d, guard, input, encoding)) ++loaded;
            // Whatever was built prints, and the print parses again.
            const std::string printed = zup::test::Print(d, runs % 2 == 0);
            XmlDocument again;
            zup::test::LoadGuarded(again, guard, printed, encoding);
        }
    }
    EXPECT_GT(runs, 1000) << "too few runs to mean anything";
    EXPECT_GT(loaded, 0) << "no mutation loaded: the mutations are too coarse";
    EXPECT_LT(loaded, 2 * runs) << "every mutation loaded: the checks are not reached";
}

}  // namespace
