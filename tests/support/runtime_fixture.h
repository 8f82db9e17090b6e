#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "platform/runtime/runtime.h"

namespace lintova::test {

// A fixture with a runtime of its own, shut down after each test.
class RuntimeFixture : public testing::Test {
  protected:
    void SetUp() override {
        auto created = runtime::Runtime::create();
        ASSERT_TRUE(created) << created.error();
        runtime_.emplace(std::move(*created));
    }

    runtime::Handle handle() const { return runtime_->handle(); }

    std::optional<runtime::Runtime> runtime_;
};

}  // namespace lintova::test
