// Build-time generator: turns the configuration source, the page files and the bundle
// icon into C++ data for the application context, so nothing is read at run time.
//   lintova_context_generator <config.json> <frontend folder or ""> <output.cpp>
#include <brotli/encode.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/semantic_version.h"
#include "platform/json/value.h"
#include "platform/shell/page_api.h"

namespace fs = std::filesystem;
using lintova::json::Value;

namespace {

constexpr int kIconSize = 16;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Every byte outside printable ASCII as a three-digit octal escape, which never runs on.
std::string cpp_literal(std::string_view bytes) {
    std::string literal = "std::string(\"";
    for (const unsigned char byte : bytes) {
        if (byte >= 0x20 && byte < 0x7f && byte != '"' && byte != '\\' && byte != '?') {
            literal += static_cast<char>(byte);
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\%03o", byte);
            literal += escape;
        }
    }
    return literal + "\", " + std::to_string(bytes.size()) + ")";
}

std::string brotli_compress(const std::string& data) {
    std::string output(BrotliEncoderMaxCompressedSize(data.size()), '\0');
    std::size_t size = output.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                               data.size(), reinterpret_cast<const std::uint8_t*>(data.data()),
                               &size, reinterpret_cast<std::uint8_t*>(output.data()))) {
        throw std::runtime_error("Brotli compression failed");
    }
    output.resize(size);
    return output;
}

