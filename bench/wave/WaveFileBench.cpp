// wave_file_bench.exe FOLDER [MIB...]: writes a 16-bit stereo temporary WAV file of each size (in
// MiB of samples; by default just below and just past 4 GiB) into FOLDER through zupctrl.dll's file
// stream and the add-in's WaveStreamWriter, in blocks of 4096 frames as a run writes them, then
// closes it. Prints, per size, the seconds of the writes and of Close and their ratio.
#include "audio/WaveStreamWriter.h"
#include "common/ComPtr.h"
#include "zupctrl.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

using namespace zup;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fwprintf(stderr, L"usage: wave_file_bench FOLDER [MIB...]\n");
        return 2;
    }
    const HMODULE library = ::LoadLibraryW(L"zupctrl.dll");
    const auto create = library ? reinterpret_cast<CreateStreamOnFileFn>(
                                      reinterpret_cast<void*>(::GetProcAddress(library, kCreateStreamOnFileName)))
                                : nullptr;
    if (!create) {
        std::fwprintf(stderr, L"zupctrl.dll or its CreateStreamOnFile is missing\n");
        return 1;
    }
    std::vector<unsigned long long> sizes;
    for (int i = 2; i < argc; ++i) sizes.push_back(std::wcstoull(argv[i], nullptr, 10));
    if (sizes.empty()) sizes = {4095, 4097};

    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 48000;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = 4 * 48000;
    std::vector<char> block(4096 * 4);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31);

    std::printf("MiB of samples | header | writes (s) | Close (s) | Close / writes\n");
    for (unsigned long long mib : sizes) {
        const std::wstring path = std::wstring(argv[1]) + L"\\bench_" + std::to_wstring(mib) + L".wav";
        ComPtr<IStream> stream;
        if (FAILED(create(path.c_str(), kStreamCreateReadWrite, stream.Receive()))) {
            std::fwprintf(stderr, L"cannot create %ls\n", path.c_str());
            return 1;
        }
        WaveStreamWriter writer;
        if (FAILED(writer.Open(stream.Get(), &format))) return 1;
        stream.Reset();
        const unsigned long long total = mib << 20;
        const auto writing = std::chrono::steady_clock::now();
        for (unsigned long long done = 0; done < total; done += block.size()) {
            if (writer.WriteData(block.data(), static_cast<ULONG>(block.size())) != S_OK) {
                std::fwprintf(stderr, L"a write failed at %llu bytes\n", done);
                return 1;
            }
        }
        const double written = Seconds(writing);
        const auto closing = std::chrono::steady_clock::now();
        const HRESULT closed = writer.Close();
        const double close = Seconds(closing);
        ::DeleteFileW(path.c_str());
        if (FAILED(closed)) {
            std::fwprintf(stderr, L"Close failed\n");
            return 1;
        }
        std::printf("%llu | %s | %.2f | %.2f | %.2f\n", mib, total + 36 > 0xFFFFFFFFull ? "RF64" : "RIFF", written, close,
                    close / written);
    }
    return 0;
}
