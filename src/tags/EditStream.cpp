/*
 * Lets TagLib edit a file that itself stays unchanged: the content is a list of pieces, each a
 * range either of the original file or of the bytes collected in edits_. Every edit ends in
 * Replace, which splits, drops and inserts pieces; readBlock gathers bytes across them, and
 * WriteTo puts the edited whole out to another handle. The pieces stay in order, without gaps,
 * from 0 to length_, and the lookups rely on that. A failed read sets failed_, which is never
 * cleared and makes WriteTo refuse.
 */
#include "tags/EditStream.h"

#include <algorithm>
#include <cstring>

namespace zup::tags {
namespace {

// How much of the file one read takes in and one write of WriteTo puts out.
constexpr std::size_t kChunk = 1u << 20;

}  // namespace

EditStream::EditStream(FileHandle file, std::wstring name) : file_(std::move(file)), name_(std::move(name)) {
    LARGE_INTEGER size{};
    if (!file_ || !::GetFileSizeEx(file_.Get(), &size)) {
        failed_ = true;
        return;
    }
    fileSize_ = length_ = static_cast<std::uint64_t>(size.QuadPart);
    // An empty file gets no piece at all, so that no piece has size 0.
    if (length_ != 0) pieces_.push_back(Piece{0, length_, 0, false});
}

// Needs offset < length_. The first piece starts at 0, so the search never ends at the first
// element and the subtraction cannot wrap: with starts 0 and 100, offset 40 finds index 1 and
// gives 0.
std::size_t EditStream::PieceAt(std::uint64_t offset) const {
    const auto after = std::upper_bound(pieces_.begin(), pieces_.end(), offset,
                                        [](std::uint64_t o, const Piece& p) { return o < p.start; });
    return static_cast<std::size_t>(after - pieces_.begin()) - 1;
}

// Makes a piece begin at `offset` and returns its index, or the number of pieces at or past the
// end. One piece of 100 bytes split at 30 becomes 0 to 30 and 30 to 100, and the result is 1.
std::size_t EditStream::SplitAt(std::uint64_t offset) {
    if (offset >= length_) return pieces_.size();
    const std::size_t i = PieceAt(offset);
    // A copy, because the insert below may move the vector's storage.
    const Piece p = pieces_[i];
    if (p.start == offset) return i;
    const std::uint64_t left = offset - p.start;
    pieces_[i].size = left;
    pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(i) + 1, Piece{offset, p.size - left, p.from + left, p.edited});
    return i + 1;
}

// The one place where content changes. Replacing 10 bytes at 30 of a 100-byte file by 4 splits it
// at 30 and 40, drops the middle piece, puts in an edited one of 4 bytes and moves the tail from
// 40 to 34; length_ becomes 94.
void EditStream::Replace(std::uint64_t start, std::uint64_t count, const char* bytes, std::size_t size) {
    start = std::min(start, length_);
    count = std::min(count, length_ - start);
    if (count == 0 && size == 0) return;
    const std::size_t first = SplitAt(start);
    // Split second: this can only add a piece behind `first`, so that index stays right, whereas
    // the other order could leave `last` one too low.
    const std::size_t last = SplitAt(start + count);
    pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(first), pieces_.begin() + static_cast<std::ptrdiff_t>(last));
    std::size_t next = first;
    if (size != 0) {
        // The piece takes edits_.size() as its source before the bytes are appended. edits_ only
        // grows, so the offsets held by older pieces stay valid.
        pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(first), Piece{start, size, edits_.size(), true});
        edits_.append(bytes, size);
        ++next;
    }
    // Everything behind moves by the difference; edits run front to back, so this is mostly short.
    for (std::size_t k = next; k < pieces_.size(); ++k) pieces_[k].start = pieces_[k].start - count + size;
    length_ = length_ - count + size;
    edited_ = true;
}

// Replace clamps its start to the end, so a gap has to be filled with zeros before anything is
// placed behind it.
void EditStream::FillTo(std::uint64_t offset) {
    if (offset <= length_) return;
    const std::string zeros(static_cast<std::size_t>(offset - length_), '\0');
    Replace(length_, 0, zeros.data(), zeros.size());
}

bool EditStream::ReadAt(std::uint64_t offset, char* out, std::size_t size) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!::SetFilePointerEx(file_.Get(), at, nullptr, FILE_BEGIN)) return false;
    // ReadFile may deliver less than asked, so it is repeated; reaching the end of the file early
    // counts as failure.
    while (size != 0) {
        DWORD read = 0;
        if (!::ReadFile(file_.Get(), out, static_cast<DWORD>(std::min(size, kChunk)), &read, nullptr) || read == 0)
            return false;
        out += read;
        size -= read;
    }
    return true;
}

