/*
 * Checks that write_session_view writes a session's code and then its state as one compact JSON
 * object, and that a quotation mark in the code comes out escaped.
 */
#include "src/main/session_view.h"

#include <gtest/gtest.h>

namespace lintova {
namespace {

TEST(SessionView, WritesCodeThenStateCompactly) {
    EXPECT_EQ(write_session_view({"482-113", "waiting_for_technician"}),
              R"({"code":"482-113","state":"waiting_for_technician"})");
}

TEST(SessionView, EscapesAQuotationMarkInTheCode) {
    EXPECT_EQ(write_session_view({"a\"b", "consent_granted"}),
              R"({"code":"a\"b","state":"consent_granted"})");
}

}  // namespace
}  // namespace lintova
