#include "tests/support/window_image.h"

#include <chrono>
#include <fstream>

#include "tests/support/program_output.h"
#include "tests/support/temp_dir.h"

namespace lintova::test {
namespace {

using namespace std::chrono_literals;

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
    const auto converted = run_to_end({"/usr/bin/convert", ppm.string(), png.string()}, 30s);
    if (!converted) return std::unexpected(converted.error());
    return {};
}

std::expected<std::string, std::string> read_text(const std::filesystem::path& png) {
    return run_to_end({"/usr/bin/tesseract", png.string(), "-"}, 30s);
}

std::expected<std::string, std::string> read_line(const std::filesystem::path& png, XRect area,
                                                  const std::string& alphabet) {
    TempDir scratch;
    const auto enlarged = scratch.path() / "area.png";
    const auto crop = std::to_string(area.right - area.left) + "x" +
                      std::to_string(area.bottom - area.top) + "+" + std::to_string(area.left) +
                      "+" + std::to_string(area.top);
    // OCR reads screen-sized glyphs poorly; three times larger it reads them reliably.
    const auto cropped = run_to_end({"/usr/bin/convert", png.string(), "-crop", crop, "+repage",
                                     "-resize", "300%", enlarged.string()},
                                    30s);
    if (!cropped) return std::unexpected(cropped.error());
    return run_to_end({"/usr/bin/tesseract", enlarged.string(), "-", "--psm", "7", "-c",
                       "tessedit_char_whitelist=" + alphabet},
                      30s);
}

std::optional<XRect> find_block(const XImageRgb& image, Rgb colour, int min_width) {
    for (int top = 0; top < image.height; ++top) {
        const auto run = wide_run(image, top, colour, min_width);
        if (!run) continue;
        // Text inside the block breaks its rows, so the block goes on while both of its sides
        // keep the colour.
        int bottom = top + 1;
        while (bottom < image.height && is_colour(image, run->first, bottom, colour) &&
               is_colour(image, run->second - 1, bottom, colour)) {
            ++bottom;
        }
        return XRect{run->first, top, run->second, bottom};
    }
    return std::nullopt;
}

}  // namespace lintova::test
