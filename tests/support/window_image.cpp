/*
 * Saves an XImageRgb for inspection by writing it as a binary PPM in a scratch directory and
 * converting that file with ImageMagick's convert, which gets 30 seconds.
 */
#include "tests/support/window_image.h"

#include <chrono>
#include <fstream>

#include "tests/support/program_output.h"
#include "tests/support/temp_dir.h"

namespace lintova::test {

std::expected<void, std::string> write_png(const XImageRgb& image,
                                           const std::filesystem::path& png) {
    using namespace std::chrono_literals;
    TempDir scratch;
    const auto ppm = scratch.path() / "image.ppm";
    {
        std::ofstream out(ppm, std::ios::binary);
        // The P6 header declares 8-bit samples, so pixels must hold width*height*3 bytes in RGB
        // order. The stream closes at the brace, so the file is complete before convert reads it.
        out << "P6\n" << image.width << " " << image.height << "\n255\n";
        out.write(reinterpret_cast<const char*>(image.pixels.data()),
                  static_cast<std::streamsize>(image.pixels.size()));
    }
    std::filesystem::create_directories(png.parent_path());
    const auto converted = run_to_end({"/usr/bin/convert", ppm.string(), png.string()}, 30s);
    if (!converted) return std::unexpected(converted.error());
    return {};
}

}  // namespace lintova::test
