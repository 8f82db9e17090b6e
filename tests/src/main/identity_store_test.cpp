/*
 * Tests load_or_create_identity, which keeps a device identity file under an application-data
 * folder. When the file is missing it creates owner-only folders, writes the identity to
 * remote-identity.tmp and renames it into place. An existing file is read as a JSON object or a
 * three-element array; a missing or empty remote_id is drawn and written back the same way, and a
 * complete file is never rewritten. ScriptedFileSystem stands in for the file operations, so one
 * chosen call fails and file writes are counted. Malformed content reports Json or InvalidKey, and
 * failed file operations report Io.
 */
#include "src/main/identity_store.h"

#include <gtest/gtest.h>

#include "agents/desktop/src/lib/stored_identity.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scripted_file_system.h"
#include "tests/support/temp_dir.h"

namespace lintova {
namespace {

namespace fs = std::filesystem;
using test::ScriptedFileSystem;

// The 43-character signing_key value used by every fixture file; rewritten files are compared
// against it.
constexpr std::string_view key_text = "nWGxne_9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A";
// Expected modes: 0700 for every created folder and 0600 for the identity file.
constexpr fs::perms owner_only_folder = fs::perms::owner_all;
constexpr fs::perms owner_only_file = fs::perms::owner_read | fs::perms::owner_write;

class IdentityFile : public testing::Test {
  protected:
    test::TempDir app_data;
    // The identity file sits two folders deep inside the temporary application-data root, so both
    // folders have to be created.
    fs::path folder = app_data.path() / "Kestrin" / "Lintova";
    fs::path file = folder / "remote-identity.json";
    // Default-constructed, it fails no call and counts how many files are written.
    ScriptedFileSystem files;

    void given_file(std::string_view bytes) {
        fs::create_directories(folder);
        test::write_bytes(file, bytes);
    }

    // Uses the fixture's file system, so a test can swap in a failing one first.
    std::expected<ManagedIdentity, IdentityError> load() {
        return load_or_create_identity(file, files);
    }

    // Fails twice the same way and leaves the file as it was.
    void expect_broken(IdentityError::Kind kind) {
        // Snapshot so the test can show a failed load leaves the bytes untouched.
        std::string before = test::read_bytes(file);
        for (int call = 0; call < 2; ++call) {
            auto identity = load();
            ASSERT_FALSE(identity);
            EXPECT_EQ(identity.error().kind, kind);
        }
        EXPECT_EQ(test::read_bytes(file), before);
        // No write was even attempted, not just none that succeeded.
        EXPECT_EQ(files.files_written(), 0);
    }
};

// The 136 bytes are the canonical form of the returned fields. The intermediate folder must also
// be owner-only, and the temporary file must be gone after the rename.
TEST_F(IdentityFile, FirstCallCreatesOwnerOnlyFoldersAndA136ByteFile) {
    auto identity = load();
    ASSERT_TRUE(identity);
    std::string bytes = test::read_bytes(file);
    EXPECT_EQ(bytes.size(), 136u);
    EXPECT_EQ(bytes, write_stored_identity({identity->device_id, identity->remote_id,
                                            encode_key_base64(identity->signing_key.seed())}));
    EXPECT_EQ(test::permissions_of(app_data.path() / "Kestrin"), owner_only_folder);
    EXPECT_EQ(test::permissions_of(folder), owner_only_folder);
    EXPECT_EQ(test::permissions_of(file), owner_only_file);
    EXPECT_FALSE(fs::exists(folder / "remote-identity.tmp"));
}

TEST_F(IdentityFile, SecondCallReturnsTheSameIdentityWithoutWriting) {
    // The first call uses the overload without a file system argument; the second, through the
    // counting fixture, must read without writing.
    auto first = load_or_create_identity(file);
    ASSERT_TRUE(first);
    auto second = load();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->device_id, first->device_id);
    EXPECT_EQ(second->remote_id, first->remote_id);
    EXPECT_EQ(public_key_base64(second->signing_key), public_key_base64(first->signing_key));
    EXPECT_EQ(files.files_written(), 0);
}

// Both a missing remote_id and an empty one trigger a 9-character draw. The file is rewritten in
// canonical form, which drops the extra key and reorders fields. The second load reads that value
// back, so the counter stays at one write across both calls.
TEST_F(IdentityFile, MissingOrEmptyRemoteIdIsAssignedAndSavedOnce) {
    for (std::string_view bytes :
         {R"({"device_id":"x","signing_key":"nWGxne_9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A"})",
          R"({"signing_key":"nWGxne_9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A","remote_id":"",)"
          R"("device_id":"x","extra":{"n":[1]}})"}) {
        SCOPED_TRACE(bytes);
        given_file(bytes);
        ScriptedFileSystem counting;
        auto identity = load_or_create_identity(file, counting);
        ASSERT_TRUE(identity);
        EXPECT_EQ(identity->device_id, "x");
        EXPECT_EQ(identity->remote_id.size(), 9u);
        EXPECT_EQ(test::read_bytes(file),
                  write_stored_identity({"x", identity->remote_id, std::string(key_text)}));
        auto again = load_or_create_identity(file, counting);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->remote_id, identity->remote_id);
        EXPECT_EQ(counting.files_written(), 1);
    }
}

