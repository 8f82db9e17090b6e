/*
 * Tests the mapping from HRESULT codes to capture error kinds, and pins the dxgi constants to the
 * Windows numbers.
 */
#include <gtest/gtest.h>

#include "capture/desktop_capture.h"

namespace lintova::capture {
namespace {

struct Mapping {
    dxgi::HRESULT result;
    CaptureErrorKind kind;
};

TEST(HresultToIoError, SuccessIsOnlyZero) {
    EXPECT_TRUE(hresult_to_io_error(dxgi::S_OK).has_value());
    // Only zero counts as success: 1, which a SUCCEEDED check would accept, still maps to Other.
    EXPECT_EQ(hresult_to_io_error(1).error(), CaptureErrorKind::Other);
}

TEST(HresultToIoError, MapsEveryCodeOfTheTable) {
    // Codes the mapping does not single out, such as E_FAIL, DXGI_ERROR_NOT_FOUND and
    // E_OUTOFMEMORY, fall through to Other.
    const Mapping table[] = {
        {dxgi::E_ACCESSDENIED, CaptureErrorKind::PermissionDenied},
        {dxgi::DXGI_ERROR_INVALID_CALL, CaptureErrorKind::InvalidData},
        {dxgi::DXGI_ERROR_UNSUPPORTED, CaptureErrorKind::ConnectionRefused},
        {dxgi::DXGI_ERROR_NOT_CURRENTLY_AVAILABLE, CaptureErrorKind::Interrupted},
        {dxgi::DXGI_ERROR_ACCESS_LOST, CaptureErrorKind::ConnectionReset},
        {dxgi::DXGI_ERROR_WAIT_TIMEOUT, CaptureErrorKind::TimedOut},
        {dxgi::DXGI_ERROR_SESSION_DISCONNECTED, CaptureErrorKind::ConnectionAborted},
        {dxgi::E_FAIL, CaptureErrorKind::Other},
        {dxgi::DXGI_ERROR_NOT_FOUND, CaptureErrorKind::Other},
        {dxgi::E_OUTOFMEMORY, CaptureErrorKind::Other},
    };
    for (const auto& [result, kind] : table) {
        // Labels failures with the code in hex, matching how the constants are written below.
        SCOPED_TRACE(testing::Message() << std::hex << static_cast<std::uint32_t>(result));
        auto mapped = hresult_to_io_error(result);
        ASSERT_FALSE(mapped.has_value());
        EXPECT_EQ(mapped.error(), kind);
    }
}

TEST(HresultToIoError, UsesTheWindowsValues) {
    // The casts to uint32 compare the signed HRESULT bit patterns with the unsigned hex literals.
    EXPECT_EQ(static_cast<std::uint32_t>(dxgi::E_ACCESSDENIED), 0x80070005u);
    EXPECT_EQ(static_cast<std::uint32_t>(dxgi::DXGI_ERROR_INVALID_CALL), 0x887A0001u);
    EXPECT_EQ(static_cast<std::uint32_t>(dxgi::DXGI_ERROR_UNSUPPORTED), 0x887A0004u);
    EXPECT_EQ(static_cast<std::uint32_t>(dxgi::DXGI_ERROR_NOT_CURRENTLY_AVAILABLE), 0x887A0022u);
    EXPECT_EQ(static_cast<std::uint32_t>(dxgi::DXGI_ERROR_ACCESS_LOST), 0x887A0026u);
    EXPECT_EQ(static_cast<std::uint32_t>(dxgi::DXGI_ERROR_WAIT_TIMEOUT), 0x887A0027u);
    EXPECT_EQ(static_cast<std::uint32_t>(dxgi::DXGI_ERROR_SESSION_DISCONNECTED), 0x887A0028u);
}

}  // namespace
}  // namespace lintova::capture
