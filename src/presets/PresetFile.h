// The preset file: UTF-8 XML beside the module, root `zup_cmdline_encoder` with one `preset`
// element per preset. Texts are ANSI in the store and UTF-8 in the file.
#pragma once

#include "presets/PresetStore.h"
#include "xml/XmlDocument.h"

#include <string>

// Appends the presets of the file at `path` and sets `current` when the file is accepted (the root's
// name is exactly "zup_cmdline_encoder" and its version reads as 1). False when it is not.
bool ReadPresetFile(PresetStore& store, const wchar_t* path);

// Writes the whole store to `path`, one attribute per line. The old file is replaced only by a
// complete new one; when that fails, the last error says why.
PresetFileWrite WritePresetFile(const PresetStore& store, const wchar_t* path,
                                xml::FileWriteStep write = xml::WriteWholeFile);

// A number as the preset file holds it: leading white space, an optional sign and the digits up to
// the first other byte; no digits read as 0, and values beyond the 32-bit range as its nearest limit.
int ReadDecimal(const std::string& text) noexcept;
