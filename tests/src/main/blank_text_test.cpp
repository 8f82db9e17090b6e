#include "src/main/blank_text.h"

#include <gtest/gtest.h>

#include <string>

namespace lintova {
namespace {

TEST(IsBlank, OnlyUnicodeWhiteSpaceIsBlank) {
    const struct {
        std::string text;
        bool blank;
    } cases[] = {
        {"", true},
        {" \t\n\v\f\r", true},
        {"\u0085\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000", true},
        {" x ", false},
        {"\u200b", false},  // zero-width space is not white space
        {"\u180e", false},
        {"\xC2", false},              // cut short
        {"\xA0", false},              // a lone continuation byte
        {"\xC0\xA0", false},          // space in two bytes
        {"\xE0\x80\xA0", false},      // space in three bytes
        {"\xF0\x80\x80\xA0", false},  // space in four bytes
        {"\x80\x80\x80\xA0", false},
        {"\xF8\x80\x80\xA0", false},
    };
    for (const auto& [text, blank] : cases) {
        EXPECT_EQ(is_blank(text), blank) << testing::PrintToString(text);
    }
}

}  // namespace
}  // namespace lintova
