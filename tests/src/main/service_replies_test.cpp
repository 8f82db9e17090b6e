/*
 * Checks the readers that turn a reply body into a start, status or signal record. Each reads only
 * its own key and ignores others. Each accepts an empty string and a one-element array as the
 * value, and on failure, such as a duplicated key, returns a non-empty reason.
 */
#include "src/main/service_replies.h"

#include <gtest/gtest.h>

namespace lintova {
namespace {

TEST(ServiceReplies, EachRecordReadsItsOwnKey) {
    auto start = read_start_response(R"({"code":"482-113","state":"x"})");
    ASSERT_TRUE(start);
    EXPECT_EQ(start->code, "482-113");
    auto status = read_status_response(R"({"code":"c","state":"consent_requested"})");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->state, "consent_requested");
    // The body holds JSON escapes and a trailing newline; the reader must turn the escapes into a
    // real CRLF and accept the newline.
    auto signal = read_signal_response("{\"sdp\":\"v=0\\r\\no=- 1 1 IN IP4 0.0.0.0\\r\\n\"}\n");
    ASSERT_TRUE(signal);
    EXPECT_EQ(signal->sdp, "v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\n");
}

TEST(ServiceReplies, AnotherRecordsKeyDoesNotCount) {
    EXPECT_FALSE(read_start_response(R"({"state":"x"})"));
    EXPECT_FALSE(read_status_response(R"({"sdp":"x"})"));
    EXPECT_FALSE(read_signal_response(R"({"code":"x"})"));
}

TEST(ServiceReplies, EmptyStringAndOneElementArrayAreRecords) {
    auto status = read_status_response(R"({"state":""})");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->state, "");
    auto signal = read_signal_response(R"(["v=0"])");
    ASSERT_TRUE(signal);
    EXPECT_EQ(signal->sdp, "v=0");
}

TEST(ServiceReplies, FailureCarriesAReason) {
    auto start = read_start_response(R"({"code":"a","code":"a"})");
    ASSERT_FALSE(start);
    EXPECT_FALSE(start.error().reason.empty());
}

}  // namespace
}  // namespace lintova
