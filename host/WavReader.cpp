/*
 * Turns a WAV file into blocks of doubles. Open checks the 12-byte header, then ParseChunks walks
 * the chunk list and hands the fmt bytes to ParseFormat; together they fill info_, and nothing is
 * accepted until sizes and format agree. Open then places the file pointer on the first sample
 * byte and sets dataLeft_. ReadFrames reads on from that pointer, counts dataLeft_ down and passes
 * the raw bytes to ConvertToDoubles. Open must have succeeded before ReadFrames runs, because
 * ReadFrames divides by the sample width stored in info_.
 */
#include "WavReader.h"

#include <cstring>

namespace zup::host {

namespace {

// The first field of each sub-format GUID is the plain format tag, 1 for PCM and 3 for IEEE float;
// the remaining fields are the same in both.
constexpr GUID kSubtypePcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr GUID kSubtypeFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// Builds the little-endian value byte by byte, so `p` needs no alignment: bytes 44 AC give 0xAC44,
// which is 44100.
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t U32(const std::uint8_t* p) {
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint64_t U64(const std::uint8_t* p) { return U32(p) | static_cast<std::uint64_t>(U32(p + 4)) << 32; }

// Makes a chunk name fit for an error message: bytes outside printable ASCII become '?', since a
// damaged file can hold anything here.
std::wstring Id(const std::uint8_t* p) {
    std::wstring s;
    for (int i = 0; i < 4; ++i) s += (p[i] >= 0x20 && p[i] < 0x7F) ? static_cast<wchar_t>(p[i]) : L'?';
    return s;
}

std::wstring Num(std::uint64_t n) { return std::to_wstring(n); }

}  // namespace

bool WavReader::ReadExact(void* buffer, DWORD size) {
    DWORD got = 0;
    // ReadFile succeeds with fewer bytes at the end of a file, so the count is compared too and a
    // short read is a failure.
    return ::ReadFile(file_.Get(), buffer, size, &got, nullptr) && got == size;
}

bool WavReader::Open(const std::wstring& path, std::wstring& error) {
    file_.Attach(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file_) {
        error = L"cannot open " + path;
        return false;
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file_.Get(), &size)) {
        error = L"cannot read the size of " + path;
        return false;
    }
    std::uint8_t riff[12];
    // The size test comes first, so a file under 12 bytes is never read. `riff` stays unset in
    // that case, which is why the conditions below look at `read` before its bytes.
    const bool read = size.QuadPart >= 12 && ReadExact(riff, 12);
    const bool rf64 = read && std::memcmp(riff, "RF64", 4) == 0;
    if (!read || (!rf64 && std::memcmp(riff, "RIFF", 4) != 0) || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        error = path + L" is not a WAV file (no RIFF/WAVE header)";
        return false;
    }
    // The RIFF size is not needed and often wrong; the chunks are checked against the file instead.
    if (!ParseChunks(static_cast<std::uint64_t>(size.QuadPart), rf64, error)) {
        error = path + L": " + error;
        return false;
    }
    // ReadFrames does no seeking of its own and continues from wherever the pointer stands.
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(info_.dataOffset);
    if (!::SetFilePointerEx(file_.Get(), to, nullptr, FILE_BEGIN)) {
        error = L"cannot seek in " + path;
        return false;
    }
    dataLeft_ = info_.dataBytes;
    return true;
}

bool WavReader::ParseChunks(std::uint64_t fileSize, bool rf64, std::wstring& error) {
    bool haveFormat = false;
    std::uint64_t rf64DataBytes = 0;  // what an RF64 file's ds64 chunk says of its data chunk
    for (std::uint64_t at = 12;;) {
        // `at` never exceeds fileSize: Open has made sure of 12 bytes and the end of the loop
        // clamps it. The unsigned subtraction therefore cannot wrap.
        if (fileSize - at < 8) {
            error = haveFormat ? L"no data chunk (truncated file?)" : L"no fmt chunk (truncated file?)";
            return false;
        }
        std::uint8_t header[8];
        LARGE_INTEGER to{};
        // The seek is needed on every pass because chunk bodies are skipped or read only in part.
        to.QuadPart = static_cast<LONGLONG>(at);
        if (!::SetFilePointerEx(file_.Get(), to, nullptr, FILE_BEGIN) || !ReadExact(header, 8)) {
            error = L"cannot read a chunk header at offset " + Num(at);
            return false;
        }
        const std::uint32_t size = U32(header + 4);
        const std::uint64_t body = at + 8, left = fileSize - body;
        if (rf64 && at == 12) {
            // RF64 begins with its 64-bit sizes: the RIFF size, the data size, the frames.
            std::uint8_t ds64[24];
            // ReadExact comes last, so the body is read only once the chunk is known to be ds64,
            // long enough and inside the file.
            if (std::memcmp(header, "ds64", 4) != 0 || size < sizeof ds64 || size > left || !ReadExact(ds64, sizeof ds64)) {
                error = L"RF64 file without its ds64 chunk first";
                return false;
            }
            rf64DataBytes = U64(ds64 + 8);
        } else if (std::memcmp(header, "fmt ", 4) == 0 && !haveFormat) {
            // Only the first fmt chunk gets here; a later one is skipped like an unknown chunk.
            // The minimum of 16 bytes covers the fixed offsets that ParseFormat reads without
            // checking.
            if (size < 16 || size > left) {
                error = L"fmt chunk of " + Num(size) + L" bytes " +
                        (size < 16 ? L"is too short" : L"runs past the end of the file");
                return false;
            }
            // 40 bytes hold all that ParseFormat looks at; a longer chunk is cut here, and the
            // step to the next chunk still uses its full size.
            std::vector<std::uint8_t> fmt(size < 40 ? size : 40);
            if (!ReadExact(fmt.data(), static_cast<DWORD>(fmt.size()))) {
                error = L"cannot read the fmt chunk";
                return false;
            }
            if (!ParseFormat(fmt, error)) return false;
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0) {
            if (!haveFormat) {
                error = L"data chunk before the fmt chunk";
                return false;
            }
            // In RF64 the 32-bit size says "see ds64".
            const std::uint64_t dataBytes = rf64 && size == 0xFFFFFFFF ? rf64DataBytes : size;
            if (dataBytes > left) {
                error = L"data chunk declares " + Num(dataBytes) + L" bytes but only " + Num(left) +
                        L" follow (truncated file?)";
                return false;
            }
            // blockAlign cannot be 0 here, because ParseFormat has refused zero channels and a
            // mismatched block align. With 4-byte frames, 10 bytes of data leave 2 over and are
            // refused.
            if (dataBytes % info_.blockAlign != 0) {
                error = L"data chunk of " + Num(dataBytes) + L" bytes is not a whole number of " +
                        Num(info_.blockAlign) + L"-byte frames";
                return false;
            }
            info_.dataBytes = dataBytes;
            info_.dataOffset = body;
            return true;
        } else if (size > left) {
            error = L"chunk '" + Id(header) + L"' of " + Num(size) + L" bytes runs past the end of the file";
            return false;
        }
        // An odd chunk of 5 bytes whose body starts at 44 puts the next header at 50.
        at = body + size + (size & 1);  // chunks are padded to an even size
        // A last odd chunk without its pad byte would put `at` one past the end, and the
        // subtraction at the top of the loop would wrap to a huge number. Clamped, it gives 0 and
        // the loop ends with an error.
        if (at > fileSize) at = fileSize;
    }
}

// Needs at least 16 bytes in `fmt`. It writes to info_ as it goes, so after a failure info_ may
// hold values that were refused.
bool WavReader::ParseFormat(const std::vector<std::uint8_t>& fmt, std::wstring& error) {
    const std::uint8_t* p = fmt.data();
    WORD tag = U16(p);
    info_.channels = U16(p + 2);
    info_.sampleRate = U32(p + 4);
    info_.blockAlign = U16(p + 12);
    info_.bitsPerSample = U16(p + 14);
    if (tag == WAVE_FORMAT_EXTENSIBLE) {
        GUID sub{};
        // The extension is 22 bytes after its own 2-byte length at offset 16, hence 16 + 2 + 22 =
        // 40. The size is tested first so that offset 16 is known to exist.
        if (fmt.size() < 40 || U16(p + 16) < 22) {
            error = L"extensible fmt chunk without its sub-format";
            return false;
        }
        std::memcpy(&sub, p + 24, sizeof sub);
        // Replacing the tag lets the width checks below serve plain and extensible files alike.
        if (IsEqualGUID(sub, kSubtypePcm)) tag = WAVE_FORMAT_PCM;
        else if (IsEqualGUID(sub, kSubtypeFloat)) tag = WAVE_FORMAT_IEEE_FLOAT;
        else {
            error = L"extensible sub-format is neither PCM nor IEEE float";
            return false;
        }
    }
    const WORD bits = info_.bitsPerSample;
    if (tag == WAVE_FORMAT_PCM) {
        info_.isFloat = false;
        if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
            error = L"PCM of " + Num(bits) + L" bits is not supported (8, 16, 24 or 32)";
            return false;
        }
    } else if (tag == WAVE_FORMAT_IEEE_FLOAT) {
        info_.isFloat = true;
        if (bits != 32 && bits != 64) {
            error = L"float of " + Num(bits) + L" bits is not supported (32 or 64)";
            return false;
        }
    } else {
        error = L"format tag " + Num(tag) + L" is not supported (PCM or IEEE float only)";
        return false;
    }
    // Zero channels would also make a block align of 0 pass the next test, and ParseChunks divides
    // by it.
    if (info_.channels == 0 || info_.sampleRate == 0) {
        error = L"fmt chunk names " + Num(info_.channels) + L" channels at " + Num(info_.sampleRate) + L" Hz";
        return false;
    }
    // Six channels of 24 bits must give 6 * 3 = 18. ReadFrames relies on this when it turns bytes
    // into a sample count.
    if (info_.blockAlign != info_.channels * (bits / 8)) {
        error = L"block align " + Num(info_.blockAlign) + L" does not match " + Num(info_.channels) +
                L" channels of " + Num(bits) + L" bits";
        return false;
    }
    return true;
}

