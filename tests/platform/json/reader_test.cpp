#include "platform/json/reader.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace lintova::json {
namespace {

constexpr std::array identity_keys = {RecordKey{"device_id", true}, RecordKey{"remote_id", false},
                                      RecordKey{"signing_key", true}};
constexpr std::array reply_keys = {RecordKey{"code", true}};

constexpr std::string_view identity_members =
    R"("device_id":"d","remote_id":"r","signing_key":"k")";
constexpr std::string_view reply_members = R"("code":"c")";

std::string object(std::string_view members) { return "{" + std::string(members) + "}"; }

std::string nested_arrays(std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

// One reading rule, shown once on each of the two record shapes the agent reads.
struct RuleCase {
    std::string rule;
    std::string identity_text;
    bool identity_accepted;
    std::string reply_text;
    bool reply_accepted;
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.rule; }

std::vector<RuleCase> rule_cases() {
    const std::string identity = object(identity_members);
    const std::string reply = object(reply_members);
    return {
        {"compact_object", identity, true, reply, true},
        {"white_space_around", " \t\r\n" + identity + "\n\r\t ", true, " \n" + reply + "\n", true},
        {"other_white_space_after", identity + "\f", false, reply + "\v", false},
        {"byte_order_mark", "\xEF\xBB\xBF" + identity, false, "\xEF\xBB\xBF" + reply, false},
        {"second_value_after", identity + identity, false, reply + " {}", false},
        {"stray_byte_after", identity + "x", false, reply + "]", false},
        {"empty_text", "", false, "", false},
        {"only_white_space", " \n\t", false, "\r\n", false},
        {"null_value", "null", false, "null", false},
        {"string_value", R"("d")", false, R"("c")", false},
        {"number_value", "136", false, "0", false},
        {"known_key_twice_same_value",
         object(std::string(identity_members) + R"(,"device_id":"d")"), false,
         object(R"("code":"c","code":"c")"), false},
        {"unknown_key_twice", object(std::string(identity_members) + R"(,"x":1,"x":2)"), true,
         object(R"("x":1,"code":"c","x":2)"), true},
        {"unknown_keys_of_every_type",
         object(R"("n":1.5e3,"z":null,"t":true,"o":{"device_id":7},"a":[{"b":[]}],)" +
                std::string(identity_members)),
         true, object(R"("n":-1,"o":{"code":null},"a":["c","d"],)" + std::string(reply_members)),
         true},
        {"key_differs_in_case", R"({"Device_id":"d","signing_key":"k"})", false, R"({"Code":"c"})",
         false},
        {"escaped_key_name", R"({"device\u005fid":"d","signing_key":"k"})", true,
         R"({"\u0063ode":"c"})", true},
        {"known_key_null", R"({"device_id":null,"signing_key":"k"})", false, R"({"code":null})",
         false},
        {"known_key_number", R"({"device_id":"d","signing_key":5})", false, R"({"code":5})", false},
        {"known_key_container", R"({"device_id":["d"],"signing_key":"k"})", false, R"({"code":{}})",
         false},
        {"required_key_missing", R"({"device_id":"d","remote_id":"r"})", false, "{}", false},
        {"optional_key_missing", R"({"device_id":"d","signing_key":"k"})", true, R"({"other":"c"})",
         false},
        {"array_of_exact_count", R"(["d","r","k"])", true, R"(["c"])", true},
        {"array_too_short", R"(["d","k"])", false, "[]", false},
        {"array_too_long", R"(["d","r","k","x"])", false, R"(["c","c"])", false},
        {"array_non_string", R"(["d",null,"k"])", false, R"([["c"]])", false},
        {"nesting_128_levels",
         object(R"("x":)" + nested_arrays(127) + "," + std::string(identity_members)), true,
         object(R"("x":)" + nested_arrays(127) + "," + std::string(reply_members)), true},
        {"nesting_129_levels",
         object(R"("x":)" + nested_arrays(128) + "," + std::string(identity_members)), false,
         object(R"("x":)" + nested_arrays(128) + "," + std::string(reply_members)), false},
        {"invalid_utf8_in_value", "{\"device_id\":\"\xC3\",\"signing_key\":\"k\"}", false,
         "{\"code\":\"\xED\xA0\x80\"}", false},
        {"invalid_utf8_in_skipped_value", object("\"x\":\"\xFF\"," + std::string(identity_members)),
         false, object("\"x\":[\"\xC0\xAF\"]," + std::string(reply_members)), false},
        {"unpaired_surrogate_escape", R"({"device_id":"\ud800","signing_key":"k"})", false,
         R"({"code":"\udc00x"})", false},
        {"paired_surrogate_escape", R"({"device_id":"\ud83d\ude00","signing_key":"k"})", true,
         R"({"code":"\ud83d\ude00"})", true},
        {"raw_control_character", "{\"device_id\":\"a\nb\",\"signing_key\":\"k\"}", false,
         "{\"code\":\"\t\"}", false},
        {"comment", "/**/" + identity, false, reply + "//", false},
    };
}

class ReadingRule : public testing::TestWithParam<RuleCase> {};

TEST_P(ReadingRule, AppliesToIdentityRecord) {
    auto read = read_string_record(GetParam().identity_text, identity_keys);
    EXPECT_EQ(read.has_value(), GetParam().identity_accepted)
        << (read ? "accepted" : read.error().reason);
}

TEST_P(ReadingRule, AppliesToReplyRecord) {
    auto read = read_string_record(GetParam().reply_text, reply_keys);
    EXPECT_EQ(read.has_value(), GetParam().reply_accepted)
        << (read ? "accepted" : read.error().reason);
}

INSTANTIATE_TEST_SUITE_P(Rules, ReadingRule, testing::ValuesIn(rule_cases()),
                         [](const auto& info) { return info.param.rule; });

TEST(ReadStringRecord, GivesValuesInKeyOrderWithEscapesDecoded) {
    auto read = read_string_record(
        R"({"signing_key":"k","x":{},"device_id":"a\u0041\n\"\u00e9","remote_id":""})",
        identity_keys);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (RecordStrings{"aA\n\"\xC3\xA9", "", "k"}));
}

TEST(ReadStringRecord, LeavesAbsentOptionalKeyEmpty) {
    auto read = read_string_record(R"({"device_id":"d","signing_key":"k"})", identity_keys);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (RecordStrings{"d", std::nullopt, "k"}));
}

TEST(ReadStringRecord, ReadsArrayFormInKeyOrder) {
    auto read = read_string_record(R"(["d","","k"])", identity_keys);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (RecordStrings{"d", "", "k"}));
}

TEST(ReadStringRecord, SurvivesVeryDeepInputWithoutRecursing) {
    std::string deep =
        object(R"("x":)" + nested_arrays(1'000'000) + "," + std::string(reply_members));
    EXPECT_FALSE(read_string_record(deep, reply_keys));
}

}  // namespace
}  // namespace lintova::json
