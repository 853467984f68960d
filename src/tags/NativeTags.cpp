#include "tags/NativeTags.h"

#include "common/SystemMessage.h"
#include "common/TextConversion.h"

#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

#include <memory>
#include <new>

namespace zup::tags {
namespace {

// A file opened as its container, with the tag that is the container's own kind.
struct Opened {
    std::unique_ptr<TagLib::File> file;
    TagLib::Tag* tag = nullptr;
};

template <class F, class TagOf>
Opened Open(TagLib::IOStream& stream, TagOf tagOf) {
    auto file = std::make_unique<F>(&stream);
    TagLib::Tag* tag = tagOf(*file);
    return Opened{std::move(file), tag};
}

Opened OpenAs(Container container, TagLib::IOStream& stream) {
    const auto own = [](auto& f) -> TagLib::Tag* { return f.tag(); };
    const auto ape = [](auto& f) -> TagLib::Tag* { return f.APETag(true); };
    switch (container) {
    case Container::Flac:
        return Open<TagLib::FLAC::File>(stream, [](TagLib::FLAC::File& f) -> TagLib::Tag* { return f.xiphComment(true); });
    case Container::OggVorbis: return Open<TagLib::Ogg::Vorbis::File>(stream, own);
    case Container::OggOpus: return Open<TagLib::Ogg::Opus::File>(stream, own);
    case Container::OggFlac: return Open<TagLib::Ogg::FLAC::File>(stream, own);
    case Container::OggSpeex: return Open<TagLib::Ogg::Speex::File>(stream, own);
    case Container::Mp4: return Open<TagLib::MP4::File>(stream, own);
    case Container::Mp3:
        return Open<TagLib::MPEG::File>(stream, [](TagLib::MPEG::File& f) -> TagLib::Tag* { return f.ID3v2Tag(true); });
    case Container::Musepack: return Open<TagLib::MPC::File>(stream, ape);
    case Container::Ape: return Open<TagLib::APE::File>(stream, ape);
    case Container::WavPack: return Open<TagLib::WavPack::File>(stream, ape);
    case Container::Wav:
    case Container::Unknown: break;
    }
    return {};
}

bool Save(const Opened& o) {
    // In MP3 the ID3v2.4 tag alone: tags of other kinds (an ID3v1 or APE tag of the host's library)
    // stay as they are, and none is copied into another.
    if (auto* mp3 = dynamic_cast<TagLib::MPEG::File*>(o.file.get()))
        return mp3->save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v4,
                         TagLib::File::DoNotDuplicate);
    return o.file->save();
}

// What must read back the same from the tagged file: its tags and the audio the container says it has.
struct Snapshot {
    TagLib::PropertyMap properties;
    int sampleRate = 0;
    int channels = 0;
    int lengthMs = 0;

