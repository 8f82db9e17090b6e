/*
 * Translates HRESULTs from the capture calls into CaptureErrorKind, with S_OK alone counting as
 * success.
 */
#include "capture/desktop_capture.h"

namespace lintova::capture {

std::expected<void, CaptureErrorKind> hresult_to_io_error(dxgi::HRESULT result) {
    // Only exact matches count, so S_FALSE and any other unlisted code, success or failure, fall
    // to default and become Other.
    switch (result) {
        case dxgi::S_OK:
            return {};
        case dxgi::E_ACCESSDENIED:
            return std::unexpected(CaptureErrorKind::PermissionDenied);
        case dxgi::DXGI_ERROR_INVALID_CALL:
            return std::unexpected(CaptureErrorKind::InvalidData);
        case dxgi::DXGI_ERROR_UNSUPPORTED:
            return std::unexpected(CaptureErrorKind::ConnectionRefused);
        case dxgi::DXGI_ERROR_NOT_CURRENTLY_AVAILABLE:
            return std::unexpected(CaptureErrorKind::Interrupted);
        case dxgi::DXGI_ERROR_ACCESS_LOST:
            return std::unexpected(CaptureErrorKind::ConnectionReset);
        case dxgi::DXGI_ERROR_WAIT_TIMEOUT:
            return std::unexpected(CaptureErrorKind::TimedOut);
        case dxgi::DXGI_ERROR_SESSION_DISCONNECTED:
            return std::unexpected(CaptureErrorKind::ConnectionAborted);
        default:
            return std::unexpected(CaptureErrorKind::Other);
    }
}

}  // namespace lintova::capture
