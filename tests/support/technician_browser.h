#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "tests/support/chromium.h"
#include "tests/support/support_service.h"
#include "tests/support/window_image.h"

namespace lintova::test {

// What the technician's page last reported to the service about the video it decoded.
struct TechnicianReport {
    std::string status;
    std::int64_t frames_decoded = 0;
    int width = 0;
    int height = 0;
    std::optional<Rgb> pixel;  // sampled at nine tenths of the width and height
    // Milliseconds since the epoch: the page's first decoded frame, and the agent's first
    // fetch of the technician's answer, after which it applies it at once.
    std::optional<double> first_frame_at;
    std::optional<double> native_answer_fetched_at;
};

TechnicianReport technician_report(SupportService& service, const std::string& remote_id);
// The first report with a decoded, sampled frame within `limit`, or else the last report.
std::expected<TechnicianReport, TechnicianReport> wait_for_decoded_frame(
    SupportService& service, const std::string& remote_id,
    std::chrono::milliseconds limit = std::chrono::seconds(60));

// Headless Chromium on the local service's technician page for `remote_id`, at
// https://localhost (the service on port 443). It requests the connection itself. Use only
// inside a private network namespace.
class TechnicianBrowser {
  public:
    explicit TechnicianBrowser(const std::string& remote_id);

    ChildProcess& process() { return chromium_.process(); }

  private:
    Chromium chromium_;
};

}  // namespace lintova::test