    bool operator==(const Snapshot& o) const {
        return properties == o.properties && sampleRate == o.sampleRate && channels == o.channels && lengthMs == o.lengthMs;
    }
};

// The file is its container with audio in it: TagLib read it as one and found a stream of some
// length (a stream cut inside its headers has none).
bool Readable(const Opened& o) {
    if (!o.file || !o.tag || !o.file->isValid()) return false;
    const TagLib::AudioProperties* audio = o.file->audioProperties();
    return audio && audio->sampleRate() > 0 && audio->channels() > 0 && audio->lengthInMilliseconds() > 0;
}

Snapshot Take(const Opened& o) {
    const TagLib::AudioProperties* audio = o.file->audioProperties();
    return Snapshot{o.tag->properties(), audio->sampleRate(), audio->channels(), audio->lengthInMilliseconds()};
}

// The fields of `wanted` replace those of their keys; the file's other fields stay.
void Apply(TagLib::Tag& tag, const TagLib::PropertyMap& wanted) {
    TagLib::PropertyMap properties = tag.properties();
    for (const auto& [key, values] : wanted) properties.replace(key, values);
    tag.setProperties(properties);
}

std::wstring SystemReason(const wchar_t* what, DWORD error) {
    return std::wstring(what) + L": " + SystemErrorReason(error);
}

// Removes the tagged copy when it is not taken.
class Beside {
public:
    explicit Beside(std::wstring path) : path_(std::move(path)) {}
    Beside(const Beside&) = delete;
    Beside& operator=(const Beside&) = delete;
    ~Beside() {
        if (!taken_) ::DeleteFileW(path_.c_str());
    }
    const std::wstring& Path() const noexcept { return path_; }
    void Taken() noexcept { taken_ = true; }

private:
    std::wstring path_;
    bool taken_ = false;
};

NativeTagResult Write(const std::wstring& path, const TagPairs& pairs, int hostKinds, const NativeTagPlatform& platform) {
    const auto failed = [](Container c, std::wstring why) { return NativeTagResult{NativeTagStatus::Failed, c, std::move(why)}; };
    const TagLib::PropertyMap wanted = ToProperties(pairs);
    if (wanted.isEmpty()) return {NativeTagStatus::NoTags, Container::Unknown, {}};

    // Opened for writing though nothing is written through it: a file that cannot be written (read
    // only, or in use by a program that lets nobody write) is refused before any work, and while
    // this handle lives nobody else writes it.
    FileHandle original(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!original) return failed(Container::Unknown, SystemReason(L"the file cannot be opened for writing", ::GetLastError()));
    EditStream stream(std::move(original), path);
    // WAV has a container but no tags of its own: to the writer it is of no format.
    const Container detected = DetectContainer(stream);
    const Container container = detected == Container::Wav ? Container::Unknown : detected;
    if (stream.Failed()) return failed(container, L"the file cannot be read");
    if (container == Container::Unknown) {
        return failed(container, L"the file is of no format the add-in tags (FLAC, Ogg, MP4, MP3, Musepack, "
                                 L"Monkey's Audio, WavPack)");
    }
    if (HostKindOf(container) & hostKinds) return {NativeTagStatus::LeftToHost, container, {}};

    Snapshot expected;
    {
        Opened opened = OpenAs(container, stream);
        if (!Readable(opened)) {
            return failed(container,
                          L"the file begins as " + Widen(ContainerName(container)) + L" but does not read as it");
        }
        Apply(*opened.tag, wanted);
        expected = Take(opened);
        if (!Save(opened) || stream.Failed()) return failed(container, L"TagLib could not tag the file");
    }

    Beside tagged(path + kTaggingSuffix);
    FileHandle out(::CreateFileW(tagged.Path().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) return failed(container, SystemReason(L"the tagged copy cannot be made", ::GetLastError()));
    ::SetLastError(ERROR_SUCCESS);
    if (!stream.WriteTo(out.Get(), platform.writeFile)) {
        const DWORD error = ::GetLastError();
        return failed(container, error ? SystemReason(L"the tagged copy cannot be written", error)
                                       : std::wstring(L"the tagged copy cannot be written"));
    }
    // It replaces the encoder's file only once it reads back as the same audio with the new tags.
    {
        EditStream check(std::move(out), tagged.Path());
        Opened reread = OpenAs(container, check);
        if (!Readable(reread) || !(Take(reread) == expected) || check.Failed())
            return failed(container, L"the tagged copy does not read back as written");
    }
    stream.CloseFile();
    if (!platform.moveFileEx(tagged.Path().c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
        return failed(container, SystemReason(L"the tagged copy cannot replace the file", ::GetLastError()));
    tagged.Taken();
    return {NativeTagStatus::Written, container, {}};
}

}  // namespace

NativeTagResult WriteNativeTags(const std::wstring& path, const TagPairs& tags, int hostKinds,
                                const NativeTagPlatform& platform) noexcept {
    try {
        return Write(path, tags, hostKinds, platform);
    } catch (const std::bad_alloc&) {
        return {NativeTagStatus::Failed, Container::Unknown, L"out of memory"};
    } catch (...) {
        return {NativeTagStatus::Failed, Container::Unknown, L"TagLib failed"};
    }
}

}  // namespace zup::tags
