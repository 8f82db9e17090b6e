#include "platform/runtime/oneshot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace lintova::runtime {
namespace {

using std::chrono::milliseconds;

TEST(OneshotTest, DeliversAMessageSentFromAnotherThread) {
    auto [tx, rx] = make_oneshot<std::string>();
    std::thread sender([tx = std::move(tx)]() mutable { ASSERT_TRUE(tx.send("ready")); });
    EXPECT_EQ(rx.receive_within(milliseconds(5000)), "ready");
    sender.join();
}

TEST(OneshotTest, KeepsTheMessageWhenTheSenderIsGoneAfterSending) {
    auto [tx, rx] = make_oneshot<int>();
    ASSERT_TRUE(tx.send(7));
    { auto gone = std::move(tx); }
    EXPECT_EQ(rx.receive_within(milliseconds(0)), 7);
}

TEST(OneshotTest, EndsAtOnceWhenTheSenderGoesWithoutSending) {
    auto [tx, rx] = make_oneshot<int>();
    std::thread sender([tx = std::move(tx)] { std::this_thread::sleep_for(milliseconds(20)); });
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(rx.receive_within(milliseconds(10000)));
    EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(5000));
    sender.join();
}

TEST(OneshotTest, EndsReplacedByAssignmentCountAsReleased) {
    auto [old_tx, old_rx] = make_oneshot<int>();
    auto [new_tx, new_rx] = make_oneshot<int>();
    old_tx = std::move(new_tx);
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(old_rx.receive_within(milliseconds(10000)));
    EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(5000));
    new_rx = std::move(old_rx);
    EXPECT_FALSE(old_tx.send(1));
}

TEST(OneshotTest, GivesNothingWhenTheLimitPasses) {
    auto [tx, rx] = make_oneshot<int>();
    EXPECT_FALSE(rx.receive_within(milliseconds(20)));
    EXPECT_TRUE(tx.send(1));  // the slot is still free for a late message
}

TEST(OneshotTest, SendFailsWithTheMessageOnceTheReceiverIsGoneOrTheSlotIsTaken) {
    auto [tx, rx] = make_oneshot<std::string>();
    ASSERT_TRUE(tx.send("first"));
    auto second = tx.send("second");
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "second");
    { auto gone = std::move(rx); }
    auto third = tx.send("third");
    ASSERT_FALSE(third);
    EXPECT_EQ(third.error(), "third");
}

}  // namespace
}  // namespace lintova::runtime
