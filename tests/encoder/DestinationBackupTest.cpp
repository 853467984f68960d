// The old file at a run's destination: kept aside while the run writes, put back when it fails,
// removed when the track is encoded; and the cases in which a run must not start.
#include "TestPaths.h"
#include "common/Handle.h"
#include "encoder/DestinationBackup.h"

#include <gtest/gtest.h>

#include <optional>

using namespace zup;
using namespace zup::test;

namespace {

using Content = std::optional<std::string>;  // a file's bytes, or no file

Content Read(const std::wstring& path) {
    if (!FileExists(path)) return std::nullopt;
    return ReadFileBytes(path);
}

std::string Show(const Content& c) { return c ? "\"" + *c + "\"" : std::string("no file"); }

struct Scenario {
    const char* what;
    Content old;          // at the destination before the run
    Content staleBackup;  // at destination_zup_old before the run (a run whose host was killed)
    Content written;      // what the run writes at the destination
    bool encoded;         // Commit, else Restore
    Content destination;  // expected at the end
    Content keptBackup;   // expected at destination_zup_old at the end
};

class Backups : public testing::TestWithParam<Scenario> {};

TEST_P(Backups, LeaveTheDestinationAsTheRunsEndSays) {
    const Scenario& s = GetParam();
    TempDir dir(L"backup");
    const std::wstring destination = dir / L"01 Intro.mp3";
    const std::wstring stale = destination + L"_zup_old";
    if (s.old) {
        ASSERT_TRUE(WriteFileBytes(destination, *s.old));
    }
    if (s.staleBackup) {
        ASSERT_TRUE(WriteFileBytes(stale, *s.staleBackup));
    }

    DestinationBackup backup;
    ASSERT_EQ(backup.Claim(destination), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(backup.Claimed());
    EXPECT_FALSE(FileExists(destination)) << "the destination is free for the run";
    if (s.old) {
        EXPECT_EQ(backup.Backup(), s.staleBackup ? destination + L"_zup_old_2" : stale);
        EXPECT_EQ(Read(backup.Backup()), s.old) << "the old file, renamed";
    } else {
        EXPECT_TRUE(backup.Backup().empty());
    }
    if (s.written) {
        ASSERT_TRUE(WriteFileBytes(destination, *s.written));
    }

    if (s.encoded) {
        backup.Commit();
    } else {
        EXPECT_EQ(backup.Restore(), DestinationBackup::Restored::Back);
    }
    EXPECT_FALSE(backup.Claimed());
    EXPECT_EQ(Read(destination), s.destination) << "destination: " << Show(Read(destination));
    EXPECT_EQ(Read(stale), s.keptBackup) << "_zup_old: " << Show(Read(stale));
    EXPECT_FALSE(FileExists(destination + L"_zup_old_2")) << "a backup of the run left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Backups,
    testing::Values(
        Scenario{"a new file, encoded", std::nullopt, std::nullopt, "new", true, "new", std::nullopt},
        Scenario{"a new file, failed after writing part of it", std::nullopt, std::nullopt, "part", false,
                 std::nullopt, std::nullopt},
        Scenario{"a new file, failed before writing", std::nullopt, std::nullopt, std::nullopt, false, std::nullopt,
                 std::nullopt},
        Scenario{"an old file, encoded: the old one goes", "old", std::nullopt, "new", true, "new", std::nullopt},
        Scenario{"an old file, failed after writing part: the old one is back", "old", std::nullopt, "part", false,
                 "old", std::nullopt},
        Scenario{"an old file, failed before writing: the old one is back", "old", std::nullopt, std::nullopt, false,
                 "old", std::nullopt},
        Scenario{"an empty old file is kept too", "", std::nullopt, "part", false, "", std::nullopt},
        Scenario{"a killed run's backup stays when the track is encoded", "old", "stale", "new", true, "new", "stale"},
        Scenario{"a killed run's backup stays when the track fails", "old", "stale", "part", false, "old", "stale"},
        Scenario{"a killed run's backup beside no old file stays", std::nullopt, "stale", "new", true, "new",
                 "stale"}),
    [](const testing::TestParamInfo<Scenario>& info) { return "Case" + std::to_string(info.index); });

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.what; }

// A destination the run must not take: nothing is renamed, nothing is claimed.
TEST(BackupClaim, RefusesWhatTheRunMustNotReplace) {
    struct Case {
        const char* what;
        void (*prepare)(const std::wstring& destination);
        const wchar_t* name;  // of the destination in the test's folder
        DWORD error;
    };
    const Case cases[] = {
        {"a folder at the destination", [](const std::wstring& d) { ::CreateDirectoryW(d.c_str(), nullptr); },
         L"a folder.mp3", kErrorDestinationIsFolder},
        {"a missing folder", [](const std::wstring&) {}, L"missing folder\\x.mp3", ERROR_PATH_NOT_FOUND},
        {"a read-only file",
         [](const std::wstring& d) {
             WriteFileBytes(d, "keep");
             ::SetFileAttributesW(d.c_str(), FILE_ATTRIBUTE_READONLY);
         },
         L"read only.mp3", ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir(L"refused");
        const std::wstring destination = dir / c.name;
        c.prepare(destination);
        const DWORD before = ::GetFileAttributesW(destination.c_str());
        const Content content = Read(destination);
        DestinationBackup backup;
        EXPECT_EQ(backup.Claim(destination), c.error);
        EXPECT_FALSE(backup.Claimed());
        EXPECT_EQ(::GetFileAttributesW(destination.c_str()), before) << "the destination was touched";
        EXPECT_EQ(Read(destination), content);
        EXPECT_FALSE(FileExists(destination + L"_zup_old"));
        EXPECT_EQ(backup.Restore(), DestinationBackup::Restored::Nothing) << "nothing to put back";
        ::SetFileAttributesW(destination.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

TEST(BackupClaim, RefusesAnOldFileThatAnotherProgramHolds) {
    TempDir dir(L"held");
    const std::wstring destination = dir / L"x.mp3";
    ASSERT_TRUE(WriteFileBytes(destination, "old"));
    {
        // Another program reads the file and lets no one rename or delete it meanwhile.
        const FileHandle held(::CreateFileW(destination.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                            0, nullptr));
        ASSERT_TRUE(held);
        DestinationBackup backup;
        EXPECT_NE(backup.Claim(destination), static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_FALSE(backup.Claimed());
    }
    EXPECT_EQ(Read(destination), Content("old"));
    EXPECT_FALSE(FileExists(destination + L"_zup_old"));
}

// What the failed run left cannot be removed (another program holds it): nothing is overwritten,
// and the old file stays where the backup says, for the report to name.
TEST(BackupRestore, KeepsTheOldFileAsideWhenTheRunsFileCannotGo) {
    TempDir dir(L"stuck");
    const std::wstring destination = dir / L"x.mp3";
    ASSERT_TRUE(WriteFileBytes(destination, "old"));
    DestinationBackup backup;
    ASSERT_EQ(backup.Claim(destination), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_TRUE(WriteFileBytes(destination, "part"));
    {
        const FileHandle held(::CreateFileW(destination.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                            0, nullptr));
        ASSERT_TRUE(held);
        EXPECT_EQ(backup.Restore(), DestinationBackup::Restored::Failed);
        EXPECT_EQ(backup.RestoreError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
    EXPECT_EQ(backup.Backup(), destination + L"_zup_old");
    EXPECT_EQ(Read(destination + L"_zup_old"), Content("old"));
    EXPECT_EQ(Read(destination), Content("part"));
    backup.Commit();
    EXPECT_EQ(Read(destination + L"_zup_old"), Content("old")) << "no longer claimed: nothing may remove it";
}

}  // namespace
