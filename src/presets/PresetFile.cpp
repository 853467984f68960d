#include "presets/PresetStore.h"

// Reading and writing the preset file.

void PresetStore::Load(const std::string& path) {
    path_ = path;
    // The file itself is not read yet: the built-in presets stand in for it.
    if (Count() == 0) AppendBuiltInPresets();
    modified = false;
}

void PresetStore::Save() {
    // Writing the file is not implemented yet; nothing is written.
    modified = false;
}
