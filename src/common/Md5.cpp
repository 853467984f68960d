/*
 * Computes an MD5 digest through Windows CNG; a failure at any step leaves the hash handle null,
 * after which Add does nothing and Finish returns false.
 */
#include "common/Md5.h"

#include <limits>

namespace zup {

namespace {
bool Succeeded(NTSTATUS status) noexcept { return status >= 0; }
}  // namespace

Md5::Md5() noexcept {
    if (!Succeeded(::BCryptOpenAlgorithmProvider(&algorithm_, BCRYPT_MD5_ALGORITHM, nullptr, 0))) {
        algorithm_ = nullptr;
        return;
    }
    // The provider keeps the hash's state itself (no object buffer of ours).
    if (!Succeeded(::BCryptCreateHash(algorithm_, &hash_, nullptr, 0, nullptr, 0, 0))) hash_ = nullptr;
}

Md5::~Md5() { Drop(); }

void Md5::Drop() noexcept {
    // The hash goes before the provider it was created from, and the nulls let the destructor run
    // this again after Finish.
    if (hash_) ::BCryptDestroyHash(hash_);
    hash_ = nullptr;
    if (algorithm_) ::BCryptCloseAlgorithmProvider(algorithm_, 0);
    algorithm_ = nullptr;
}

void Md5::Add(const void* bytes, std::size_t count) noexcept {
    auto* at = static_cast<PUCHAR>(const_cast<void*>(bytes));
    while (hash_ && count > 0) {
        // BCryptHashData takes a 32-bit count, so 5 GiB goes in as 4294967295 bytes, then
        // 1073741825.
        const ULONG step = count > std::numeric_limits<ULONG>::max() ? std::numeric_limits<ULONG>::max()
                                                                     : static_cast<ULONG>(count);
        if (!Succeeded(::BCryptHashData(hash_, at, step, 0))) Drop();
        at += step;
        count -= step;
    }
}

bool Md5::Finish(Digest& digest) noexcept {
    const bool done =
        hash_ && Succeeded(::BCryptFinishHash(hash_, digest.data(), static_cast<ULONG>(digest.size()), 0));
    // Even a success ends the object's use: a second Finish returns false.
    Drop();
    return done;
}

}  // namespace zup
