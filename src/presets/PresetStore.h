// The process-wide table of presets: filled at attach from the preset file (or the built-in
// presets), copied from by every new encoder instance, edited in place by the settings dialog and
// written back at detach when `modified` is set. No lock: it is used on host threads only, and the
// host does not run the dialog while it creates instances.
#pragma once

#include "presets/EncoderPreset.h"
#include "presets/PresetFile.h"

#include <string>
#include <vector>

namespace zup {

class PresetStore {
public:
    // Fills the (empty) store from the preset file at `path`, falling back to the built-in presets;
    // remembers the path and clears `modified`. Says where the presets came from, and why when they
    // are the built-in ones. Whatever happens the store ends usable: a file that is there and cannot
    // be read (KeepsFile: held by another program, not readable by the user, memory runs out) gives
    // the built-in presets, and is then never replaced by Save.
    PresetFileRead Load(const std::wstring& path) noexcept;
    // What the last Load said: why Save keeps the file, when it does.
    const PresetFileRead& LoadResult() const noexcept { return loaded_; }
    // Rewrites the whole preset file at the remembered path and clears `modified`. The result says
    // whether the file was written; when it was not for a failed write, the last error says why.
    PresetFileWrite Save() noexcept;

    int Count() const noexcept { return static_cast<int>(presets_.size()); }
    // HResultError(E_INVALIDARG) when index >= Count(), compared unsigned.
    EncoderPreset& At(int index);
    const EncoderPreset& At(int index) const;
    // Appends a copy; returns its index. HResultError(E_OUTOFMEMORY) when the table cannot grow.
    int Append(const EncoderPreset& preset);
    // The same, taking the preset's strings over instead of copying them.
    int Append(EncoderPreset&& preset);
    // Shrinks, or grows with default presets; false (store unchanged) when it cannot grow.
    bool Resize(int count) noexcept;
    // HResultError(E_INVALIDARG) when index + n > Count(), compared unsigned.
    void RemoveAt(int index, int n);
    // `current` when it is a valid index, else 0.
    int ClampedCurrent() const noexcept;
    void AppendBuiltInPresets();

    const std::wstring& Path() const noexcept { return path_; }

    // Read and written directly by the dialog and the preset file; never kept in range here.
    int current = 0;
    bool modified = false;

private:
    std::vector<EncoderPreset> presets_;
    std::wstring path_;
    PresetFileRead loaded_;
    bool keepFile_ = false;  // the file is there and could not be read: Save leaves it alone
};

}  // namespace zup
