/*
 * Checks that KeyframeRequest makes a first request due at once and consumes it in take_due. A
 * request made within the interval after a taken one stays pending until the interval has passed.
 */
#include "src/native_stream/keyframe_request.h"

#include <gtest/gtest.h>

namespace lintova::native_stream {
namespace {

using namespace std::chrono_literals;
using Clock = KeyframeRequest::Clock;

TEST(KeyframeRequestTest, NothingIsDueWithoutARequest) {
    KeyframeRequest request;
    EXPECT_FALSE(request.pending());
    EXPECT_FALSE(request.take_due(Clock::now()));
}

TEST(KeyframeRequestTest, FirstRequestIsDueAtOnceAndConsumed) {
    KeyframeRequest request;
    request.request();
    EXPECT_TRUE(request.pending());
    EXPECT_TRUE(request.take_due(Clock::now()));
    EXPECT_FALSE(request.pending());
    EXPECT_FALSE(request.take_due(Clock::now()));
}

TEST(KeyframeRequestTest, RepeatedRequestsForceAtMostOneIdrPerInterval) {
    // Key frames may be taken at most once every 300 ms.
    KeyframeRequest request(300ms);
    const auto start = Clock::now();
    request.request();
    ASSERT_TRUE(request.take_due(start));
    request.request();
    // 200 ms after the last taken request still falls inside the 300 ms interval.
    EXPECT_FALSE(request.take_due(start + 200ms));
    // Still pending, so an unchanged desktop is encoded once the interval has passed.
    EXPECT_TRUE(request.pending());
    // Due exactly when the interval ends.
    EXPECT_TRUE(request.take_due(start + 300ms));
}

}  // namespace
}  // namespace lintova::native_stream