// The escape decodes to byte 1 and is escaped the same way when the file is rewritten to add the
// missing remote_id.
TEST_F(IdentityFile, ControlCharacterInDeviceIdIsWrittenBackEscaped) {
    given_file(
        R"({"device_id":"a\u0001b","signing_key":"nWGxne_9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A"})");
    auto identity = load();
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->device_id,
              "a\x01"
              "b");
    EXPECT_TRUE(test::read_bytes(file).starts_with(R"({"device_id":"a\u0001b","remote_id":")"));
}

// All three fields are present, so the file is kept byte for byte despite its whitespace and
// layout.
TEST_F(IdentityFile, PrettyPrintedFileIsAcceptedAndNotRewritten) {
    std::string pretty =
        "{\n  \"device_id\": \"x\",\n  \"remote_id\": \"ABCD-EFGH\",\n  \"signing_key\": "
        "\"nWGxne_9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A\"\n}\n";
    given_file(pretty);
    auto identity = load();
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->device_id, "x");
    EXPECT_EQ(identity->remote_id, "ABCD-EFGH");
    EXPECT_EQ(test::read_bytes(file), pretty);
    EXPECT_EQ(files.files_written(), 0);
}

// Array elements are device_id, remote_id and signing_key, in that order.
TEST_F(IdentityFile, ArrayFormIsAccepted) {
    given_file(R"(["x","ABCD-EFGH","nWGxne_9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A"])");
    auto identity = load();
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->remote_id, "ABCD-EFGH");
}

// name labels the generated test, bytes are the file contents, and kind is the error every load
// must report.
struct BrokenFileCase {
    std::string name;
    std::string bytes;
    IdentityError::Kind kind;
};

void PrintTo(const BrokenFileCase& c, std::ostream* os) { *os << c.name; }

class BrokenIdentityFile : public IdentityFile,
                           public testing::WithParamInterface<BrokenFileCase> {};

// Each broken file must fail twice with the same kind and stay unchanged; nothing is repaired or
// replaced.
TEST_P(BrokenIdentityFile, FailsEveryCallAndStaysUnchanged) {
    given_file(GetParam().bytes);
    expect_broken(GetParam().kind);
}

// Json covers duplicate keys, a missing key, trailing data, a leading byte-order mark, a short
// array and an empty file. InvalidKey covers keys that parse as text but fail as keys: one extra
// character decodes to 33 bytes, and a padded key is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenIdentityFile,
    testing::Values(
        BrokenFileCase{
            "repeated_device_id",
            R"({"device_id":"a","device_id":"a","signing_key":"nWGxne_9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A"})",
            IdentityError::Kind::Json},
        BrokenFileCase{"no_signing_key", R"({"device_id":"a","remote_id":"ABCD-EFGH"})",
                       IdentityError::Kind::Json},
        BrokenFileCase{"second_value",
                       R"(["a","b","nWGxne_9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A"] [])",
                       IdentityError::Kind::Json},
        BrokenFileCase{"byte_order_mark",
                       "\xEF\xBB\xBF[\"a\",\"b\",\"nWGxne_9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A\"]",
                       IdentityError::Kind::Json},
        BrokenFileCase{"two_strings", R"(["a","nWGxne_9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A"])",
                       IdentityError::Kind::Json},
        BrokenFileCase{"empty_file", "", IdentityError::Kind::Json},
        BrokenFileCase{
            "key_of_33_bytes",
            R"({"device_id":"a","signing_key":"nWGxne_9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2AA"})",
            IdentityError::Kind::InvalidKey},
        BrokenFileCase{
            "padded_key",
            R"({"device_id":"a","remote_id":"ABCD-EFGH","signing_key":"nWGxne_9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A="})",
            IdentityError::Kind::InvalidKey}),
    [](const auto& info) { return info.param.name; });

