// The MD5 of a run of bytes, from the system's provider (BCrypt): the add-in has no hash code of
// its own. FLAC files carry the MD5 of their samples; this is what the add-in compares them with.
#pragma once

#include <windows.h>
#include <bcrypt.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace zup {

class Md5 {
public:
    using Digest = std::array<std::uint8_t, 16>;

    // Ready() says whether the system gave a hash; without one, Add does nothing and Finish fails.
    Md5() noexcept;
    ~Md5();
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;

    bool Ready() const noexcept { return hash_ != nullptr; }
    // A failed step leaves the hash not ready: no digest of part of the bytes passes for the whole.
    void Add(const void* bytes, std::size_t count) noexcept;
    // The digest of every byte added; once, after which the hash is not ready.
    bool Finish(Digest& digest) noexcept;

private:
    void Drop() noexcept;

    BCRYPT_ALG_HANDLE algorithm_ = nullptr;
    BCRYPT_HASH_HANDLE hash_ = nullptr;
};

}  // namespace zup
