/*
 * Tests that saving an identity writes the stored-identity text to a temporary beside the target
 * and renames it into place with owner-only rights, and what each failing step leaves on disk.
 * ScriptedFileSystem fails the call it is built with, so a test can stop the save at the write or
 * at the rename.
 */
#include "agents/desktop/src/lib/save_identity.h"

#include <gtest/gtest.h>

#include "agents/desktop/src/lib/stored_identity.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scripted_file_system.h"
#include "tests/support/temp_dir.h"

namespace lintova {
namespace {

namespace fs = std::filesystem;
using test::ScriptedFileSystem;

class SaveIdentity : public testing::Test {
  protected:
    ManagedIdentity identity{"device", "ABCD-EFGH", generate_signing_key()};
    test::TempDir dir;
    // The temporary keeps the target's stem and swaps its extension for .tmp.
    fs::path file = dir.path() / "remote-identity.json";
    fs::path temporary = dir.path() / "remote-identity.tmp";
    // The exact bytes a successful save must leave: the JSON record with the seed written as key
    // text.
    std::string expected_bytes = write_stored_identity(
        {identity.device_id, identity.remote_id, encode_key_base64(identity.signing_key.seed())});
};

TEST_F(SaveIdentity, WritesAnOwnerOnlyFileAndLeavesNoTemporary) {
    ASSERT_TRUE(save_identity(file, identity));
    EXPECT_EQ(test::read_bytes(file), expected_bytes);
    EXPECT_EQ(test::permissions_of(file), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(fs::exists(temporary));
}

TEST_F(SaveIdentity, ReplacesAStaleTemporaryAndItsRights) {
    // The stale temporary is longer than the new text and open to everyone, so reusing it in place
    // would leave trailing bytes or wide rights.
    test::write_bytes(temporary, "left over from an earlier failed write, much longer than ours");
    fs::permissions(temporary, fs::perms::all);
    ASSERT_TRUE(save_identity(file, identity));
    EXPECT_EQ(test::read_bytes(file), expected_bytes);
    EXPECT_EQ(test::permissions_of(file), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(fs::exists(temporary));
}

TEST_F(SaveIdentity, DoesNotWriteThroughAStaleTemporaryLink) {
    fs::path elsewhere = dir.path() / "elsewhere";
    test::write_bytes(elsewhere, "untouched");
    // The temporary path is a link to another file; the save has to succeed without changing the
    // link's target.
    fs::create_symlink(elsewhere, temporary);
    ASSERT_TRUE(save_identity(file, identity));
    EXPECT_EQ(test::read_bytes(elsewhere), "untouched");
    EXPECT_EQ(test::read_bytes(file), expected_bytes);
}

TEST_F(SaveIdentity, PathWithoutExtensionGetsTmpExtension) {
    ScriptedFileSystem files(ScriptedFileSystem::Call::rename);
    // With the rename failing the save stops after writing, so the temporary it leaves shows the
    // name it chose: identity becomes identity.tmp.
    ASSERT_FALSE(save_identity(dir.path() / "identity", identity, files));
    EXPECT_EQ(test::read_bytes(dir.path() / "identity.tmp"), expected_bytes);
}

TEST_F(SaveIdentity, FailedWriteLeavesTheIdentityFileUntouched) {
    test::write_bytes(file, "old");
    // A failure scripted without an error code reads back as permission_denied.
    ScriptedFileSystem files(ScriptedFileSystem::Call::write_private_file);
    auto saved = save_identity(file, identity, files);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, IdentityError::Kind::Io);
    EXPECT_EQ(saved.error().system_error, std::errc::permission_denied);
    EXPECT_EQ(test::read_bytes(file), "old");
}

TEST_F(SaveIdentity, FailedRenameKeepsTheTemporaryAndTheOldFile) {
    test::write_bytes(file, "old");
    ScriptedFileSystem files(ScriptedFileSystem::Call::rename,
                             std::errc::resource_unavailable_try_again);
    auto saved = save_identity(file, identity, files);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, IdentityError::Kind::Io);
    EXPECT_EQ(test::read_bytes(file), "old");
    EXPECT_EQ(test::read_bytes(temporary), expected_bytes);
}

TEST_F(SaveIdentity, MissingFolderIsAnIoError) {
    auto saved = save_identity(dir.path() / "absent" / "remote-identity.json", identity);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, IdentityError::Kind::Io);
    EXPECT_EQ(saved.error().system_error, std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace lintova
