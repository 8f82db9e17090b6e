/*
 * Launches the built program, or a window probe, as child processes on a virtual X display. An X
 * client on that same display checks the window's title, its fixed 520 by 620 size, the painted
 * page and a clean exit after closing. Every child gets the fixture's display in DISPLAY, so its
 * window appears where the client looks. The probe test reads one JSON report line and compares
 * its entries with the exact bridge error texts and the expected content-security-policy forms. A
 * parameterised suite runs the program with no usable display and expects exit code 101 and a
 * fixed message on standard error.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "platform/json/value.h"
#include "tests/support/child_process.h"
#include "tests/support/clean_exit.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_window.h"
#include "tests/support/xvfb.h"

namespace lintova {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;

// One bound serves every wait in this file: window appearance, the probe's report line, painting
// and process exit.
constexpr auto kStartTimeout = 30s;

class WindowTest : public ::testing::Test {
  protected:
    // Sets DISPLAY to the fixture's virtual server, so the child's window shows up on the display
    // that x_ watches.
    ChildProcess start(const std::string& program) {
        return ChildProcess({program}, {{"DISPLAY", xvfb_.display()}});
    }

    // Closes the window as a customer does; the program must then end cleanly.
    void close_and_expect_clean_exit(test::XWindowId window, ChildProcess& program) {
        x_.request_close(window);
        // Waits at most kStartTimeout; on failure the returned value carries an error text, which
        // is printed with the expectation.
        const auto ended = test::clean_exit(program, "the program", kStartTimeout);
        EXPECT_TRUE(ended) << ended.error();
    }

    // Declared before x_, so it is constructed first; x_'s initializer reads this display name,
    // and reordering the two members would connect the client before the display exists.
    test::Xvfb xvfb_;
    test::XClient x_{xvfb_.display()};
};

TEST_F(WindowTest, OpensFixedWindowAndClosingEndsWithExitCodeZero) {
    ChildProcess agent = start(LINTOVA_EXECUTABLE);
    const auto window = x_.wait_for_window("Lintova by Kestrin", kStartTimeout);
    // If no window appears, the child's standard error is printed to explain why.
    ASSERT_TRUE(window.has_value()) << agent.standard_error();
    EXPECT_EQ(x_.size(*window), (test::XSize{520, 620}));
    const auto hints = x_.size_hints(*window);
    // fixed() alone does not say which size is fixed, so the maximum hint is also pinned to the
    // same 520 by 620.
    EXPECT_TRUE(hints.fixed());
    EXPECT_EQ(hints.maximum, (test::XSize{520, 620}));

    close_and_expect_clean_exit(*window, agent);
}

TEST_F(WindowTest, ExecutableAloneInAnEmptyFolderShowsThePage) {
    test::TempDir folder;
    const auto copy = folder.path() / "lintova";
    // A lone copy in a fresh folder, which also serves as the working directory, shows the
    // executable needs no neighbouring files to show its page.
    std::filesystem::copy_file(LINTOVA_EXECUTABLE, copy);
    ChildProcess agent({copy.string()}, {{"DISPLAY", xvfb_.display()}}, folder.path().string());
    const auto window = x_.wait_for_window("Lintova by Kestrin", kStartTimeout);
    ASSERT_TRUE(window.has_value()) << agent.standard_error();
    EXPECT_EQ(x_.size(*window), (test::XSize{520, 620}));
    EXPECT_TRUE(x_.size_hints(*window).fixed());

    // The page has painted once its background (#fff7f7, not the web view's white) shows.
    const auto page_shown = [&] {
        const auto shot = x_.screenshot(*window);
        // Pixels are packed three bytes each; i + 2 < size stops before any trailing partial
        // pixel, and a single matching pixel is enough.
        for (std::size_t i = 0; i + 2 < shot.pixels.size(); i += 3) {
            if (shot.pixels[i] == 0xff && shot.pixels[i + 1] == 0xf7 && shot.pixels[i + 2] == 0xf7)
                return true;
        }
        return false;
    };
    // Takes repeated screenshots until the colour appears or the timeout passes.
    EXPECT_TRUE(x_.wait_until(page_shown, kStartTimeout));
    close_and_expect_clean_exit(*window, agent);
}

TEST_F(WindowTest, PageReachesCommandsOnlyThroughTheCheckedBridge) {
    ChildProcess probe = start(WINDOW_PROBE_EXECUTABLE);
    // The probe prints one line: "probe-report " followed by a JSON object, and the prefix is cut
    // off before parsing.
    const auto line = probe.read_line(kStartTimeout);
    ASSERT_TRUE(line.has_value()) << probe.standard_error();
    const std::string prefix = "probe-report ";
    ASSERT_TRUE(line->starts_with(prefix)) << *line;
    const auto report = json::Value::parse(line->substr(prefix.size()));

    // Each report key names one bridge call the probe made, and the texts are compared verbatim,
    // so any change of wording on the command side fails here.
    EXPECT_EQ(report["preflight"], json::Value::parse(R"({"value":null})"));
    EXPECT_EQ(report["unknown"]["error"], "Command no_such_command not found");
    EXPECT_EQ(report["status"]["error"], "Start Lintova first.");
    EXPECT_EQ(report["consent"]["error"],
              "invalid args `allow` for command `answer_consent`: invalid type: string, "
              "expected a boolean");
    EXPECT_EQ(report["bytes"]["error"],
              "invalid args `allow` for command `answer_consent`: command answer_consent "
              "expected a value for key allow but the IPC call used a bytes payload");
    // This entry holds a JSON document as a string, so it is parsed a second time before its error
    // is read; the frame reply below is treated the same way.
    EXPECT_EQ(json::Value::parse(report["forged"].get<std::string>())["error"],
              "IPC call refused: invalid invoke key");
    // Inside the nested frame the probe finds no bridge object, and the frame's own reply reports
    // ok as false.
    EXPECT_EQ(report["frame"]["bridge"], "undefined");
    EXPECT_EQ(json::Value::parse(report["frame"]["reply"].get<std::string>())["ok"], false);
    EXPECT_EQ(report["opened"], true);
    EXPECT_EQ(report["location"], "lintova://localhost/index.html");
    // The two entries differ: one call reports its command not found, and the other is refused by
    // the access-control list.
    EXPECT_EQ(report["granted"]["error"], "Command title not found");
    EXPECT_EQ(report["ungranted"]["error"], "Command plugin:window|set_title not allowed by ACL");

    // The nonce admits the page's inline style and is new on every serve.
    EXPECT_EQ(report["styled"], "rgb(1, 2, 3)");
    const auto& serves = report["serves"];
    const std::regex nonce("[0-9a-f]{32}");
    // Seeds the set with the nonce the probe reported on its own, so it and the nonce of each
    // serve all land in one set, where repeated values collapse.
    std::set<std::string> nonces{report["servedNonce"].get<std::string>()};
    for (const auto& serve : serves) {
        const auto value = serve["nonce"].get<std::string>();
        EXPECT_TRUE(std::regex_match(value, nonce)) << value;
        nonces.insert(value);
        // Each policy must embed that serve's own nonce and allow scripts only from self and one
        // SHA-256 hash, written as 43 base64 characters plus '=', the 44-character encoding of 32
        // bytes.
        EXPECT_TRUE(std::regex_match(
            serve["policy"].get<std::string>(),
            std::regex("default-src 'self'; style-src 'self' 'unsafe-inline' 'nonce-" + value +
                       "'; script-src 'self' 'sha256-[A-Za-z0-9+/]{43}='")))
            << serve["policy"];
    }
    // Exactly three distinct nonces across the reported one and all serves; a nonce reused between
    // serves would leave fewer.
    EXPECT_EQ(nonces.size(), 3u);

    // The probe still opens its window after reporting, and closing that window must end the
    // process cleanly.
    const auto window = x_.wait_for_window("Lintova by Kestrin", kStartTimeout);
    ASSERT_TRUE(window.has_value());
    close_and_expect_clean_exit(*window, probe);
}

TEST_F(WindowTest, ClosingTheWindowEndsTheProcessWithoutItsExitHandlers) {
    ChildProcess probe = start(WINDOW_PROBE_EXECUTABLE);
    const auto window = x_.wait_for_window("Lintova by Kestrin", kStartTimeout);
    ASSERT_TRUE(window.has_value()) << probe.standard_error();
    close_and_expect_clean_exit(*window, probe);
}

// One run without a usable display: display holds the DISPLAY value, nullopt for the unset case,
// and message holds the text expected after the fixed prefix.
struct NoDisplayCase {
    std::optional<std::string> display;
    std::string message;
};

// Labels each case in test listings by its display value, or "unset", instead of dumping the
// struct's bytes.
void PrintTo(const NoDisplayCase& c, std::ostream* out) { *out << c.display.value_or("unset"); }

class NoDisplay : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(NoDisplay, EndsWithExitCode101AndTheShellError) {
    ChildProcess agent({LINTOVA_EXECUTABLE}, {{"DISPLAY", GetParam().display}});
    // Both the exit code and the whole error stream are checked; the stream must be exactly the
    // prefix, the case's message and one newline.
    EXPECT_EQ(agent.wait(kStartTimeout), 101);
    EXPECT_EQ(agent.standard_error(), "error while running Lintova: " + GetParam().message + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Displays, NoDisplay,
    ::testing::Values(NoDisplayCase{std::nullopt, "cannot open display: DISPLAY is not set"},
                      // Display numbers above 999 are never handed out by the Xvfb fixture.
                      NoDisplayCase{":4711", "cannot open display ':4711'"}));

}  // namespace
}  // namespace lintova
