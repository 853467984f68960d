/*
 * Collects tags from a WAV file by walking its RIFF chunks and reading each LIST chunk of
 * acceptable size into memory. ParseInfoList then walks the items of an INFO list and appends
 * those named in kInfoNames, decoded by InfoText. Repeated names are all kept, in file order.
 * Nothing is reported as an error: a file that cannot be read gives an empty list.
 */
#include "WavInfoTags.h"

#include "common/Handle.h"
#include "common/TextConversion.h"

#include <windows.h>

#include <cstring>

namespace zup::host {

namespace {

// An INFO list larger than this is not tags but something else; it is skipped.
constexpr DWORD kMaxInfoList = 1u << 20;

const struct {
    char id[5];
    const char* name;
} kInfoNames[] = {{"INAM", "title"}, {"IART", "artist"}, {"IPRD", "album"}, {"ICRD", "date"},
                  {"IGNR", "genre"}, {"ICMT", "comment"}, {"ITRK", "track"},
                  {"IPRT", "track"}};  // "part": where many writers put the track number

// Little-endian. The cast to BYTE comes first because a signed char of 0x80 would otherwise widen
// to 0xFFFFFF80 and spoil the higher bytes.
DWORD Le32(const char* p) {
    return static_cast<DWORD>(static_cast<BYTE>(p[0])) | static_cast<DWORD>(static_cast<BYTE>(p[1])) << 8 |
           static_cast<DWORD>(static_cast<BYTE>(p[2])) << 16 | static_cast<DWORD>(static_cast<BYTE>(p[3])) << 24;
}

class File {
public:
    explicit File(const std::wstring& path)
        : h_(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)) {}
    bool Size(ULONGLONG& size) const {
        LARGE_INTEGER s;
        if (!h_ || !::GetFileSizeEx(h_.Get(), &s)) return false;
        size = static_cast<ULONGLONG>(s.QuadPart);
        return true;
    }
    // Seeks from the start of the file each time, so calls do not depend on each other; a short
    // read counts as a failure.
    bool ReadAt(ULONGLONG at, void* buffer, DWORD size) const {
        LARGE_INTEGER to;
        to.QuadPart = static_cast<LONGLONG>(at);
        DWORD read = 0;
        return ::SetFilePointerEx(h_.Get(), to, nullptr, FILE_BEGIN) &&
               ::ReadFile(h_.Get(), buffer, size, &read, nullptr) && read == size;
    }

private:
    FileHandle h_;
};

void ParseInfoList(const std::string& list, TrackTags& tags) {
    for (std::size_t at = 4; at + 8 <= list.size();) {  // after the list type "INFO"
        const DWORD size = Le32(&list[at + 4]);
        // The loop condition guarantees at + 8 <= list.size(), so this subtraction cannot wrap,
        // and substr below gets the whole item.
        if (size > list.size() - at - 8) return;
        for (const auto& n : kInfoNames) {
            if (list.compare(at, 4, n.id) != 0) continue;
            std::wstring value = InfoText(list.substr(at + 8, size));
            if (!value.empty()) tags.emplace_back(n.name, std::move(value));
        }
        // Items are padded to an even length that the size leaves out: a size of 5 moves on by 8 +
        // 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
}

}  // namespace

std::wstring InfoText(const std::string& bytes) {
    // With no zero byte, find gives npos and the whole string is taken.
    const std::string_view text = std::string_view(bytes).substr(0, bytes.find('\0'));
    return Widen(text, Utf8OrAnsiCodePage(text));
}

TrackTags ReadWavInfoTags(const std::wstring& path) {
    TrackTags tags;
    File file(path);
    ULONGLONG size = 0;
    char header[12];
    if (!file.Size(size) || size < 12 || !file.ReadAt(0, header, 12) || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0)
        return tags;
    // Starts behind "RIFF", the size field and "WAVE". The real file size bounds the walk, not the
    // RIFF size field.
    for (ULONGLONG at = 12; at + 8 <= size;) {
        char chunk[8];
        if (!file.ReadAt(at, chunk, 8)) break;
        const DWORD chunkSize = Le32(chunk + 4);
        if (chunkSize > size - at - 8) break;
        if (std::memcmp(chunk, "LIST", 4) == 0 && chunkSize >= 4 && chunkSize <= kMaxInfoList) {
            std::string list(chunkSize, '\0');
            if (file.ReadAt(at + 8, &list[0], chunkSize) && list.compare(0, 4, "INFO") == 0) ParseInfoList(list, tags);
        }
        at += 8 + chunkSize + (chunkSize & 1);
    }
    return tags;
}

}  // namespace zup::host