// A CSP source expression: 'sha256-' and the Base64 of the digest.
std::string sha256_source(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    std::string base64(4 * ((length + 2) / 3) + 1, '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), digest, length);
    base64.resize(static_cast<std::size_t>(written));
    return "'sha256-" + base64 + "'";
}

std::string mime_type_of(const fs::path& path) {
    const auto extension = path.extension().string();
    if (extension == ".html") return "text/html";
    if (extension == ".js") return "text/javascript";
    if (extension == ".css") return "text/css";
    if (extension == ".png") return "image/png";
    throw std::runtime_error("no MIME type known for " + path.string());
}

std::vector<unsigned char> icon_rgba(const fs::path& png) {
    GError* error = nullptr;
    GdkPixbuf* loaded = gdk_pixbuf_new_from_file(png.c_str(), &error);
    if (loaded == nullptr) {
        std::string message = error != nullptr ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error("cannot load " + png.string() + ": " + message);
    }
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(loaded, kIconSize, kIconSize, GDK_INTERP_BILINEAR);
    GdkPixbuf* with_alpha = gdk_pixbuf_add_alpha(scaled, FALSE, 0, 0, 0);
    std::vector<unsigned char> rgba;
    const guchar* pixels = gdk_pixbuf_read_pixels(with_alpha);
    const int stride = gdk_pixbuf_get_rowstride(with_alpha);
    for (int row = 0; row < kIconSize; ++row)
        rgba.insert(rgba.end(), pixels + row * stride, pixels + row * stride + kIconSize * 4);
    g_object_unref(with_alpha);
    g_object_unref(scaled);
    g_object_unref(loaded);
    return rgba;
}

std::string string_list(const Value& array) {
    std::string list = "{";
    for (const auto& item : array) list += cpp_literal(item.get<std::string>()) + ", ";
    return list + "}";
}

std::string configuration_code(const Value& config) {
    const auto& app = config.at("app");
    const auto& windows = app.at("windows");
    if (windows.size() != 1) throw std::runtime_error("exactly one window is supported");
    const auto& window = windows.front();
    const auto& security = app.at("security");
    const auto dev_csp = security.value("dev_csp", Value());
    std::ostringstream code;
    code << "shell::AppConfig configuration() {\n    return {\n"
         << "        .product_name = " << cpp_literal(config.at("product_name").get<std::string>())
         << ",\n        .version = " << cpp_literal(config.at("version").get<std::string>())
         << ",\n        .identifier = " << cpp_literal(config.at("identifier").get<std::string>())
         << ",\n        .window = {.label = " << cpp_literal(window.at("label").get<std::string>())
         << ", .url = " << cpp_literal(window.at("url").get<std::string>())
         << ", .title = " << cpp_literal(window.at("title").get<std::string>())
         << ", .width = " << window.at("width").get<double>()
         << ", .height = " << window.at("height").get<double>()
         << ", .resizable = " << (window.at("resizable").get<bool>() ? "true" : "false") << "},\n"
         << "        .content_security_policy = "
         << cpp_literal(security.at("csp").get<std::string>()) << ",\n"
         << "        .development_content_security_policy = "
         << (dev_csp.is_null() ? "std::nullopt" : cpp_literal(dev_csp.get<std::string>())) << ",\n"
         << "        .global_page_api = "
         << (app.at("global_page_api").get<bool>() ? "true" : "false")
         << ",\n        .frontend_folder = "
         << cpp_literal(config.at("build").at("frontend_dist").get<std::string>()) << ",\n"
         << "        .bundle_icons = " << string_list(config.at("bundle").at("icon")) << ",\n"
         << "    };\n}\n\n";
    return code.str();
}

std::string package_code(const Value& config) {
    const auto version = config.at("version").get<std::string>();
    if (!lintova::config::parse_semantic_version(version))
        throw std::runtime_error("version " + version + " is not a semantic version");
    const auto& package = config.at("package");
    std::ostringstream code;
    code << "PackageSource package_source() {\n    return {"
         << cpp_literal(package.at("name").get<std::string>()) << ", " << cpp_literal(version)
         << ", " << cpp_literal(package.at("authors").get<std::string>()) << ", "
         << cpp_literal(package.at("description").get<std::string>()) << ", "
         << cpp_literal(package.at("package_name").get<std::string>()) << "};\n}\n\n";
    return code.str();
}

std::string icon_code(const fs::path& png) {
    const auto rgba = icon_rgba(png);
    std::ostringstream code;
    code << "shell::RgbaIcon default_window_icon() {\n    return {" << kIconSize << ", "
         << kIconSize << ", {";
    for (const auto byte : rgba) code << static_cast<int>(byte) << ",";
    code << "}};\n}\n\n";
    return code.str();
}

std::string assets_code(const fs::path& frontend) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(frontend))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::ranges::sort(files);
    std::ostringstream code;
    code << "shell::EmbeddedAssets embedded_assets() {\n    shell::EmbeddedAssets assets;\n";
    for (const auto& file : files) {
        const std::string path = "/" + fs::relative(file, frontend).generic_string();
        // No page file carries inline scripts, so no file has hashes of its own.
        code << "    assets.files.push_back({" << cpp_literal(path) << ", "
             << cpp_literal(mime_type_of(file)) << ", "
             << cpp_literal(brotli_compress(read_file(file))) << ", {}});\n";
    }
    code << "    assets.global_script_hashes = {"
         << cpp_literal(sha256_source(lintova::shell::page_api_script())) << "};\n"
         << "    return assets;\n}\n\n";
    return code.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: " << argv[0] << " <config.json> <frontend folder or \"\"> <output>\n";
        return 2;
    }
    try {
        const fs::path config_path = argv[1];
        const fs::path config_dir = config_path.parent_path();
        const Value config = Value::parse(read_file(config_path));
        const fs::path frontend =
            *argv[2] != '\0'
                ? fs::path(argv[2])
                : config_dir / config.at("build").at("frontend_dist").get<std::string>();
        const fs::path icon = config_dir / config.at("bundle").at("icon").at(0).get<std::string>();

        std::ostringstream code;
        code << "// Generated by lintova_context_generator from " << config_path.filename().string()
             << "; do not edit.\n#include \"config/generated.h\"\n\n"
             << "namespace lintova::generated {\n\n"
             << configuration_code(config) << package_code(config) << icon_code(icon)
             << assets_code(frontend) << "}  // namespace lintova::generated\n";

        const fs::path output = argv[3];
        const fs::path temporary = output.string() + ".tmp";
        std::ofstream(temporary, std::ios::binary) << code.str();
        fs::rename(temporary, output);
    } catch (const std::exception& error) {
        std::cerr << "lintova_context_generator: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
