#include "platform/json/reader.h"

#include <algorithm>
#include <cstddef>
#include <nlohmann/json.hpp>

namespace lintova::json {

namespace {

constexpr std::size_t max_depth = 128;
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// Collects the strings of one record from the parser's events. Everything below the
// record's own level is only counted, so skipped values of any type cost no memory.
class RecordHandler {
  public:
    using Json = nlohmann::json;

    explicit RecordHandler(std::span<const RecordKey> keys) : keys_(keys), values_(keys.size()) {}

    bool null() { return scalar(); }
    bool boolean(bool) { return scalar(); }
    bool number_integer(Json::number_integer_t) { return scalar(); }
    bool number_unsigned(Json::number_unsigned_t) { return scalar(); }
    bool number_float(Json::number_float_t, const Json::string_t&) { return scalar(); }
    bool binary(Json::binary_t&) { return scalar(); }

    bool string(Json::string_t& text) {
        if (depth_ != 1) return scalar();
        if (form_ == Form::array) return take_element(text);
        if (!pending_) return true;
        values_[*pending_] = std::move(text);
        pending_.reset();
        return true;
    }

    bool start_object(std::size_t) { return open(Form::object); }
    bool start_array(std::size_t) { return open(Form::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(Json::string_t& name) {
        if (depth_ != 1) return true;
        auto found = std::ranges::find(keys_, std::string_view(name), &RecordKey::name);
        if (found == keys_.end()) return true;
        std::size_t index = static_cast<std::size_t>(found - keys_.begin());
        if (values_[index]) return fail("key \"" + name + "\" occurs twice");
        pending_ = index;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        return fail(error.what());
    }

    std::expected<RecordStrings, ReadError> result(bool parsed) && {
        if (!parsed) return std::unexpected(ReadError{std::move(error_)});
        return std::move(values_);
    }

  private:
    enum class Form { none, object, array };

    bool scalar() {
        if (depth_ == 0) return fail("the value is neither an object nor an array");
        if (depth_ == 1 && (form_ == Form::array || pending_)) return fail_not_string();
        return true;
    }

    bool open(Form form) {
        if (depth_ == 1 && (form_ == Form::array || pending_)) return fail_not_string();
        if (depth_ == max_depth) return fail("values are nested too deeply");
        if (depth_ == 0) form_ = form;
        ++depth_;
        return true;
    }

    bool close() {
        --depth_;
        if (depth_ != 0) return true;
        if (form_ == Form::array) {
            if (elements_ != keys_.size()) return fail("the array has too few elements");
            return true;
        }
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            if (keys_[i].required && !values_[i]) {
                return fail("key \"" + std::string(keys_[i].name) + "\" is missing");
            }
        }
        return true;
    }

    bool take_element(Json::string_t& text) {
        if (elements_ == keys_.size()) return fail("the array has too many elements");
        values_[elements_++] = std::move(text);
        return true;
    }

    bool fail_not_string() { return fail("a record value is not a string"); }

    bool fail(std::string reason) {
        error_ = std::move(reason);
        return false;
    }

    std::span<const RecordKey> keys_;
    RecordStrings values_;
    Form form_ = Form::none;
    std::size_t depth_ = 0;
    std::size_t elements_ = 0;
    std::optional<std::size_t> pending_;
    std::string error_;
};

}  // namespace

std::expected<RecordStrings, ReadError> read_string_record(std::string_view text,
                                                           std::span<const RecordKey> keys) {
    // The parser would skip a byte-order mark; the agent's formats do not allow one.
    if (text.starts_with(byte_order_mark)) {
        return std::unexpected(ReadError{"the text starts with a byte-order mark"});
    }
    RecordHandler handler(keys);
    bool parsed = nlohmann::json::sax_parse(text.begin(), text.end(), &handler);
    return std::move(handler).result(parsed);
}

}  // namespace lintova::json
