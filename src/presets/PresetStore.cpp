#include "presets/PresetStore.h"

#include "common/HResultError.h"
#include "presets/BuiltInPresets.h"

#include <new>
#include <stdexcept>
#include <utility>

namespace zup {

// Load and Save, the store's two ends in the preset file (PresetFile.cpp reads and writes it).

PresetFileRead PresetStore::Load(const std::wstring& path) noexcept {
    PresetFileRead read;
    try {
        path_ = path;
        read = ReadPresetFile(*this, path_.c_str());
    } catch (...) {  // memory ran out (or a text could not be converted) part way through
        read = {PresetFileStatus::NotLoaded, xml::XmlError::OutOfMemory};
    }
    // A file that is there and could not be read holds the user's presets all the same: they stay
    // in it, untouched, while the built-in presets stand in for them, and no save replaces it.
    keepFile_ = KeepsFile(read);
    if (keepFile_) {
        Resize(0);
        current = 0;
    }
    if (Count() == 0) {
        try {
            AppendBuiltInPresets();
        } catch (...) {  // not even those: an empty store still serves (instances take the default preset)
        }
        if (read.status == PresetFileStatus::Read) read.status = PresetFileStatus::NoPreset;
    }
    modified = false;
    loaded_ = read;
    return read;
}

PresetFileWrite PresetStore::Save() noexcept {
    if (keepFile_) return PresetFileWrite::Kept;
    // A store whose document could not be built stays modified; a failed write does not (there is no
    // later save to retry it), and it leaves the previous file in place.
    const PresetFileWrite result = WritePresetFile(*this, path_.c_str());
    if (result != PresetFileWrite::NotBuilt) modified = false;
    return result;
}

EncoderPreset& PresetStore::At(int index) {
    if (static_cast<unsigned>(index) >= presets_.size()) ThrowHResult(E_INVALIDARG);
    return presets_[static_cast<unsigned>(index)];
}

const EncoderPreset& PresetStore::At(int index) const {
    return const_cast<PresetStore*>(this)->At(index);
}

int PresetStore::Append(const EncoderPreset& preset) {
    try {
        presets_.push_back(preset);  // strong guarantee: unchanged on failure
    } catch (const std::bad_alloc&) {
        ThrowHResult(E_OUTOFMEMORY);
    } catch (const std::length_error&) {
        ThrowHResult(E_OUTOFMEMORY);
    }
    return Count() - 1;
}

int PresetStore::Append(EncoderPreset&& preset) {
    try {
        presets_.push_back(std::move(preset));  // unchanged on failure: the strings move without throwing
    } catch (const std::bad_alloc&) {
        ThrowHResult(E_OUTOFMEMORY);
    } catch (const std::length_error&) {
        ThrowHResult(E_OUTOFMEMORY);
    }
    return Count() - 1;
}

bool PresetStore::Resize(int count) noexcept {
    if (count < 0) return false;
    try {
        if (count == 0) {
            std::vector<EncoderPreset>().swap(presets_);  // releases the storage too
        } else {
            presets_.resize(static_cast<unsigned>(count));
        }
    } catch (...) {
        return false;
    }
    return true;
}

void PresetStore::RemoveAt(int index, int n) {
    const unsigned long long end = static_cast<unsigned long long>(static_cast<unsigned>(index)) +
                                   static_cast<unsigned>(n);
    if (end > presets_.size()) ThrowHResult(E_INVALIDARG);
    presets_.erase(presets_.begin() + index, presets_.begin() + index + n);
}

int PresetStore::ClampedCurrent() const noexcept {
    return current >= 0 && current < Count() ? current : 0;
}

void PresetStore::AppendBuiltInPresets() {
    for (const BuiltInPreset& row : BuiltInPresets)
        Append(EncoderPreset{row.name, row.encoder, row.ext, row.param, row.bps, row.tagtype});
}

}  // namespace zup
