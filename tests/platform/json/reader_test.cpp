#include "platform/json/reader.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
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
        {"white_space_between_tokens", "{ \"device_id\" :\t\"d\" ,\r\n\"signing_key\"\n:\n\"k\"\n}",
         true, "{\"x\" : [ ] , \"code\" : \"c\" }", true},
        {"white_space_in_array_form", R"([ "d" ,"r", "k" ])", true, "[\n\"c\"\n]", true},
        {"other_white_space_after", identity + "\f", false, reply + "\v", false},
        {"byte_order_mark", "\xEF\xBB\xBF" + identity, false, "\xEF\xBB\xBF" + reply, false},
        {"second_value_after", identity + identity, false, reply + " {}", false},
        {"stray_byte_after", identity + "x", false, reply + "]", false},
        {"nul_byte_after", identity + '\0' + "{}", false, reply + '\0' + "garbage{{{", false},
        {"nul_byte_among_white_space_after", identity + std::string("\0 ", 2), false,
         reply + " \n" + '\0', false},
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
        {"skipped_numbers_beyond_double",
         object(R"("x":[1E+400,-)" + std::string(400, '9') + "]," + std::string(identity_members)),
         true, R"({"x":1e400,"code":"c"})", true},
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

// Values under unknown keys are skipped but must still be JSON.
struct SkippedValueCase {
    std::string value;
    bool valid;
};

void PrintTo(const SkippedValueCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.value);
}

class SkippedValue : public testing::TestWithParam<SkippedValueCase> {};

TEST_P(SkippedValue, IsCheckedInBothRecords) {
    const std::string& value = GetParam().value;
    auto identity = read_string_record(
        object(R"("x":)" + value + "," + std::string(identity_members)), identity_keys);
    auto reply = read_string_record(object(R"("x":[)" + value + "]," + std::string(reply_members)),
                                    reply_keys);
    EXPECT_EQ(identity.has_value(), GetParam().valid);
    EXPECT_EQ(reply.has_value(), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(
    Values, SkippedValue,
    testing::Values(SkippedValueCase{"0", true}, SkippedValueCase{"-0", true},
                    SkippedValueCase{"-12.50e-3", true}, SkippedValueCase{"1E+08", true},
                    SkippedValueCase{"1e-400", true}, SkippedValueCase{"true", true},
                    SkippedValueCase{"false", true}, SkippedValueCase{"null", true},
                    SkippedValueCase{R"("\/\b\f\n\r\t\"\\\u00E9")", true},
                    SkippedValueCase{R"({ "a" : [ 1 , {} , [ ] ] , "b" : null })", true},
                    SkippedValueCase{"01", false}, SkippedValueCase{"1.", false},
                    SkippedValueCase{".5", false}, SkippedValueCase{"+1", false},
                    SkippedValueCase{"-", false}, SkippedValueCase{"1e", false},
                    SkippedValueCase{"1e+", false}, SkippedValueCase{"0x1", false},
                    SkippedValueCase{"NaN", false}, SkippedValueCase{"-Infinity", false},
                    SkippedValueCase{"tru", false}, SkippedValueCase{"nulls", false},
                    SkippedValueCase{"True", false}, SkippedValueCase{"'a'", false},
                    SkippedValueCase{R"("\x")", false}, SkippedValueCase{R"("\u12G4")", false},
                    SkippedValueCase{R"("\u12")", false}, SkippedValueCase{R"("open)", false},
                    SkippedValueCase{"[1,]", false}, SkippedValueCase{"[,1]", false},
                    SkippedValueCase{"[1 2]", false}, SkippedValueCase{"[", false},
                    SkippedValueCase{R"({"a"})", false}, SkippedValueCase{R"({"a":})", false},
                    SkippedValueCase{R"({"a":1,})", false}, SkippedValueCase{R"({"a" 1})", false},
                    SkippedValueCase{"{1:2}", false}, SkippedValueCase{"{,}", false},
                    SkippedValueCase{R"({"a":1])", false}));

// A record value's escapes are decoded and its raw bytes must be well-formed UTF-8.
struct StringCase {
    std::string literal;
    std::optional<std::string> decoded;
};

void PrintTo(const StringCase& c, std::ostream* os) { *os << testing::PrintToString(c.literal); }

class RecordString : public testing::TestWithParam<StringCase> {};

TEST_P(RecordString, IsDecodedOrRefused) {
    auto read = read_string_record("[" + GetParam().literal + "]", reply_keys);
    ASSERT_EQ(read.has_value(), GetParam().decoded.has_value());
    if (read) {
        EXPECT_EQ(read->front(), GetParam().decoded);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Strings, RecordString,
    testing::Values(
        StringCase{R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        StringCase{R"("\u0000")", std::string(1, '\0')},
        StringCase{R"("\u00e9\u20AC\uffff")", "\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBF"},
        StringCase{R"("\udbff\udfff")", "\xF4\x8F\xBF\xBF"},
        StringCase{R"("\ud800\u0041")", std::nullopt}, StringCase{R"("\ud800x")", std::nullopt},
        StringCase{"\"\xC2\x80\xDF\xBF\"", "\xC2\x80\xDF\xBF"},
        StringCase{"\"\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\"",
                   "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80"},
        StringCase{"\"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\"", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        StringCase{"\"\x7F\"", "\x7F"}, StringCase{"\"\xC1\xBF\"", std::nullopt},
        StringCase{"\"\xE0\x9F\xBF\"", std::nullopt},
        StringCase{"\"\xF0\x8F\xBF\xBF\"", std::nullopt},
        StringCase{"\"\xF4\x90\x80\x80\"", std::nullopt},
        StringCase{"\"\xF5\x80\x80\x80\"", std::nullopt}, StringCase{"\"\xE2\x82\"", std::nullopt},
        StringCase{"\"\x80\"", std::nullopt}, StringCase{"\"\xC3\x28\"", std::nullopt},
        StringCase{std::string("\"\0\"", 3), std::nullopt}, StringCase{"\"\x1F\"", std::nullopt}));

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
