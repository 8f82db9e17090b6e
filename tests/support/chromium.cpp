#include "tests/support/chromium.h"

namespace lintova::test {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> command_line(const std::filesystem::path& profile,
                                      const std::vector<std::string>& args) {
    // Without the background-networking flags Chromium tries to reach the internet.
    std::vector<std::string> line = {"/usr/bin/chromium",
                                     "--headless",
                                     "--no-sandbox",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + profile.string()};
    line.insert(line.end(), args.begin(), args.end());
    return line;
}

std::chrono::milliseconds left_until(Clock::time_point deadline) {
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
}

}  // namespace

Chromium::Chromium(const std::vector<std::string>& args,
                   const std::map<std::string, std::optional<std::string>>& environment)
    : process_(command_line(profile_.path(), args), environment) {}

std::expected<std::string, std::string> Chromium::output(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    std::string text;
    while (const auto line = process_.read_line(left_until(deadline))) text += *line + "\n";
    const auto exit_code = process_.wait(left_until(deadline));
    if (!exit_code) {
        return std::unexpected("Chromium still ran after " + std::to_string(limit.count()) + " ms");
    }
    if (*exit_code != 0) {
        return std::unexpected("Chromium exited with " + std::to_string(*exit_code) + ": " +
                               process_.standard_error());
    }
    return text;
}

std::expected<std::string, std::string> dump_dom(const std::string& url,
                                                 std::chrono::milliseconds virtual_time) {
    Chromium chromium(
        {"--virtual-time-budget=" + std::to_string(virtual_time.count()), "--dump-dom", url});
    return chromium.output(std::chrono::seconds(60));
}

}  // namespace lintova::test
