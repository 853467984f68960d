"""What the checks from the Linux side share: the counter of passed and failed checks, the tag kinds
of a tagtype value, and what an ID3v1 field holds for a given value."""

ID3V1, APE, ID3V2 = 1, 4, 8
ANSI = "cp1252"  # Wine's ANSI code page under LC_ALL=en_US.UTF-8, which the tagged runs use


class Checker:
    def __init__(self):
        self.passed = self.failed = 0

    def check(self, what, expected, actual):
        if expected == actual:
            self.passed += 1
        else:
            self.failed += 1
            print(f"FAILED {what}: expected {expected!r}, got {actual!r}")
        return expected == actual


def ansi_form(value, size):
    """What an ID3v1 field holds, as mutagen reads it: the value in the ANSI code page, one '?' per
    UTF-16 unit that the code page lacks, cut to the field, read back as Latin-1 (the format's own
    character set, which mutagen assumes: a byte 0x80 to 0x9F reads as a control, not as cp1252's
    letter)."""
    out = b""
    for ch in value:
        try:
            b = ch.encode(ANSI)
        except UnicodeEncodeError:
            b = b"?" * (2 if ord(ch) > 0xFFFF else 1)
        out += b
    return out[:size].decode("latin-1")
