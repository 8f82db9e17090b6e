#include "tests/support/agent_under_test.h"

#include <algorithm>
#include <cctype>

#include "platform/json/value.h"
#include "tests/support/eventually.h"

namespace lintova::test {
namespace {

using namespace std::chrono_literals;

constexpr Rgb allow_button_face{0xf4, 0x25, 0x34};
constexpr Rgb code_face{0xff, 0xf0, 0xf1};
// The remote ID's symbols and its hyphen; the service gives the remote ID as the code.
const std::string code_alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789-";

// OCR splits a line now and then ("GUNY -NGLU"), so texts are compared without blanks.
std::string without_blanks(std::string text) {
    std::erase_if(text, [](unsigned char c) { return std::isspace(c); });
    return text;
}

}  // namespace

AgentUnderTest::AgentUnderTest(const std::filesystem::path& executable,
                               std::filesystem::path screenshots, AgentScreen screen)
    : screenshots_(std::move(screenshots)),
      xvfb_(screen.width, screen.height),
      x_(xvfb_.display()),
      agent_({executable.string()},
             {{"DISPLAY", xvfb_.display()}, {"APPDATA", app_data_.path().string()}}),
      window_(x_.wait_for_window("Lintova by Kestrin", 30s)) {}

std::optional<ReceivedRequest> AgentUnderTest::wait_for_post(const std::string& suffix,
                                                             std::chrono::milliseconds limit) {
    return eventually(limit, [&]() -> std::optional<ReceivedRequest> {
        for (auto& request : service_.received()) {
            if (request.method == "POST" && request.path.ends_with(suffix)) return request;
        }
        return std::nullopt;
    });
}

std::optional<std::string> AgentUnderTest::registered_code() {
    const auto start = wait_for_post("/v1/tessel/start");
    if (!start) return std::nullopt;
    return json::Value::parse(start->body).at("code").get<std::string>();
}

bool AgentUnderTest::window_until(const std::string& name, const std::function<bool()>& seen) {
    return eventually(20s, [&] {
        last_image_ = x_.screenshot(*window_);
        last_png_ = screenshots_ / (name + ".png");
        return write_png(last_image_, last_png_).has_value() && seen();
    });
}

bool AgentUnderTest::shows_any_of(const std::vector<std::string>& lines) {
    const auto text = read_text(last_png_);
    last_text_ = text ? *text : "(OCR failed: " + text.error() + ")";
    return std::ranges::any_of(lines, [&](const std::string& line) {
        return without_blanks(last_text_).contains(without_blanks(line));
    });
}

bool AgentUnderTest::shows_code(const std::string& code) {
    const auto face = find_block(last_image_, code_face, 300);
    if (!face) return false;
    const auto line = read_line(last_png_, *face, code_alphabet);
    last_text_ = line ? *line : line.error();
    return without_blanks(last_text_) == code;
}

bool AgentUnderTest::shows_colour(Rgb colour, int min_width) const {
    return find_block(last_image_, colour, min_width).has_value();
}

std::expected<void, std::string> AgentUnderTest::allow_connection(
    const std::string& screenshot_name) {
    // The button's face shows only with the consent box, and finding it needs no OCR, which
    // a busy machine slows down most.
    std::optional<XRect> button;
    window_until(screenshot_name, [&] {
        button = find_block(last_image_, allow_button_face, 200);
        return button.has_value();
    });
    if (!button) return std::unexpected("no Allow connection button in the window");
    x_.click(*window_, button->centre().x, button->centre().y);
    return {};
}

void AgentUnderTest::hold_status_line() {
    service_.set_fault({.status = 503, .path_contains = "/status"});
}

}  // namespace lintova::test
