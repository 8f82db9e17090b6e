/*
 * Converts StoredManagedIdentity to and from the file's JSON through the platform json reader and
 * writer, with the same three key names on both sides.
 */
#include "agents/desktop/src/lib/stored_identity.h"

#include <array>

#include "platform/json/reader.h"
#include "platform/json/writer.h"

namespace lintova {

namespace {

// The reader returns its values in this order: index 0 device_id, 1 remote_id, 2 signing_key.
constexpr std::array record_keys = {json::RecordKey{"device_id", true},
                                    json::RecordKey{"remote_id", false},
                                    json::RecordKey{"signing_key", true}};

}  // namespace

std::expected<StoredManagedIdentity, IdentityError> read_stored_identity(std::string_view bytes) {
    auto values = json::read_string_record(bytes, record_keys);
    if (!values) return std::unexpected(IdentityError::json(std::move(values.error().reason)));
    auto& v = *values;
    // Indices 0 and 2 are dereferenced without a check; a remote_id that was not read becomes "".
    return StoredManagedIdentity{std::move(*v[0]), std::move(v[1]).value_or(""), std::move(*v[2])};
}

std::string write_stored_identity(const StoredManagedIdentity& record) {
    return json::write_string_members({{"device_id", record.device_id},
                                       {"remote_id", record.remote_id},
                                       {"signing_key", record.signing_key}});
}

}  // namespace lintova
