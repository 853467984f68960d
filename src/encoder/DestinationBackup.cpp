#include "encoder/DestinationBackup.h"

namespace zup {

namespace {

// More stale backups of one destination than this are not a run's leftovers but a sign that
// something else is wrong; the run then does not start.
constexpr int kMaxBackupNames = 100;

bool IsTaken(DWORD error) noexcept { return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS; }

}  // namespace

DWORD DestinationBackup::Claim(const std::wstring& destination) noexcept {
    claimed_ = false;
    backup_.clear();
    try {
        const DWORD attributes = ::GetFileAttributesW(destination.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_FILE_NOT_FOUND) return error;
        } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            return kErrorDestinationIsFolder;
        } else if (attributes & FILE_ATTRIBUTE_READONLY) {
            // The user protected it: the run must not replace it.
            return ERROR_ACCESS_DENIED;
        } else {
            for (int n = 1;; ++n) {
                if (n > kMaxBackupNames) return ERROR_FILE_EXISTS;
                std::wstring backup = destination + kBackupSuffix;
                if (n > 1) backup += L"_" + std::to_wstring(n);
                if (::MoveFileExW(destination.c_str(), backup.c_str(), 0)) {
                    backup_ = std::move(backup);
                    break;
                }
                const DWORD error = ::GetLastError();
                if (error == ERROR_FILE_NOT_FOUND) break;  // gone meanwhile: nothing to keep
                if (!IsTaken(error)) return error;
            }
        }
        destination_ = destination;
    } catch (...) {
        backup_.clear();
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    claimed_ = true;
    return ERROR_SUCCESS;
}

DestinationBackup::Restored DestinationBackup::Restore() noexcept {
    if (!claimed_) return Restored::Nothing;
    claimed_ = false;
    restoreError_ = ERROR_SUCCESS;
    // While the claim was held, whatever came to be at the destination came from the run.
    const DWORD attributes = ::GetFileAttributesW(destination_.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            restoreError_ = kErrorDestinationIsFolder;
        } else if (!::DeleteFileW(destination_.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND) {
            restoreError_ = ::GetLastError();
        }
    }
    const bool putBack = restoreError_ == ERROR_SUCCESS && !backup_.empty();
    if (putBack && !::MoveFileExW(backup_.c_str(), destination_.c_str(), 0)) restoreError_ = ::GetLastError();
    if (restoreError_ != ERROR_SUCCESS) return Restored::Failed;
    backup_.clear();
    return Restored::Back;
}

void DestinationBackup::Commit() noexcept {
    // A backup that cannot be removed now only takes room; the track is encoded all the same.
    if (claimed_ && !backup_.empty()) ::DeleteFileW(backup_.c_str());
    claimed_ = false;
    backup_.clear();
}

}  // namespace zup
