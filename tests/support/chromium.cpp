/*
 * Builds Chromium's command line from fixed flags followed by the caller's arguments, with a fresh
 * profile directory for each instance. dump_dom runs one instance, waits for it to end, and
 * returns what it wrote on standard output.
 */
#include "tests/support/chromium.h"

#include "tests/support/program_output.h"

namespace lintova::test {
namespace {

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
    // The caller's arguments come after the fixed flags, so in dump_dom the URL is the last
    // argument.
    line.insert(line.end(), args.begin(), args.end());
    return line;
}

}  // namespace

// profile_ is built before process_, so its path already exists when the command line is made.
Chromium::Chromium(const std::vector<std::string>& args,
                   const std::map<std::string, std::optional<std::string>>& environment)
    : process_(command_line(profile_.path(), args), environment) {}

std::expected<std::string, std::string> dump_dom(const std::string& url,
                                                 std::chrono::milliseconds virtual_time) {
    // The budget is given in milliseconds: 5 seconds gives --virtual-time-budget=5000.
    Chromium chromium(
        {"--virtual-time-budget=" + std::to_string(virtual_time.count()), "--dump-dom", url});
    // Starting Chromium alone can take most of a minute on two busy cores.
    return output_until_exit(chromium.process(), "Chromium", std::chrono::minutes(5));
}

}  // namespace lintova::test
