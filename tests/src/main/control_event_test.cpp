/*
 * Tests read_control_event, which turns a JSON value into one of three variants: pointer, click or
 * key. An event comes either as an object tagged by "type" or as an array with the tag first and
 * the fields in declaration order. Pointer width and height must be unsigned 32-bit integers
 * written without fraction or exponent. Refusals carry a message naming the missing field, the
 * unknown variant, or the wrong type or value.
 */
#include "src/main/control_event.h"

#include <gtest/gtest.h>

namespace lintova {
namespace {

using Pointer = ControlEvent::Pointer;

// Reports the parse error on failure and returns the pointer alternative of the event.
ControlEvent::Pointer read_pointer(const char* text) {
    auto event = read_control_event(json::Value::parse(text));
    EXPECT_TRUE(event.has_value()) << text << ": " << event.error();
    return std::get<Pointer>(event->variant);
}

TEST(ReadControlEvent, ReadsEachVariantAsObjectAndAsArray) {
    const Pointer pointer =
        read_pointer(R"({"type":"pointer","x":0.5,"y":1,"width":1920,"height":0})");
    EXPECT_EQ(pointer.x, 0.5);
    EXPECT_EQ(pointer.y, 1.0);
    EXPECT_EQ(pointer.width, 1920u);
    EXPECT_EQ(pointer.height, 0u);

    // Array order is tag, x, y, width, height; 4294967295 is the largest u32, and the doubles
    // accept negatives and exponents.
    const Pointer listed = read_pointer(R"(["pointer",-3,2.5e0,4294967295,7])");
    EXPECT_EQ(listed.x, -3.0);
    EXPECT_EQ(listed.y, 2.5);
    EXPECT_EQ(listed.width, 4294967295u);

    // An empty button string is read as given; interpreting the button is left to the input side.
    auto click = read_control_event(json::Value::parse(R"({"type":"click","button":""})"));
    ASSERT_TRUE(click.has_value());
    EXPECT_EQ(std::get<ControlEvent::Click>(click->variant).button, "");
    auto key = read_control_event(json::Value::parse(R"(["key","é"])"));
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(std::get<ControlEvent::Key>(key->variant).key, "é");
}

// timestamp, and button, which belongs to the click variant, are both skipped without error.
TEST(ReadControlEvent, IgnoresKeysThatAreNoFieldOfTheVariant) {
    const Pointer pointer = read_pointer(
        R"({"timestamp":12,"type":"pointer","x":0,"y":0,"width":1,"height":2,"button":"left"})");
    EXPECT_EQ(pointer.height, 2u);
}

TEST(ReadControlEvent, RefusesWrongShapes) {
    // Covers non-container values, a missing or wrong-case tag, missing fields, a wrong type for
    // each field, widths with a fraction, an exponent, a negative sign or a value past 4294967295,
    // arrays one element short or long, and an event nested inside an array.
    const char* refused[] = {
        R"("pointer")",
        R"(null)",
        R"(17)",
        R"({})",
        R"([])",
        R"({"x":0.5})",
        R"({"type":"Pointer","x":0,"y":0,"width":1,"height":1})",
        R"({"type":"scroll"})",
        R"({"type":7,"key":"a"})",
        R"({"type":"pointer","x":0,"y":0,"width":1920})",
        R"({"type":"pointer","x":"0","y":0,"width":1,"height":1})",
        R"({"type":"pointer","x":0,"y":null,"width":1,"height":1})",
        R"({"type":"pointer","x":0,"y":0,"width":1920.0,"height":1})",
        R"({"type":"pointer","x":0,"y":0,"width":1e3,"height":1})",
        R"({"type":"pointer","x":0,"y":0,"width":-1,"height":1})",
        R"({"type":"pointer","x":0,"y":0,"width":4294967296,"height":1})",
        R"({"type":"pointer","x":0,"y":0,"width":1,"height":true})",
        R"({"type":"click"})",
        R"({"type":"click","button":1})",
        R"({"type":"key","key":["a"]})",
        R"(["pointer",0,0,1])",
        R"(["pointer",0,0,1,1,1])",
        R"(["key"])",
        R"(["key","a","b"])",
        R"([{"type":"key","key":"a"}])",
    };
    // Every refusal must also explain itself with a non-empty message.
    for (const char* text : refused) {
        auto event = read_control_event(json::Value::parse(text));
        EXPECT_FALSE(event.has_value()) << text;
        if (!event) {
            EXPECT_FALSE(event.error().empty()) << text;
        }
    }
}

TEST(ReadControlEvent, DescribesTheMismatch) {
    struct Case {
        const char* text;
        const char* description;
    };
    // The tag is checked first, then the variant's fields. Integers are range-checked against u32,
    // while a value written as a float is refused by type.
    const Case cases[] = {
        {R"({"x":1})", "missing field `type`"},
        {R"({"type":"key"})", "missing field `key`"},
        {R"({"type":"Pointer"})",
         "unknown variant `Pointer`, expected one of `pointer`, `click`, `key`"},
        {R"({"type":"pointer","x":0,"y":0,"width":-1,"height":1})",
         "invalid value: integer `-1`, expected u32"},
        {R"({"type":"pointer","x":0,"y":0,"width":1920.0,"height":1})",
         "invalid type: floating point `1920.0`, expected u32"},
    };
    for (const auto& [text, description] : cases) {
        auto event = read_control_event(json::Value::parse(text));
        ASSERT_FALSE(event.has_value()) << text;
        EXPECT_EQ(event.error(), description);
    }
}

}  // namespace
}  // namespace lintova
