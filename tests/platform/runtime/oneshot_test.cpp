#include "platform/runtime/oneshot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace lintova::runtime {
namespace {

using std::chrono::milliseconds;

// What a receive with no limit of its own gives once it returns, or nothing when it still waits
// after a generous bound. Detached, so a wait that never ends fails the test, not hangs it.
template <class T>
std::optional<std::optional<T>> receive_on_a_thread(OneshotReceiver<T> rx) {
    auto outcome = std::make_shared<std::promise<std::optional<T>>>();
    auto received = outcome->get_future();
    std::thread([rx = std::move(rx), outcome]() mutable {
        outcome->set_value(rx.receive_within(std::chrono::hours(1)));
    }).detach();
    if (received.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
        return std::nullopt;
    return received.get();
}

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
    const auto received = receive_on_a_thread(std::move(rx));
    sender.join();
    ASSERT_TRUE(received) << "still waiting after the sender had gone";
    EXPECT_FALSE(*received);
}

TEST(OneshotTest, EndsReplacedByAssignmentCountAsReleased) {
    auto [old_tx, old_rx] = make_oneshot<int>();
    auto [new_tx, new_rx] = make_oneshot<int>();
    old_tx = std::move(new_tx);
    const auto received = receive_on_a_thread(std::move(old_rx));
    ASSERT_TRUE(received) << "still waiting after the sender was replaced";
    EXPECT_FALSE(*received);
    auto [spare_tx, spare_rx] = make_oneshot<int>();
    new_rx = std::move(spare_rx);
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
