#include "presets/PresetStore.h"

#include "common/CAtlException.h"
#include "presets/BuiltInPresets.h"

#include <new>
#include <stdexcept>
#include <utility>

EncoderPreset& PresetStore::At(int index) {
    if (static_cast<unsigned>(index) >= presets_.size()) AtlThrow(E_INVALIDARG);
    return presets_[static_cast<unsigned>(index)];
}

const EncoderPreset& PresetStore::At(int index) const {
    return const_cast<PresetStore*>(this)->At(index);
}

int PresetStore::Append(const EncoderPreset& preset) {
    try {
        presets_.push_back(preset);  // strong guarantee: unchanged on failure
    } catch (const std::bad_alloc&) {
        AtlThrow(E_OUTOFMEMORY);
    } catch (const std::length_error&) {
        AtlThrow(E_OUTOFMEMORY);
    }
    return Count() - 1;
}

int PresetStore::Append(EncoderPreset&& preset) {
    try {
        presets_.push_back(std::move(preset));  // unchanged on failure: the strings move without throwing
    } catch (const std::bad_alloc&) {
        AtlThrow(E_OUTOFMEMORY);
    } catch (const std::length_error&) {
        AtlThrow(E_OUTOFMEMORY);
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
    if (end > presets_.size()) AtlThrow(E_INVALIDARG);
    presets_.erase(presets_.begin() + index, presets_.begin() + index + n);
}

int PresetStore::ClampedCurrent() const noexcept {
    return current >= 0 && current < Count() ? current : 0;
}

void PresetStore::AppendBuiltInPresets() {
    for (const BuiltInPreset& row : BuiltInPresets)
        Append(EncoderPreset{row.name, row.encoder, row.ext, row.param, row.bps, row.tagtype});
}
