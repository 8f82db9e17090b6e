#include "tests/support/xvfb.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "tests/support/x_root_mark.h"

namespace lintova::test {
namespace {

// Starts and ends a fixture's server in a network namespace of its own, as a parallel test
// does; its display name, or "failed: " and why.
std::string display_of_server_in_another_namespace() {
    int report[2];
    if (pipe(report) != 0) return "failed: pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        std::string display = "failed: unshare";
        if (unshare(CLONE_NEWNET) == 0) {
            try {
                display = Xvfb().display();
            } catch (const std::exception& error) {
                display = std::string("failed: ") + error.what();
            }
        }
        const bool written =
            write(report[1], display.data(), display.size()) == ssize_t(display.size());
        _exit(written ? 0 : 1);
    }
    close(report[1]);
    std::string display;
    char buffer[256];
    for (ssize_t got; (got = read(report[0], buffer, sizeof buffer)) > 0;)
        display.append(buffer, static_cast<std::size_t>(got));
    close(report[0]);
    waitpid(child, nullptr, 0);
    return display;
}

TEST(XvfbTest, WhatALeavingClientSetOnTheRootWindowIsThereForTheNext) {
    Xvfb xvfb;
    // Each round leaves the server without clients once more.
    for (const std::string value : {"first", "second", "third", "fourth", "fifth", "sixth"}) {
        mark_root_window(xvfb.display(), value);
        EXPECT_EQ(root_window_mark(xvfb.display()), value);
    }
}

TEST(XvfbTest, AServerOnTheSameNumberInAnotherNamespaceLeavesThisOneReachable) {
    Xvfb xvfb;
    const std::string before = "before";
    const std::string after = "after";
    mark_root_window(xvfb.display(), before);
    // Without the same number the two would not meet.
    ASSERT_EQ(display_of_server_in_another_namespace(), xvfb.display());
    EXPECT_EQ(root_window_mark(xvfb.display()), before);
    mark_root_window(xvfb.display(), after);
    EXPECT_EQ(root_window_mark(xvfb.display()), after);
}

}  // namespace
}  // namespace lintova::test
