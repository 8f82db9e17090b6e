#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lintova::json {

// Reads the tokens of a JSON text (RFC 8259) byte by byte. A number is checked for its form
// only: nothing the agent reads takes a number, so none is converted and none can be out of
// range. A byte 0 is a byte like any other, so it never ends the text early.
class Scanner {
  public:
    explicit Scanner(std::string_view text) : text_(text) {}

    // Skips space, tab, line feed and carriage return, and nothing else.
    void skip_space();
    bool at_end() const { return position_ == text_.size(); }
    // The next byte, or 0 at the end.
    char peek() const { return at_end() ? '\0' : text_[position_]; }
    // Consumes `c` when it is the next byte.
    bool take(char c);

    // Each consumes one token of its kind; false when the bytes there are not one.
    bool string(std::string& decoded);
    bool number();
    bool literal();

  private:
    bool escape(std::string& decoded);
    bool unicode_escape(std::string& decoded);
    bool hex_unit(std::uint32_t& unit);
    bool utf8_sequence(unsigned char lead, std::string& decoded);
    bool digits();

    std::string_view text_;
    std::size_t position_ = 0;
};

}  // namespace lintova::json
