#include "audio/WaveHeader.h"

#include "audio/LittleEndian.h"

namespace zup {

namespace {

// The sub-formats of an extensible record, taken as constants: the header's named GUIDs would need a
// further import library.
constexpr GUID kSubtypePcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr GUID kSubtypeFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// What the RIFF size counts besides the fmt body and the samples: "WAVE" and the heads of the fmt and
// data chunks (4 + 8 + 8); RF64 adds its ds64 chunk (8 + 28).
constexpr std::uint64_t kRiffOverhead = 4 + 8 + 8;
constexpr std::uint32_t kDs64ChunkBytes = 8 + 28;

void PutLe64(std::uint8_t* out, std::uint64_t v) noexcept {
    PutLe32(out, static_cast<std::uint32_t>(v));
    PutLe32(out + 4, static_cast<std::uint32_t>(v >> 32));
}

}  // namespace

DWORD DefaultChannelMask(WORD channels) noexcept {
    // FL FR FC; FL FR BL BR; FL FR FC SL SR; the same with LFE; 6.1 with BC; 7.1 with SL SR.
    switch (channels) {
    case 3: return 0x0007;
    case 4: return 0x0033;
    case 5: return 0x0607;
    case 6: return 0x060F;
    case 7: return 0x070F;
    case 8: return 0x063F;
    default: return 0;
    }
}

bool IsIntegerPcm(const WAVEFORMATEX& format) noexcept {
    if (format.wFormatTag == WAVE_FORMAT_PCM) return true;
    if (format.wFormatTag != WAVE_FORMAT_EXTENSIBLE || format.cbSize < 22) return false;
    const auto& extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format);
    return IsEqualGUID(extensible.SubFormat, kSubtypePcm) != FALSE;
}

void MakeExtensible(WAVEFORMATEXTENSIBLE& record, DWORD channelMask) noexcept {
    record.SubFormat = record.Format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT ? kSubtypeFloat : kSubtypePcm;
    record.Samples.wValidBitsPerSample = record.Format.wBitsPerSample;
    record.dwChannelMask = channelMask;
    record.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    record.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
}

std::uint32_t WaveHeader::FmtBytes(const WAVEFORMATEX& format) noexcept {
    if (format.wFormatTag == WAVE_FORMAT_PCM && format.cbSize == 0) return kPlainFmtChunkBytes;
    return kWaveFormatRecordBytes + format.cbSize;
}

WaveHeader BuildStreamingWaveHeader(const WAVEFORMATEX& format) noexcept {
    return WaveHeader(format, false, WaveHeader::kUnknownSize, WaveHeader::kUnknownSize);
}

WaveHeader BuildWaveFileHeader(const WAVEFORMATEX& format, std::uint64_t dataBytes) noexcept {
    const std::uint32_t align = format.nBlockAlign;
    const std::uint64_t whole = align == 0 ? dataBytes : dataBytes - dataBytes % align;
    const std::uint64_t riffBytes = kRiffOverhead + WaveHeader::FmtBytes(format) + whole;
    if (riffBytes <= UINT32_MAX) return WaveHeader(format, false, riffBytes, whole);
    return WaveHeader(format, true, riffBytes + kDs64ChunkBytes, whole);
}

WaveHeader::WaveHeader(const WAVEFORMATEX& format, bool rf64, std::uint64_t riffBytes,
                       std::uint64_t dataBytes) noexcept
    : format_(&format), fmtBytes_(FmtBytes(format)), rf64_(rf64) {
    std::uint8_t* p = lead_.data();
    PutTag(p, rf64 ? "RF64" : "RIFF");
    // In RF64 the 32-bit sizes say "see ds64".
    PutLe32(p + 4, rf64 ? kUnknownSize : static_cast<std::uint32_t>(riffBytes));
    PutTag(p + 8, "WAVE");
    p += 12;
    if (rf64) {
        PutTag(p, "ds64");
        PutLe32(p + 4, kDs64ChunkBytes - 8);
        PutLe64(p + 8, riffBytes);
        PutLe64(p + 16, dataBytes);
        PutLe64(p + 24, format.nBlockAlign ? dataBytes / format.nBlockAlign : 0);  // frames
        PutLe32(p + 32, 0);  // no table of other chunks' sizes
        p += kDs64ChunkBytes;
    }
    PutTag(p, "fmt ");
    PutLe32(p + 4, fmtBytes_);
    leadBytes_ = static_cast<std::uint32_t>(p + 8 - lead_.data());
    PutTag(dataHead_.data(), "data");
    PutLe32(dataHead_.data() + 4, rf64 ? kUnknownSize : static_cast<std::uint32_t>(dataBytes));
}

}  // namespace zup
