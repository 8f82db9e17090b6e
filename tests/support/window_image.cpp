#include "tests/support/window_image.h"

#include <chrono>
#include <fstream>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace lintova::test {
namespace {

using namespace std::chrono_literals;

std::expected<std::string, std::string> run_tool(const std::vector<std::string>& argv) {
    ChildProcess tool(argv);
    std::string output;
    while (const auto line = tool.read_line(30s)) output += *line + "\n";
    const auto exit_code = tool.wait(30s);
    if (exit_code != 0) return std::unexpected(argv[0] + " failed: " + tool.standard_error());
    return output;
}

bool is_colour(const XImageRgb& image, int x, int y, Rgb colour) {
    const auto at = (static_cast<std::size_t>(y) * image.width + x) * 3;
    return image.pixels[at] == colour.red && image.pixels[at + 1] == colour.green &&
           image.pixels[at + 2] == colour.blue;
}

// The first run of at least `min_width` pixels of `colour` in row y, as its start and end.
std::optional<std::pair<int, int>> wide_run(const XImageRgb& image, int y, Rgb colour,
                                            int min_width) {
    for (int x = 0; x < image.width;) {
        int end = x;
        while (end < image.width && is_colour(image, end, y, colour)) ++end;
        if (end - x >= min_width) return std::pair{x, end};
        x = end + 1;
    }
    return std::nullopt;
}

}  // namespace

std::expected<void, std::string> write_png(const XImageRgb& image,
                                           const std::filesystem::path& png) {
    TempDir scratch;
    const auto ppm = scratch.path() / "image.ppm";
    {
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n" << image.width << " " << image.height << "\n255\n";
        out.write(reinterpret_cast<const char*>(image.pixels.data()),
                  static_cast<std::streamsize>(image.pixels.size()));
    }
    std::filesystem::create_directories(png.parent_path());
    const auto converted = run_tool({"/usr/bin/convert", ppm.string(), png.string()});
    if (!converted) return std::unexpected(converted.error());
    return {};
}

std::expected<std::string, std::string> read_text(const std::filesystem::path& png) {
    return run_tool({"/usr/bin/tesseract", png.string(), "-"});
}

std::optional<XPoint> find_block(const XImageRgb& image, Rgb colour, int min_width) {
    for (int top = 0; top < image.height; ++top) {
        const auto run = wide_run(image, top, colour, min_width);
        if (!run) continue;
        int bottom = top;
        while (bottom + 1 < image.height && wide_run(image, bottom + 1, colour, min_width)) {
            ++bottom;
        }
        return XPoint{(run->first + run->second) / 2, (top + bottom) / 2};
    }
    return std::nullopt;
}

}  // namespace lintova::test
