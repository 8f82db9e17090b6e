/*
 * Tests serve_asset against the embedded UI assets held in an AppContext. Each served body is
 * compared with the same file read from UI_FOLDER; for the HTML page, every style nonce
 * placeholder in that file is first replaced with the caller's nonce. Other cases check the
 * content security policy that is returned, how a configured policy is merged, and that unknown
 * paths, paths without a leading slash and assets that fail to decompress are not served.
 */
#include "platform/shell/asset_server.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "config/app_context.h"
#include "config/generated.h"

namespace lintova::shell {
namespace {

// Reads the whole file in binary mode so its bytes can match the embedded copy exactly; a file
// that cannot be opened gives an empty string.
std::string read_page(const char* name) {
    std::ifstream in(std::string(UI_FOLDER) + "/" + name, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // The next search starts after the inserted text, so a replacement that contains from is not
    // replaced again; e.g. from "x" to "xx" on "x" gives "xx" and stops.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

class AssetServerTest : public ::testing::Test {
  protected:
    // Rebuilt for each test, so a test may change the config or assets without affecting the
    // others.
    AppContext context_ = config::generate_app_context(generated::embedded_assets());
};

TEST_F(AssetServerTest, ServesThePageFilesDecompressedWithTheNonce) {
    std::string page = read_page("index.html");
    replace_all(page, kStyleNoncePlaceholder, "n1");
    const auto html = serve_asset(context_, "/index.html", "n1");
    ASSERT_TRUE(html.has_value());
    EXPECT_EQ(html->mime_type, "text/html");
    EXPECT_EQ(html->body, page);

    const auto script = serve_asset(context_, "/app.js", "n2");
    ASSERT_TRUE(script.has_value());
    EXPECT_EQ(script->mime_type, "text/javascript");
    // app.js is expected byte for byte as stored, with no nonce substitution.
    EXPECT_EQ(script->body, read_page("app.js"));

    EXPECT_FALSE(serve_asset(context_, "/missing.js", "n").has_value());
    // The file exists, but a path without the leading slash is not found.
    EXPECT_FALSE(serve_asset(context_, "index.html", "n").has_value());
}

TEST_F(AssetServerTest, PolicyIsTheConfiguredOneWithHashAndNonce) {
    ASSERT_EQ(context_.assets.global_script_hashes.size(), 1u);
    const std::string hash = context_.assets.global_script_hashes.front();
    // A quoted base64 SHA-256 digest: 43 characters followed by one '=' of padding.
    EXPECT_TRUE(std::regex_match(hash, std::regex("'sha256-[A-Za-z0-9+/]{43}='")));
    for (const auto& file : context_.assets.files) EXPECT_TRUE(file.script_hashes.empty());
    // With the default policy, script-src gains the global hash and style-src gains 'nonce-abc',
    // taken from the nonce argument.
    EXPECT_EQ(serve_asset(context_, "/index.html", "abc")->content_security_policy,
              "default-src 'self'; style-src 'self' 'unsafe-inline' 'nonce-abc'; script-src "
              "'self' " +
                  hash);
}

TEST_F(AssetServerTest, PolicyGainsDirectivesItLacks) {
    // Surrounding spaces and the trailing ';' are dropped, and the missing script-src and
    // style-src directives are appended in that order; style-src holds only the nonce.
    context_.config.content_security_policy = " default-src 'none' ;";
    EXPECT_EQ(serve_asset(context_, "/app.js", "x")->content_security_policy,
              "default-src 'none'; script-src " + context_.assets.global_script_hashes.front() +
                  "; style-src 'nonce-x'");
}

TEST_F(AssetServerTest, CorruptAssetIsNotServed) {
    // Text that is not valid brotli makes decompression fail, so the asset is absent rather than
    // served garbled.
    context_.assets.files.front().compressed = "not brotli";
    EXPECT_FALSE(serve_asset(context_, context_.assets.files.front().path, "n").has_value());
}

}  // namespace
}  // namespace lintova::shell
