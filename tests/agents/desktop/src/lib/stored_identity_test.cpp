/*
 * Tests the JSON text of a stored identity: the exact compact object written, escaping, round
 * trips, and which object and array forms the reader accepts.
 */
#include "agents/desktop/src/lib/stored_identity.h"

#include <gtest/gtest.h>

namespace lintova {
namespace {

TEST(WriteStoredIdentity, WritesTheExactFileFormat) {
    StoredManagedIdentity record{"0f8fad5b-d9cb-469f-a165-70867728950e", "ABCD-EFGH",
                                 "nWGxne_9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A"};
    std::string bytes = write_stored_identity(record);
    EXPECT_EQ(bytes,
              R"({"device_id":"0f8fad5b-d9cb-469f-a165-70867728950e","remote_id":"ABCD-EFGH",)"
              R"("signing_key":"nWGxne_9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A"})");
    // The object has no spaces or final newline, so its size is fixed for these values.
    EXPECT_EQ(bytes.size(), 136u);
}

TEST(WriteStoredIdentity, EscapesControlCharactersInValues) {
    EXPECT_EQ(write_stored_identity({"a\x01\"", "", "k"}),
              R"({"device_id":"a\u0001\"","remote_id":"","signing_key":"k"})");
}

TEST(ReadStoredIdentity, ReadsWhatWasWritten) {
    // Newline, 0x1F, backslash, slash and a two-byte UTF-8 character all survive writing then
    // reading.
    StoredManagedIdentity record{"d\n\x1f\\", "R", "k/\xC3\xA9"};
    auto read = read_stored_identity(write_stored_identity(record));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, record);
}

TEST(ReadStoredIdentity, AbsentRemoteIdReadsAsEmpty) {
    // Keys may come in any order, and a missing remote_id reads as empty.
    auto read = read_stored_identity(R"({"signing_key":"k","device_id":"x"})");
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (StoredManagedIdentity{"x", "", "k"}));
}

TEST(ReadStoredIdentity, ReadsTheArrayForm) {
    // The array form is positional: device id, remote id, signing key.
    auto read = read_stored_identity(R"(["d","r","k"])");
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (StoredManagedIdentity{"d", "r", "k"}));
}

TEST(ReadStoredIdentity, FaultIsAJsonError) {
    auto read = read_stored_identity(R"(["d","k"])");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, IdentityError::Kind::Json);
    EXPECT_FALSE(read.error().json_error.empty());
}

}  // namespace
}  // namespace lintova