TEST_F(IdentityFile, UnreadableFileIsIoAndNotReplaced) {
    given_file(R"({"device_id":"x","signing_key":"nWGxne_9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A"})");
    // Only reading fails here, so a file that is present but unreadable must not be treated as
    // missing and overwritten.
    files = ScriptedFileSystem(ScriptedFileSystem::Call::read_file);
    expect_broken(IdentityError::Kind::Io);
}

TEST_F(IdentityFile, UnknownExistenceFailsWithoutCreating) {
    // If it is unknown whether the file exists, the call fails before creating any folder.
    ScriptedFileSystem unsure(ScriptedFileSystem::Call::exists);
    auto identity = load_or_create_identity(file, unsure);
    ASSERT_FALSE(identity);
    EXPECT_EQ(identity.error().kind, IdentityError::Kind::Io);
    EXPECT_FALSE(fs::exists(app_data.path() / "Kestrin"));
}

TEST_F(IdentityFile, EachFailingCallIsAnIoError) {
    using Call = ScriptedFileSystem::Call;
    // Scripted failures report permission_denied. Whichever step fails, create folders, write the
    // temporary file or rename, no identity file is left behind.
    for (Call call : {Call::create_private_directories, Call::write_private_file, Call::rename}) {
        ScriptedFileSystem failing(call);
        auto identity = load_or_create_identity(file, failing);
        ASSERT_FALSE(identity);
        EXPECT_EQ(identity.error().kind, IdentityError::Kind::Io);
        EXPECT_EQ(identity.error().system_error, std::errc::permission_denied);
        EXPECT_FALSE(fs::exists(file));
    }
}

// A failed rename leaves the original file as it was and the temporary file in place. The next
// call draws a fresh remote_id instead of reusing the stranded one, then overwrites the temporary
// file and moves it into place.
TEST_F(IdentityFile, FailedRewriteFailsAndDrawsAnotherRemoteIdNextTime) {
    std::string bytes =
        R"({"device_id":"x","signing_key":"nWGxne_9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A"})";
    given_file(bytes);
    ScriptedFileSystem failing(ScriptedFileSystem::Call::rename);
    ASSERT_FALSE(load_or_create_identity(file, failing));
    EXPECT_EQ(test::read_bytes(file), bytes);
    // The temporary file that could not be moved holds the remote ID drawn by the failed call.
    auto failed = read_stored_identity(test::read_bytes(folder / "remote-identity.tmp"));
    ASSERT_TRUE(failed);
    ASSERT_EQ(failed->remote_id.size(), 9u);
    auto identity = load();
    ASSERT_TRUE(identity);
    EXPECT_NE(identity->remote_id, failed->remote_id);
    EXPECT_EQ(test::read_bytes(file),
              write_stored_identity({"x", identity->remote_id, std::string(key_text)}));
    EXPECT_FALSE(fs::exists(folder / "remote-identity.tmp"));
}

// The stale temporary file is longer than a real identity, so the result being exactly 136 bytes
// shows it was truncated on write, not overlaid.
TEST_F(IdentityFile, StaleTemporaryIsOverwrittenAndMoved) {
    fs::create_directories(folder);
    test::write_bytes(folder / "remote-identity.tmp",
                      "{\"stale\":true} and more bytes than a file");
    auto identity = load();
    ASSERT_TRUE(identity);
    EXPECT_FALSE(fs::exists(folder / "remote-identity.tmp"));
    EXPECT_EQ(test::read_bytes(file).size(), 136u);
}

}  // namespace
}  // namespace lintova
