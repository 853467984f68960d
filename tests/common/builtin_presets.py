"""The add-in's built-in presets as their one home states them (src/presets/BuiltInPresets.tsv, of
which the build makes the add-in's table): one preset a line, six fields apart by tabs."""

import collections
import os

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "presets", "BuiltInPresets.tsv")

BuiltInPreset = collections.namedtuple("BuiltInPreset", "index name encoder ext param bps tagtype")


def builtin_presets():
    """Every built-in preset, in the add-in's order (`index` is the preset file's `current` that
    chooses it)."""
    presets = []
    with open(TABLE, encoding="utf-8", newline="") as f:
        for line in f.read().split("\n"):
            line = line.rstrip("\r")
            if not line or line.startswith("#"):
                continue
            name, encoder, ext, param, bps, tagtype = line.split("\t")
            presets.append(BuiltInPreset(len(presets), name, encoder, ext, param, int(bps), int(tagtype)))
    return presets


def builtin_preset(name):
    """The built-in preset called `name`."""
    for preset in builtin_presets():
        if preset.name == name:
            return preset
    raise KeyError(f"no built-in preset is called {name!r} in {TABLE}")
