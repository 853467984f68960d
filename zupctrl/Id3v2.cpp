// ID3v2.3 at the start of the file: a 10-byte header ("ID3", version 3.0, flags, the tag size
// without the header in four 7-bit bytes), then frames of a 10-byte header (four-letter id, 32-bit
// big-endian size, two flag bytes) and their content, then zero padding. Text is UTF-16 with a byte
// order mark (encoding byte 1).
#include "TagFormats.h"

namespace {

// Room left for later edits, so that a rewrite of the tags need not move the audio.
constexpr std::size_t kPadding = 1024;
// The largest tag body that four 7-bit bytes can state.
constexpr std::size_t kMaxBody = 0x0FFFFFFF;

constexpr char kUtf16WithBom = 1;

void AppendBe32(std::string& out, std::size_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void AppendSyncSafe(std::string& out, std::size_t v) {
    for (int shift = 21; shift >= 0; shift -= 7) out += static_cast<char>((v >> shift) & 0x7F);
}

void AppendUtf16(std::string& out, const std::wstring& text) {
    out += '\xFF';
    out += '\xFE';
    for (wchar_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>((c >> 8) & 0xFF);
    }
}

void AppendUtf16Terminated(std::string& out, const std::wstring& text) {
    AppendUtf16(out, text);
    out.append(2, '\0');
}

std::string TextFrame(const std::wstring& value) {
    std::string content(1, kUtf16WithBom);
    AppendUtf16(content, value);
    return content;
}

// TXXX: a description (the field's own name) and the value.
std::string UserTextFrame(const std::wstring& name, const std::wstring& value) {
    std::string content(1, kUtf16WithBom);
    AppendUtf16Terminated(content, name);
    AppendUtf16(content, value);
    return content;
}

// COMM: language, an empty short description, the text.
std::string CommentFrame(const std::wstring& value) {
    std::string content(1, kUtf16WithBom);
    content += "eng";
    AppendUtf16Terminated(content, L"");
    AppendUtf16(content, value);
    return content;
}

bool IsDigits(const std::wstring& text, std::size_t from, std::size_t count) {
    if (text.size() < from + count) return false;
    for (std::size_t i = from; i < from + count; ++i)
        if (text[i] < L'0' || text[i] > L'9') return false;
    return true;
}

class FrameList {
public:
    void Add(const char id[5], const std::string& content) {
        const std::size_t size = 10 + content.size();
        if (size > kMaxBody - kPadding - bytes_.size()) return;  // a tag cannot state more
        bytes_ += std::string(id, 4);
        AppendBe32(bytes_, content.size());
        bytes_.append(2, '\0');
        bytes_ += content;
    }
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
};

}  // namespace

std::string BuildId3v2(const TagFields& fields, std::size_t reuse) {
    FrameList frames;
    for (const TagField& f : fields) {
        switch (ClassifyFieldName(f.name)) {
        case KnownField::Title: frames.Add("TIT2", TextFrame(f.value)); break;
        case KnownField::Artist: frames.Add("TPE1", TextFrame(f.value)); break;
        case KnownField::Album: frames.Add("TALB", TextFrame(f.value)); break;
        case KnownField::Track: frames.Add("TRCK", TextFrame(f.value)); break;
        case KnownField::Genre: frames.Add("TCON", TextFrame(f.value)); break;
        case KnownField::Comment: frames.Add("COMM", CommentFrame(f.value)); break;
        case KnownField::Year:
            // TYER holds exactly a four-digit year; "YYYY-MM-DD" adds TDAT ("DDMM"). Any other date
            // text is kept whole under its own name.
            if (!IsDigits(f.value, 0, 4)) {
                frames.Add("TXXX", UserTextFrame(f.name, f.value));
                break;
            }
            frames.Add("TYER", TextFrame(f.value.substr(0, 4)));
            if (f.value.size() >= 10 && f.value[4] == L'-' && f.value[7] == L'-' && IsDigits(f.value, 5, 2) &&
                IsDigits(f.value, 8, 2))
                frames.Add("TDAT", TextFrame(f.value.substr(8, 2) + f.value.substr(5, 2)));
            break;
        case KnownField::None: frames.Add("TXXX", UserTextFrame(f.name, f.value)); break;
        }
    }
    const std::string& body = frames.Bytes();
    if (body.empty()) return {};

    const std::size_t total = reuse >= 10 + body.size() && reuse - 10 <= kMaxBody ? reuse : 10 + body.size() + kPadding;
    std::string tag("ID3\x03\x00\x00", 6);
    AppendSyncSafe(tag, total - 10);
    tag += body;
    tag.resize(total, '\0');
    return tag;
}
