// The user's old file at a run's destination, kept while the run writes a new one: renamed to a
// free name beside it when the run starts, put back when the run fails, removed once the track is
// encoded. Only files the run made are ever deleted, and no file is ever overwritten.
#pragma once

#include <windows.h>

#include <string>

namespace zup {

// "01.mp3" is kept as "01.mp3_zup_old", or, when a run whose host was killed left that name behind,
// as "01.mp3_zup_old_2" and so on: a name already taken belongs to the user.
inline constexpr wchar_t kBackupSuffix[] = L"_zup_old";

// Claim's answer for a folder at the destination: the system's ERROR_DIRECTORY_NOT_SUPPORTED, which
// the headers of this toolchain lack.
inline constexpr DWORD kErrorDestinationIsFolder = 336;

class DestinationBackup {
public:
    enum class Restored {
        Nothing,  // no claim was held
        Back,     // the destination is as it was: what the run left is gone, the old file is back
        Failed,   // what the run left could not be removed, or the old file not moved back (it is
                  // still at Backup()); RestoreError() says why
    };

    DestinationBackup() = default;
    DestinationBackup(const DestinationBackup&) = delete;
    DestinationBackup& operator=(const DestinationBackup&) = delete;

    // Makes the destination free for a run: an existing file is renamed aside (in the same folder,
    // so it is never copied). ERROR_SUCCESS, or why the run must not start: the folder is missing,
    // the destination is a folder (kErrorDestinationIsFolder) or read-only (ERROR_ACCESS_DENIED),
    // or the rename failed (another program holds the file, say).
    DWORD Claim(const std::wstring& destination) noexcept;
    // The run failed: removes what it left at the destination, then renames the old file back.
    Restored Restore() noexcept;
    // The track is encoded: the old file goes.
    void Commit() noexcept;

    bool Claimed() const noexcept { return claimed_; }
    // Where the old file is while the claim is held; empty when there was none.
    const std::wstring& Backup() const noexcept { return backup_; }
    DWORD RestoreError() const noexcept { return restoreError_; }

private:
    std::wstring destination_;
    std::wstring backup_;
    bool claimed_ = false;
    DWORD restoreError_ = ERROR_SUCCESS;
};

}  // namespace zup
