#include "tests/support/support_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/http/client.h"
#include "tests/support/eventually.h"

namespace lintova::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* code = "ABCD-EFGH";

// A test that finds a request in the service's log reads the state that request made: a
// consent still held back by a delay is not there yet.
TEST(SupportServiceLog, ShowsARequestOnlyOnceItHasBeenApplied) {
    SupportService service;
    ASSERT_TRUE(http::post_json(service.origin() + "/v1/tessel/start",
                                R"({"code":"ABCD-EFGH","device_id":"d","name":"n",)"
                                R"("platform":"windows","public_key":"k"})"));
    service.request_connection(code);
    service.set_fault({.delay_seconds = 5, .path_contains = "/consent"});
    std::thread customer([&] {
        http::post_json(service.origin() + "/v1/tessel/ABCD-EFGH/consent",
                        R"({"public_key":"k","allow":true})");
    });
    const bool logged = eventually(60s, [&] {
        const auto requests = service.received();
        return std::ranges::any_of(requests, [](const ReceivedRequest& request) {
            return request.path.ends_with("/consent");
        });
    });
    const auto state = service.state(code);
    customer.join();
    ASSERT_TRUE(logged);
    EXPECT_EQ(state, "consent_granted");
}

}  // namespace
}  // namespace lintova::test
