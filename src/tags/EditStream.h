// A file as TagLib edits it, with the file itself left as it is: reads come from the file, and every
// write, insertion and removal is kept in memory as a list of pieces (ranges of the file, bytes of
// the edits). WriteTo then writes the edited whole into another file. A tag grows or shrinks by
// moving nothing; the file's audio is read once, when it is written out.
//
// TagLib's own file stream edits in place and cannot report a failed write. Here nothing reaches a
// disk before WriteTo, which reports every failure, and a failed read of the file is remembered
// (Failed), so that an edit made on what a failed read returned is never taken for done.
#pragma once

#include "common/Handle.h"

#include <taglib/tiostream.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zup::tags {

// How WriteTo writes: WriteFile unless a test says otherwise.
using WriteFileFn = BOOL(WINAPI*)(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written, LPOVERLAPPED overlapped);

class EditStream final : public TagLib::IOStream {
public:
    // Reads `file` (open for reading, at any position) as it is now; `name` is what TagLib is told.
    EditStream(FileHandle file, std::wstring name);
    EditStream(const EditStream&) = delete;
    EditStream& operator=(const EditStream&) = delete;

    // Whether a read of the file failed (its size could not be had, or a read fell short).
    bool Failed() const noexcept { return failed_; }
    // Whether the content differs in any way from the file's.
    bool Edited() const noexcept { return edited_; }
    // Writes the content, from its first byte, into `out` at its current position. False when a
    // write fails or falls short (the last error says why; ERROR_DISK_FULL for a write that fell
    // short and gave none), or the file cannot be read.
    bool WriteTo(HANDLE out, WriteFileFn write = ::WriteFile);
    // Gives the file back, closed; the stream reads nothing more.
    void CloseFile() noexcept { file_.Close(); }

    // TagLib::IOStream
    TagLib::FileName name() const override { return TagLib::FileName(name_.c_str()); }
    TagLib::ByteVector readBlock(size_t length) override;
    void writeBlock(const TagLib::ByteVector& data) override;
    void insert(const TagLib::ByteVector& data, TagLib::offset_t start = 0, size_t replace = 0) override;
    void removeBlock(TagLib::offset_t start = 0, size_t length = 0) override;
    bool readOnly() const override { return false; }
    bool isOpen() const override { return true; }
    void seek(TagLib::offset_t offset, Position p = Beginning) override;
    TagLib::offset_t tell() const override { return static_cast<TagLib::offset_t>(position_); }
    TagLib::offset_t length() override { return static_cast<TagLib::offset_t>(length_); }
    void truncate(TagLib::offset_t length) override;

private:
    // A run of the content: `size` bytes from offset `from` of the file, or of edits_.
    struct Piece {
        std::uint64_t start;  // where it lies in the content
        std::uint64_t size;
        std::uint64_t from;
        bool edited;
    };

    // The content's range [start, start + count) replaced by `bytes`.
    void Replace(std::uint64_t start, std::uint64_t count, const char* bytes, std::size_t size);
    // The index of the piece that begins at `offset` (splitting the one it falls into), or the
    // number of pieces when `offset` is the content's length.
    std::size_t SplitAt(std::uint64_t offset);
    // The index of the piece that holds `offset` (< length_).
    std::size_t PieceAt(std::uint64_t offset) const;
    // `size` bytes of the file from `offset` into `out`, through a window of the file kept in memory.
    bool ReadThroughWindow(std::uint64_t offset, char* out, std::size_t size);
    // `size` bytes of the file from `offset` into `out`, read as they are.
    bool ReadAt(std::uint64_t offset, char* out, std::size_t size);
    // Zeros up to `offset`, for a write or an insertion beyond the end, as a file would have them.
    void FillTo(std::uint64_t offset);

    FileHandle file_;
    std::wstring name_;
    std::vector<Piece> pieces_;
    std::string edits_;  // the bytes of every edit, in the order they came
    std::uint64_t fileSize_ = 0;
    std::uint64_t length_ = 0;
    std::uint64_t position_ = 0;
    std::string window_;  // the file from windowStart_
    std::uint64_t windowStart_ = 0;
    bool failed_ = false;
    bool edited_ = false;
};

}  // namespace zup::tags
