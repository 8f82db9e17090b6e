#include "platform/json/writer.h"

#include <gtest/gtest.h>

#include <string>

namespace lintova::json {
namespace {

struct EscapeCase {
    std::string text;
    std::string written;
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << testing::PrintToString(c.text); }

class StringEscaping : public testing::TestWithParam<EscapeCase> {};

TEST_P(StringEscaping, WritesExactBytes) {
    std::string out;
    append_string(out, GetParam().text);
    EXPECT_EQ(out, GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StringEscaping,
    testing::Values(EscapeCase{"", R"("")"}, EscapeCase{"plain", R"("plain")"},
                    EscapeCase{"a\"b", R"("a\"b")"}, EscapeCase{"a\\b", R"("a\\b")"},
                    EscapeCase{"\b\t\n\f\r", R"("\b\t\n\f\r")"},
                    EscapeCase{std::string("\0", 1), R"("\u0000")"},
                    EscapeCase{"\x01\x0b\x1f", R"("\u0001\u000b\u001f")"},
                    EscapeCase{"/", R"("/")"}, EscapeCase{"\x7f", "\"\x7f\""},
                    EscapeCase{"gr\xC3\xBC\xC3\x9F \xE2\x80\x94 \xF0\x9F\x98\x80",
                               "\"gr\xC3\xBC\xC3\x9F \xE2\x80\x94 \xF0\x9F\x98\x80\""}));

TEST(WriteObject, SortsKeysByByteAndIsCompact) {
    std::map<std::string, Field> fields = {{"name", std::string("Customer device")},
                                           {"allow", true},
                                           {"Zed", false},
                                           {"\xC3\xA9", std::string("e")},
                                           {"code", std::string("a\nb")}};
    EXPECT_EQ(write_object(fields),
              "{\"Zed\":false,\"allow\":true,\"code\":\"a\\nb\",\"name\":\"Customer "
              "device\",\"\xC3\xA9\":\"e\"}");
}

TEST(WriteObject, EmptyMapIsEmptyObject) { EXPECT_EQ(write_object({}), "{}"); }

TEST(WriteStringMembers, KeepsTheGivenOrder) {
    EXPECT_EQ(write_string_members({{"state", "x"}, {"code", "\"q\""}}),
              R"({"state":"x","code":"\"q\""})");
}

}  // namespace
}  // namespace lintova::json
