/*
 * Tests the child-program helpers with small /bin/sh scripts. They check run_to_end's success
 * text, how the environment is passed, and the exact failure texts for missing, failing and
 * hanging programs. They also check which endings clean_exit accepts, including sanitizer reports
 * on exit code 0, and that write_png passes on the converter's error.
 */
#include "tests/support/program_output.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/clean_exit.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_image.h"

namespace lintova::test {
namespace {

using namespace std::chrono_literals;

// One parameter case: label names the generated test, and error is the exact failure text expected
// from run_to_end.
struct FailingProgram {
    const char* label;
    std::vector<std::string> argv;
    std::string error;
};

// Makes test output show only the label rather than a byte dump of the whole struct.
void PrintTo(const FailingProgram& program, std::ostream* out) { *out << program.label; }

// What a test's helper runs reaches the test's message as the program's own error, not as a
// later symptom.
class FailingPrograms : public testing::TestWithParam<FailingProgram> {};

TEST_P(FailingPrograms, GiveTheirErrorAsTheFailure) {
    const auto output = run_to_end(GetParam().argv, 30s);
    // Should the program unexpectedly succeed, its output is shown.
    ASSERT_FALSE(output) << *output;
    EXPECT_EQ(output.error(), GetParam().error);
}

// The label lambda turns each case's label into the generated test's name, as in
// Programs/FailingPrograms.GiveTheirErrorAsTheFailure/missing.
INSTANTIATE_TEST_SUITE_P(
    Programs, FailingPrograms,
    testing::Values(FailingProgram{"missing",
                                   {"/usr/bin/no-such-program", "--version"},
                                   "/usr/bin/no-such-program exited with 127: cannot run "
                                   "/usr/bin/no-such-program: No such file or directory"},
                    FailingProgram{"failing",
                                   {"/bin/sh", "-c", "echo out; echo 'no such file' >&2; exit 3"},
                                   "/bin/sh exited with 3: no such file\n"}),
    [](const auto& info) { return std::string(info.param.label); });

// A helper that hangs is ended at its limit, and what it said until then is the failure.
TEST(ProgramOutput, ProgramStillRunningAtTheLimitGivesWhatItWrote) {
    // The exec closes standard output and standard error before sleeping. Reading therefore
    // reaches the end of the output while the process still runs, so the failure comes from the
    // wait running out. A limit of 10s prints as 10000 ms.
    const auto output = run_to_end(
        {"/bin/sh", "-c", "echo looked; echo 'no answer yet' >&2; exec sleep 600 >&- 2>&-"}, 10s);
    ASSERT_FALSE(output) << *output;
    EXPECT_EQ(output.error(),
              "/bin/sh still ran after 10000 ms, having written:\nlooked\nand on standard "
              "error:\nno answer yet\n");
}

TEST(ProgramOutput, GivesWhatASucceedingProgramWrote) {
    // The expected value compares against the success value only, so any failure text makes this
    // test fail.
    EXPECT_EQ(run_to_end({"/bin/sh", "-c", "echo one; echo two"}, 30s), "one\ntwo\n");
}

TEST(ProgramOutput, EnvironmentReachesTheProgram) {
    // LINTOVA_UNSET maps to nullopt, which leaves it unset for the child. The shell's default
    // expansion then yields the word unset, while LINTOVA_SET contributes set-.
    EXPECT_EQ(run_to_end({"/bin/sh", "-c", "echo \"$LINTOVA_SET${LINTOVA_UNSET-unset}\""}, 30s,
                         {{"LINTOVA_SET", "set-"}, {"LINTOVA_UNSET", std::nullopt}}),
              "set-unset\n");
}

struct Ending {
    const char* label;
    std::string script;
    // An empty failure text matches the empty string produced when clean_exit succeeds.
    std::string failure;  // empty for a clean exit
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.label; }

// How a program that was asked to end did: only exit code 0 without a sanitizer report passes.
class Endings : public testing::TestWithParam<Ending> {};

// An ended program is compared as "", so one EXPECT_EQ covers clean and failing endings alike.
TEST_P(Endings, PassOnlyWhenClean) {
    ChildProcess program({"/bin/sh", "-c", GetParam().script});
    const auto ended = clean_exit(program, "the program", 10s);
    EXPECT_EQ(ended ? "" : ended.error(), GetParam().failure);
}

// The reported and undefined cases exit with 0, but a sanitizer line still fails them, and the
// report starts at that line, leaving out the earlier before line. The hanging case closes
// standard error so only the timeout ends the wait.
INSTANTIATE_TEST_SUITE_P(
    Programs, Endings,
    testing::Values(
        Ending{"clean", "echo 'a warning' >&2", ""},
        Ending{"failing", "echo 'cannot go on' >&2; exit 3",
               "the program exited with 3; on standard error:\ncannot go on\n"},
        Ending{"reported", "echo before >&2; echo '==7==ERROR: LeakSanitizer: detected' >&2",
               "the program exited with 0 after a sanitizer report:\n==7==ERROR: "
               "LeakSanitizer: detected\n"},
        Ending{"undefined", "echo 'x.cpp:1:2: runtime error: shift' >&2",
               "the program exited with 0 after a sanitizer report:\nx.cpp:1:2: runtime "
               "error: shift\n"},
        Ending{"hanging", "echo 'still here' >&2; exec sleep 600 2>&-",
               "the program still ran 10000 ms later; on standard error:\nstill here\n"}),
    [](const auto& info) { return std::string(info.param.label); });

// A directory at the target path makes the converter exit with 1, and write_png's failure text
// must start with that exit.
TEST(WindowImage, PngThatCannotBeWrittenGivesTheConvertersError) {
    TempDir folder;
    const XImageRgb pixel{1, 1, {0x10, 0x20, 0x30}};
    // A folder stands where the picture would go.
    std::filesystem::create_directory(folder.path() / "taken.png");
    const auto written = write_png(pixel, folder.path() / "taken.png");
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().starts_with("/usr/bin/convert exited with 1: ")) << written.error();
    // A write to a free path in the same folder must succeed, which ties the failure above to the
    // occupied path alone.
    EXPECT_TRUE(write_png(pixel, folder.path() / "picture.png")) << "a PNG can be written";
}

}  // namespace
}  // namespace lintova::test
