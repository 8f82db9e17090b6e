/*
 * Checks that build_context_on_thread runs its builder on a separate thread named
 * "gen-app-context" with a stack of at least eight mebibytes, returning the built context. A
 * builder that throws yields ContextThreadError::build_failed instead of propagating the
 * exception.
 */
#include "src/main/context_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>
#include <string>

namespace lintova {
namespace {

TEST(ContextThread, BuildsOnANamedThreadWithAnEightMebibyteStack) {
    const pthread_t caller = pthread_self();
    bool other_thread = false;
    std::size_t stack_size = 0;
    // Linux thread names hold at most 15 characters plus the terminator, hence 16 bytes.
    char name[16] = {};
    auto context = build_context_on_thread([&] {
        other_thread = pthread_equal(pthread_self(), caller) == 0;
        pthread_attr_t attributes;
        // pthread_getattr_np is a GNU extension that reports the calling thread's actual
        // attributes, including its stack size.
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stack_size);
        pthread_attr_destroy(&attributes);
        pthread_getname_np(pthread_self(), name, sizeof name);
        shell::AppContext built;
        built.config.product_name = "built";
        return built;
    });
    ASSERT_TRUE(context.has_value());
    EXPECT_EQ(context->config.product_name, "built");
    EXPECT_TRUE(other_thread);
    // At least, because the system may round the requested stack size up.
    EXPECT_GE(stack_size, 8u * 1024 * 1024);
    EXPECT_EQ(std::string(name), "gen-app-context");
}

TEST(ContextThread, AFailingBuildIsReportedNotRethrown) {
    auto context = build_context_on_thread(
        []() -> shell::AppContext { throw std::runtime_error("out of memory"); });
    EXPECT_EQ(context.error(), ContextThreadError::build_failed);
}

}  // namespace
}  // namespace lintova
