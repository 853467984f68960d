// The preset file: UTF-8 XML beside the module, root `zup_cmdline_encoder` with one `preset`
// element per preset. Texts are UTF-16 in the store and UTF-8 in the file.
#pragma once

#include "xml/XmlDocument.h"

#include <string>
#include <string_view>

namespace zup {

class PresetStore;

// The preset file of a module: the module's path with everything from its last "." replaced by
// ".xml" (a path without a dot gets ".xml" appended, so that it never names the module itself).
std::wstring PresetFilePathFor(const std::wstring& modulePath);

// What became of a preset file: what PresetStore::Load returns, and all that `zuphost presets` needs
// to tell a user why the add-in uses the file or its built-in presets.
enum class PresetFileStatus {
    Read,          // the store holds the file's presets
    NotLoaded,     // no file, or one that cannot be opened, parsed or read whole: `error` (and
                   // `systemError`, or the place of a parse error) say why; an empty file is
                   // CannotOpenFile with ERROR_FILE_INVALID
    WrongRoot,     // the first element is not named exactly "zup_cmdline_encoder"
    WrongVersion,  // the root's version does not read as 1
    NoPreset,      // accepted, but without any preset element
};
struct PresetFileRead {
    PresetFileRead() noexcept = default;
    PresetFileRead(PresetFileStatus s, xml::XmlError e = xml::XmlError::NoError, DWORD system = 0,
                   xml::XmlTextPlace at = {}) noexcept
        : status(s), error(e), systemError(system), place(at) {}

    PresetFileStatus status = PresetFileStatus::Read;
    xml::XmlError error = xml::XmlError::NoError;  // for NotLoaded; OutOfMemory when the file could
                                                   // not be read whole
    DWORD systemError = 0;                         // for NotLoaded with CannotOpenFile
    xml::XmlTextPlace place;                       // for NotLoaded with a parse error
};

// Whether a load that ended as `read` says leaves the file in place for good: the file is there and
// could not be read (another program holds it without sharing, the user may not read it, a read
// failed, memory ran out), so it holds presets that the store does not, and no save may replace it
// with what the store holds instead. A missing or empty file holds none, and one that was read and
// is not XML or not a preset file is the user's to mend: a save replaces those.
bool KeepsFile(const PresetFileRead& read) noexcept;
// Why a file that KeepsFile keeps could not be read, for a report: the system's reason, or want of
// memory.
std::wstring UnreadReason(const PresetFileRead& read);

enum class PresetFileWrite {
    Written,   // the file now holds the store
    NotBuilt,  // the document could not be built: nothing was written
    Failed,    // the file could not be written (the last error says why); the old one is unchanged
    Kept,      // the load kept the file (KeepsFile), so it is not replaced by what the store holds
               // instead
};

// Appends the presets of the file at `path` and sets `current` when the file is accepted (the root's
// name is exactly "zup_cmdline_encoder" and its version reads as 1); says why not otherwise. An
// accepted file without presets reads as Read here: only the store knows it then falls back. Throws
// std::bad_alloc (or HResultError) when memory runs out, with the store partly filled.
PresetFileRead ReadPresetFile(PresetStore& store, const wchar_t* path);

// Writes the whole store to `path`, one attribute per line. The old file is replaced only by a
// complete new one, and never when it is read-only; when that fails, the last error says why.
PresetFileWrite WritePresetFile(const PresetStore& store, const wchar_t* path,
                                xml::FileWriteStep write = xml::WriteWholeFile);

// A number as the preset file holds it: leading white space, an optional sign and the digits up to
// the first other byte; no digits read as 0, and values beyond the 32-bit range as its nearest limit.
int ReadDecimal(std::string_view text) noexcept;

}  // namespace zup
