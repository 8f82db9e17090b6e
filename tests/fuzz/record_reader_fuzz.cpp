#include <array>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/json/reader.h"

namespace {

using lintova::json::RecordKey;
using lintova::json::RecordStrings;

constexpr std::array identity_keys = {RecordKey{"device_id", true}, RecordKey{"remote_id", false},
                                      RecordKey{"signing_key", true}};
constexpr std::array reply_keys = {RecordKey{"code", true}};

// The library's out_of_range error for a number that does not fit a double.
constexpr int number_overflow = 406;

// What the reading rules make of the library's parse events. The library itself has no
// nesting limit, no record keys and no rule against repeated keys, so those are decided here.
class RecordOracle : public nlohmann::json_sax<nlohmann::json> {
  public:
    explicit RecordOracle(std::span<const RecordKey> keys) : keys_(keys), values_(keys.size()) {}

    // Whether the library could not tell, because it failed on a number beyond a double.
    bool overflowed() const { return overflow_; }
    const RecordStrings& values() const { return values_; }

    bool null() override { return value(nullptr); }
    bool boolean(bool) override { return value(nullptr); }
    bool number_integer(number_integer_t) override { return value(nullptr); }
    bool number_unsigned(number_unsigned_t) override { return value(nullptr); }
    bool number_float(number_float_t, const string_t&) override { return value(nullptr); }
    bool string(string_t& text) override { return value(&text); }
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override { return open(Form::object); }
    bool start_array(std::size_t) override { return open(Form::array); }

    bool key(string_t& name) override {
        if (depth_ != record_level) return true;
        current_ = nullptr;
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            if (keys_[i].name != name) continue;
            if (values_[i]) return false;
            current_ = &values_[i];
        }
        return true;
    }

    bool end_object() override {
        if (depth_-- != record_level) return true;
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            if (keys_[i].required && !values_[i]) return false;
        }
        return true;
    }

    bool end_array() override { return depth_-- != record_level || elements_ == keys_.size(); }

    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::json::exception& error) override {
        overflow_ = error.id == number_overflow;
        return false;
    }

  private:
    enum class Form { object, array };
    static constexpr std::size_t record_level = 1;

    bool open(Form form) {
        if (depth_ == 0) {
            form_ = form;
        } else if (!value(nullptr)) {
            return false;
        }
        return ++depth_ <= lintova::json::max_nesting_depth;
    }

    // Every value but the outermost container; `text` is set for a string only.
    bool value(const std::string* text) {
        if (depth_ == 0) return false;  // only a container holds a record
        if (depth_ != record_level) return true;
        std::optional<std::string>* slot = current_;
        if (form_ == Form::array) {
            if (elements_ == keys_.size()) return false;
            slot = &values_[elements_++];
        }
        if (slot == nullptr) return true;  // an unknown key's value, skipped whatever it is
        if (text == nullptr) return false;
        *slot = *text;
        return true;
    }

    std::span<const RecordKey> keys_;
    RecordStrings values_;
    Form form_ = Form::object;
    std::size_t depth_ = 0;
    std::size_t elements_ = 0;
    std::optional<std::string>* current_ = nullptr;
    bool overflow_ = false;
};

void compare_with_library(std::string_view text, std::span<const RecordKey> keys) {
    auto ours = lintova::json::read_string_record(text, keys);
    // Where the library departs from the rules on purpose, the rules alone decide: it takes a
    // byte 0 for the end of the text, though JSON has no place for one, and it skips a leading
    // byte-order mark, which the rules do not count as white space.
    if (text.contains('\0') || text.starts_with("\xEF\xBB\xBF")) {
        if (ours) __builtin_trap();
        return;
    }
    // It converts every number, so one beyond a double fails there while ours only checks its
    // form: no verdict to compare.
    RecordOracle oracle(keys);
    bool accepted = nlohmann::json::sax_parse(text.begin(), text.end(), &oracle);
    if (oracle.overflowed()) return;
    if (ours.has_value() != accepted) __builtin_trap();
    if (ours && *ours != oracle.values()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    compare_with_library(text, identity_keys);
    compare_with_library(text, reply_keys);
    // A string alone is no record; as a reply's one array element its decoding is compared too.
    compare_with_library("[" + std::string(text) + "]", reply_keys);
    return 0;
}