bool WavReader::ReadFrames(std::size_t frames, std::vector<double>& out, std::wstring& error) {
    std::uint64_t want = static_cast<std::uint64_t>(frames) * info_.blockAlign;
    if (want > dataLeft_) want = dataLeft_;  // never past the data chunk
    // `out` counts single samples, not frames: 4096 frames of 16-bit stereo are 16384 bytes and
    // 8192 doubles.
    out.resize(static_cast<std::size_t>(want / (info_.bitsPerSample / 8)));
    // At the end of the data the caller gets true with an empty `out`, which is how it tells the
    // end from an error.
    if (want == 0) return true;
    raw_.resize(static_cast<std::size_t>(want));
    if (!ReadExact(raw_.data(), static_cast<DWORD>(want))) {
        error = L"the file ended before its data chunk did";
        return false;
    }
    // Reduced only after a complete read, so a failed one leaves the count as it was.
    dataLeft_ -= want;
    ConvertToDoubles(info_, raw_.data(), out.size(), out.data());
    return true;
}

// `samples` counts values over all channels. The switch negates the width for float, which keeps
// 32-bit integers (32) apart from 32-bit floats (-32).
void ConvertToDoubles(const WavInfo& info, const std::uint8_t* raw, std::size_t samples, double* out) {
    // The exact inverse of the add-in's scaling: PCM of the same width comes back unchanged.
    switch (info.isFloat ? -info.bitsPerSample : info.bitsPerSample) {
    case 8:
        // 8-bit WAV samples are unsigned with silence at 128: 0 gives -1.0, 128 gives 0.0 and 255
        // gives 0.9921875.
        for (std::size_t i = 0; i < samples; ++i) out[i] = (static_cast<int>(raw[i]) - 128) / 128.0;
        break;
    case 16:
        // The cast to a signed type restores the sign: 0x8000 becomes -32768 and so -1.0.
        for (std::size_t i = 0; i < samples; ++i) out[i] = static_cast<std::int16_t>(U16(raw + 2 * i)) / 32768.0;
        break;
    case 24:
        for (std::size_t i = 0; i < samples; ++i) {
            const std::uint8_t* p = raw + 3 * i;
            // The three bytes go into the top of a 32-bit value, and the shift back down by 8
            // spreads the sign bit: FF FF FF becomes 0xFFFFFF00 and then -1.
            const std::int32_t v = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 8 |
                                                             static_cast<std::uint32_t>(p[1]) << 16 |
                                                             static_cast<std::uint32_t>(p[2]) << 24) >> 8;
            out[i] = v / 8388608.0;
        }
        break;
    case 32:
        for (std::size_t i = 0; i < samples; ++i) out[i] = static_cast<std::int32_t>(U32(raw + 4 * i)) / 2147483648.0;
        break;
    case -32:
        for (std::size_t i = 0; i < samples; ++i) {
            float f;
            // memcpy reads the float without assuming that `raw` is aligned. Float samples are not
            // clamped, so values beyond full scale pass through.
            std::memcpy(&f, raw + 4 * i, 4);
            out[i] = f;
        }
        break;
    case -64: std::memcpy(out, raw, samples * 8); break;
    default: break;
    }
}

}  // namespace zup::host