bool EditStream::ReadThroughWindow(std::uint64_t offset, char* out, std::size_t size) {
    if (size >= kChunk) return ReadAt(offset, out, size);
    // An empty window fails this test for any size above 0, so clearing it after a failed read
    // forces a fresh one.
    if (offset < windowStart_ || offset + size > windowStart_ + window_.size()) {
        // TagLib reads headers a few bytes at a time, mostly front to back: the next ones come from here.
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, fileSize_ - offset));
        window_.resize(take);
        windowStart_ = offset;
        if (take < size || !ReadAt(offset, &window_[0], take)) {
            window_.clear();
            return false;
        }
    }
    std::memcpy(out, window_.data() + (offset - windowStart_), size);
    return true;
}

TagLib::ByteVector EditStream::readBlock(size_t length) {
    if (position_ >= length_ || length == 0) return {};
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(length, length_ - position_));
    TagLib::ByteVector out(static_cast<unsigned int>(size));
    std::size_t done = 0;
    // Only the first piece can be entered part way; for each later one `within` comes out as 0,
    // because the pieces adjoin.
    for (std::size_t i = PieceAt(position_); done < size; ++i) {
        const Piece& p = pieces_[i];
        const std::uint64_t within = position_ + done - p.start;
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, p.size - within));
        if (p.edited) {
            std::memcpy(out.data() + done, edits_.data() + p.from + within, take);
        } else if (!ReadThroughWindow(p.from + within, out.data() + done, take)) {
            // The caller gets the bytes read so far, and the flag keeps WriteTo from producing a
            // file based on them.
            failed_ = true;
            out.resize(static_cast<unsigned int>(done));
            break;
        }
        done += take;
    }
    position_ += done;
    return out;
}

void EditStream::writeBlock(const TagLib::ByteVector& data) {
    FillTo(position_);
    // Overwrites what is there; a count reaching past the end is clamped, and the stream grows by
    // the rest.
    Replace(position_, data.size(), data.data(), data.size());
    position_ += data.size();
}

void EditStream::insert(const TagLib::ByteVector& data, TagLib::offset_t start, size_t replace) {
    if (start < 0) return;
    FillTo(static_cast<std::uint64_t>(start));
    Replace(static_cast<std::uint64_t>(start), replace, data.data(), data.size());
    position_ = static_cast<std::uint64_t>(start) + data.size();
}

// Needs no filling: a start past the end removes nothing, though the position still moves there.
void EditStream::removeBlock(TagLib::offset_t start, size_t length) {
    if (start < 0) return;
    Replace(static_cast<std::uint64_t>(start), length, nullptr, 0);
    position_ = static_cast<std::uint64_t>(start);
}

void EditStream::seek(TagLib::offset_t offset, Position p) {
    const auto from = static_cast<TagLib::offset_t>(p == Beginning ? 0 : p == Current ? position_ : length_);
    // Before the start a file's pointer does not go: the seek fails and the position stays.
    if (from + offset >= 0) position_ = static_cast<std::uint64_t>(from + offset);
}

void EditStream::truncate(TagLib::offset_t length) {
    if (length < 0) return;
    const auto size = static_cast<std::uint64_t>(length);
    if (size < length_) Replace(size, length_ - size, nullptr, 0);
    else FillTo(size);
}

// `out` must not be the original file, whose unedited ranges are still being read while this
// writes.
bool EditStream::WriteTo(HANDLE out, WriteFileFn write) {
    if (failed_) return false;
    std::string buffer;
    buffer.reserve(kChunk);
    const auto flush = [&] {
        DWORD written = 0;
        bool ok = buffer.empty() || write(out, buffer.data(), static_cast<DWORD>(buffer.size()), &written, nullptr);
        if (ok && !buffer.empty() && written != buffer.size()) {
            ::SetLastError(ERROR_DISK_FULL);  // a write that took less without a reason: no room was left
            ok = false;
        }
        buffer.clear();
        return ok;
    };
    for (const Piece& p : pieces_) {
        for (std::uint64_t done = 0; done < p.size;) {
            // Never 0, since a full buffer is flushed at once below; small pieces are thus joined
            // into writes of kChunk bytes.
            const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk - buffer.size(), p.size - done));
            if (p.edited) {
                buffer.append(edits_, static_cast<std::size_t>(p.from + done), take);
            } else {
                const std::size_t at = buffer.size();
                buffer.resize(at + take);
                if (!ReadAt(p.from + done, &buffer[at], take)) {
                    failed_ = true;
                    return false;
                }
            }
            done += take;
            if (buffer.size() == kChunk && !flush()) return false;
        }
    }
    return flush();
}

}  // namespace zup::tags
