#include "platform/runtime/channel.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

namespace lintova::runtime {
namespace {

TEST(ChannelTest, DeliversInOrderAndEndsWhenTheSenderIsGone) {
    auto runtime = Runtime::create();
    ASSERT_TRUE(runtime);
    auto [tx, rx] = make_channel<int>(runtime->handle(), 2);
    std::thread producer([tx = std::move(tx)]() mutable {
        for (int i = 0; i < 50; ++i) ASSERT_TRUE(tx.blocking_send(i));
    });
    auto received = runtime->handle().block_on([](Receiver<int> rx) -> Task<std::vector<int>> {
        std::vector<int> got;
        while (auto message = co_await rx.recv()) got.push_back(*message);
        co_return got;
    }(std::move(rx)));
    producer.join();
    ASSERT_EQ(received.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(received[i], i);
}

TEST(ChannelTest, FullChannelHoldsTheSenderBack) {
    auto runtime = Runtime::create();
    ASSERT_TRUE(runtime);
    auto [tx, rx] = make_channel<int>(runtime->handle(), 1);
    ASSERT_TRUE(tx.blocking_send(1));
    auto second = std::async(std::launch::async, [&tx] { return tx.blocking_send(2); });
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    auto first = runtime->handle().block_on(rx.recv());
    EXPECT_EQ(first, 1);
    EXPECT_TRUE(second.get());
}

TEST(ChannelTest, SendAfterTheReceiverIsGoneGivesTheMessageBack) {
    auto runtime = Runtime::create();
    ASSERT_TRUE(runtime);
    auto channel = make_channel<std::string>(runtime->handle(), 1);
    auto tx = std::move(channel.first);
    ASSERT_TRUE(tx.blocking_send("queued"));
    { auto rx = std::move(channel.second); }
    auto outcome = tx.blocking_send("frame");
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "frame");
}

TEST(ChannelTest, EndsReplacedByAssignmentCountAsReleased) {
    auto runtime = Runtime::create();
    ASSERT_TRUE(runtime);
    auto [old_tx, old_rx] = make_channel<int>(runtime->handle(), 1);
    auto [new_tx, new_rx] = make_channel<int>(runtime->handle(), 1);
    old_tx = std::move(new_tx);
    EXPECT_EQ(runtime->handle().block_on(old_rx.recv()), std::nullopt);
    new_rx = std::move(old_rx);
    auto refused = old_tx.blocking_send(1);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), 1);
}

TEST(ChannelTest, ReleasingTheReceiverWakesABlockedSender) {
    auto runtime = Runtime::create();
    ASSERT_TRUE(runtime);
    auto channel = make_channel<int>(runtime->handle(), 1);
    auto tx = std::move(channel.first);
    ASSERT_TRUE(tx.blocking_send(1));
    auto blocked = std::async(std::launch::async, [&tx] { return tx.blocking_send(2); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    { auto rx = std::move(channel.second); }
    auto outcome = blocked.get();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), 2);
}

TEST(ChannelTest, TrySendRefusesWhenFullOrReceiverGoneWithoutWaiting) {
    auto runtime = Runtime::create();
    ASSERT_TRUE(runtime);
    auto channel = make_channel<int>(runtime->handle(), 1);
    auto tx = std::move(channel.first);
    ASSERT_TRUE(tx.try_send(1));
    auto full = tx.try_send(2);
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error(), 2);
    EXPECT_EQ(runtime->handle().block_on(channel.second.recv()), 1);
    ASSERT_TRUE(tx.try_send(3));
    { auto rx = std::move(channel.second); }
    auto gone = tx.try_send(4);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error(), 4);
}

TEST(ChannelTest, TrySendWakesAWaitingReceiver) {
    auto runtime = Runtime::create();
    ASSERT_TRUE(runtime);
    auto [tx, rx] = make_channel<int>(runtime->handle(), 4);
    auto received = std::async(std::launch::async, [&, rx = std::move(rx)]() mutable {
        return runtime->handle().block_on(rx.recv());
    });
    EXPECT_EQ(received.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    ASSERT_TRUE(tx.try_send(7));
    EXPECT_EQ(received.get(), 7);
}

}  // namespace
}  // namespace lintova::runtime
