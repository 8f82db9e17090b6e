/*
 * Runs the page's real markup and script in a headless browser against the stub bridge and reads
 * back what the stub recorded. run_page copies index.html, app.js and bridge_stub.js into a
 * temporary directory. It writes the scenario after a runFor call that fixes the run length. It
 * loads the page with a budget of that length plus budget_margin and parses the JSON the stub
 * leaves in its stub-result element into a PageRun. calls_of and texts_of filter that record for
 * the tests.
 */
#include "tests/ui/page_harness.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/chromium.h"
#include "tests/support/temp_dir.h"

namespace lintova::test {
namespace {

// Set at build time; every page file is read from under it.
const std::filesystem::path source_dir = LINTOVA_SOURCE_DIR;

// Page time is cheap once the clock is virtual, so the margin can be wide.
constexpr std::chrono::milliseconds budget_margin = std::chrono::seconds(30);

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The page's own markup, with the stand-in bridge and the scenario loaded just before app.js,
// where the shell's bridge object would already be in place.
std::expected<std::string, std::string> harness_markup() {
    std::string markup = read_file(source_dir / "ui/index.html");
    const std::string app_script = "<script src=\"app.js\"></script>";
    const auto at = markup.find(app_script);
    // The insertion keys on this exact tag text, so a differently written tag ends the run with an
    // error rather than running the page without the stub.
    if (at == std::string::npos) return std::unexpected("ui/index.html does not load app.js");
    markup.insert(at,
                  "<script src=\"bridge_stub.js\"></script><script src=\"scenario.js\"></script>");
    return markup;
}

std::expected<PageRun, std::string> read_result(const std::string& dom) {
    const std::string open = "<pre id=\"stub-result\">";
    const auto begin = dom.find(open);
    // When begin is npos, searching from npos also yields npos, so the one check below catches a
    // missing opening tag as well as a missing closing one.
    const auto end = dom.find("</pre>", begin);
    if (begin == std::string::npos || end == std::string::npos) {
        return std::unexpected("no stand-in bridge result in the page: " + dom);
    }
    // With exceptions off, malformed text gives a discarded value instead of throwing.
    const auto record = json::Value::parse(
        dom.substr(begin + open.size(), end - begin - open.size()), nullptr, false);
    if (record.is_discarded()) return std::unexpected("unreadable stand-in bridge result");
    // A record without ended came from a run cut short, whose calls and texts would be incomplete.
    if (!record.at("ended")) {
        return std::unexpected("the page run ended before its length of page time had passed");
    }
    return PageRun{.calls = record.at("calls"),
                   .changes = record.at("changes"),
                   .status = record.at("status"),
                   .code = record.at("code"),
                   .error = record.at("error"),
                   .consent_shown = record.at("consentShown")};
}

}  // namespace

// Keeps the recorded order, so index 0 is the earliest call of that name.
std::vector<json::Value> PageRun::calls_of(std::string_view name) const {
    std::vector<json::Value> matching;
    for (const auto& call : calls) {
        if (call.at("name") == name) matching.push_back(call);
    }
    return matching;
}

// Gives every text the element took in recorded order, repeats included.
std::vector<std::string> PageRun::texts_of(std::string_view element) const {
    std::vector<std::string> texts;
    for (const auto& change : changes.at(element)) texts.push_back(change.at("text"));
    return texts;
}

std::expected<PageRun, std::string> run_page(std::string_view scenario,
                                             std::chrono::milliseconds run_length) {
    const auto markup = harness_markup();
    if (!markup) return std::unexpected(markup.error());
    TempDir dir;
    write_file(dir.path() / "index.html", *markup);
    write_file(dir.path() / "app.js", read_file(source_dir / "ui/app.js"));
    write_file(dir.path() / "bridge_stub.js", read_file(source_dir / "tests/ui/bridge_stub.js"));
    // runFor comes first so the run length is set before any of the scenario's scripting runs.
    write_file(dir.path() / "scenario.js", "lintovaStub.runFor(" +
                                               std::to_string(run_length.count()) + ");\n" +
                                               std::string(scenario));
    // The budget starts about when the run does; the margin only has to cover the gap.
    const auto dom =
        dump_dom("file://" + (dir.path() / "index.html").string(), run_length + budget_margin);
    if (!dom) return std::unexpected(dom.error());
    return read_result(*dom);
}

}  // namespace lintova::test
