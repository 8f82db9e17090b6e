#include "platform/json/reader.h"

#include <algorithm>
#include <cstddef>

#include "platform/json/scanner.h"

namespace lintova::json {

namespace {

// Reads one record of string keys. Values under unknown keys are checked and skipped without
// recursing and without keeping anything of them.
class RecordReader {
  public:
    RecordReader(std::string_view text, std::span<const RecordKey> keys)
        : scan_(text), keys_(keys), values_(keys.size()) {}

    std::expected<RecordStrings, ReadError> read() && {
        scan_.skip_space();
        bool read = scan_.take('{')   ? object()
                    : scan_.take('[') ? array()
                                      : fail("the value is neither an object nor an array");
        if (read) {
            scan_.skip_space();
            if (!scan_.at_end()) read = fail("something other than white space follows the value");
        }
        if (!read) return std::unexpected(ReadError{std::move(error_)});
        return std::move(values_);
    }

  private:
    // The record's own object or array is the first level.
    static constexpr std::size_t record_level = 1;

    bool object() {
        scan_.skip_space();
        if (!scan_.take('}')) {
            do {
                if (!member()) return false;
                scan_.skip_space();
            } while (scan_.take(','));
            if (!scan_.take('}')) return fail("an object is not closed");
        }
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            if (keys_[i].required && !values_[i]) {
                return fail("key \"" + std::string(keys_[i].name) + "\" is missing");
            }
        }
        return true;
    }

    bool member() {
        if (!key()) return false;
        auto found = std::ranges::find(keys_, std::string_view(scratch_), &RecordKey::name);
        if (found == keys_.end()) return skip_value();
        auto& value = values_[static_cast<std::size_t>(found - keys_.begin())];
        if (value) return fail("key \"" + scratch_ + "\" occurs twice");
        return record_string(value.emplace());
    }

    bool array() {
        std::size_t elements = 0;
        scan_.skip_space();
        if (!scan_.take(']')) {
            do {
                if (elements == keys_.size()) return fail("the array has too many elements");
                scan_.skip_space();
                if (!record_string(values_[elements++].emplace())) return false;
                scan_.skip_space();
            } while (scan_.take(','));
            if (!scan_.take(']')) return fail("an array is not closed");
        }
        if (elements != keys_.size()) return fail("the array has too few elements");
        return true;
    }

    bool record_string(std::string& value) {
        if (scan_.peek() != '"') return fail("a record value is not a string");
        return scan_.string(value) || fail("a string is not valid");
    }

    // A member's name and its colon, the name left in scratch_.
    bool key() {
        scan_.skip_space();
        if (!scan_.string(scratch_)) return fail("an object key is not a valid string");
        scan_.skip_space();
        if (!scan_.take(':')) return fail("an object key is not followed by a colon");
        scan_.skip_space();
        return true;
    }

    bool skip_value() {
        // The closing byte of each container entered, innermost last.
        std::string open;
        while (true) {
            scan_.skip_space();
            char c = scan_.peek();
            if (c == '{' || c == '[') {
                if (record_level + open.size() == max_nesting_depth) {
                    return fail("values are nested too deeply");
                }
                scan_.take(c);
                open += c == '{' ? '}' : ']';
                scan_.skip_space();
                if (!scan_.take(open.back())) {
                    if (open.back() == '}' && !key()) return false;
                    continue;
                }
                open.pop_back();
            } else if (!skip_scalar(c)) {
                return false;
            }
            // The value is complete: close the containers that end here, then go on with the
            // next element of the innermost one still open.
            while (true) {
                if (open.empty()) return true;
                scan_.skip_space();
                if (scan_.take(',')) break;
                if (!scan_.take(open.back())) return fail("a container is not closed");
                open.pop_back();
            }
            if (open.back() == '}' && !key()) return false;
        }
    }

    bool skip_scalar(char c) {
        bool valid = c == '"'                             ? scan_.string(scratch_)
                     : c == '-' || (c >= '0' && c <= '9') ? scan_.number()
                                                          : scan_.literal();
        return valid || fail("a value is not valid JSON");
    }

    bool fail(std::string reason) {
        error_ = std::move(reason);
        return false;
    }

    Scanner scan_;
    std::span<const RecordKey> keys_;
    RecordStrings values_;
    std::string scratch_;
    std::string error_;
};

}  // namespace

std::expected<RecordStrings, ReadError> read_string_record(std::string_view text,
                                                           std::span<const RecordKey> keys) {
    return RecordReader(text, keys).read();
}

}  // namespace lintova::json
