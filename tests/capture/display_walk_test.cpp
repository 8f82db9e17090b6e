/*
 * Tests how the primary display is chosen on a scripted DXGI machine: output 0 of adapter 0 if it
 * offers IDXGIOutput1, else output 0 of adapter 1, else NotFound, and that every object the walk
 * touches is released.
 */
#include <gtest/gtest.h>

#include "capture/desktop_capture.h"
#include "platform/dxgi/scripted_backend.h"

namespace lintova::capture {
namespace {

using dxgi::scripted::AdapterDescription;
using dxgi::scripted::Call;
using dxgi::scripted::MachineDescription;
using dxgi::scripted::OutputDescription;
using dxgi::scripted::ScriptedMachine;

OutputDescription output_sized(int width, int height, bool offers_output1 = true) {
    OutputDescription output;
    // Coordinates start at 0, so the right edge equals the width and identifies which output was
    // chosen.
    output.desktop_coordinates = {0, 0, width, height};
    output.offers_output1 = offers_output1;
    return output;
}

bool called(const ScriptedMachine& machine, const std::string& name) {
    const auto calls = machine.calls();
    return std::find(calls.begin(), calls.end(), name) != calls.end();
}

struct WalkCase {
    const char* name;
    MachineDescription machine;
    std::optional<dxgi::LONG> chosen_width;  // none: NotFound
    bool tries_adapter1;
};

TEST(PrimaryDisplay, WalksOutputZeroOfAdapterZeroThenOfAdapterOne) {
    // Later outputs are never used: in the third case adapter 0 has a usable second output, yet
    // the walk moves on to adapter 1. Without an adapter 0 the walk stops before asking for
    // adapter 1.
    const WalkCase cases[] = {
        {"output 0 of adapter 0", {{{{output_sized(10, 5), output_sized(20, 5)}}}}, 10, false},
        {"adapter 0 without outputs", {{{{}}, {{output_sized(30, 5)}}}}, 30, true},
        {"adapter 0 output without IDXGIOutput1",
         {{{{output_sized(10, 5, false), output_sized(20, 5)}}, {{output_sized(30, 5)}}}},
         30,
         true},
        {"no adapter at all", {{}}, std::nullopt, false},
        {"adapter 0 without outputs, no adapter 1", {{{{}}}}, std::nullopt, true},
        {"adapter 1 without IDXGIOutput1",
         {{{{}}, {{output_sized(30, 5, false), output_sized(40, 5)}}}},
         std::nullopt,
         true},
    };
    for (const auto& walk : cases) {
        SCOPED_TRACE(walk.name);
        ScriptedMachine machine(walk.machine);
        {
            auto display = primary_display();
            if (walk.chosen_width) {
                ASSERT_TRUE(display.has_value());
                EXPECT_EQ(display->description.DesktopCoordinates.right, *walk.chosen_width);
            } else {
                ASSERT_FALSE(display.has_value());
                EXPECT_EQ(display.error(), CaptureErrorKind::NotFound);
            }
            EXPECT_EQ(called(machine, "EnumAdapters1(1)"), walk.tries_adapter1);
            // Only output 0 of an adapter is ever asked for.
            EXPECT_FALSE(called(machine, "EnumOutputs(1)"));
        }
        // Checked after the display's scope ends, so every object from the walk, kept or dropped,
        // has been released by then.
        EXPECT_EQ(machine.live_objects(), 0);
    }
}

TEST(PrimaryDisplay, DisplayHoldsOutputAndAdapterAndReleasesOutputFirst) {
    ScriptedMachine machine({{{{output_sized(10, 5)}}}});
    {
        auto display = primary_display();
        ASSERT_TRUE(display.has_value());
        EXPECT_EQ(machine.live_objects(), 2);
        machine.clear_calls();
    }
    // The display holds two objects, output and adapter, and destroys the output before the
    // adapter.
    EXPECT_EQ(machine.calls(), (std::vector<std::string>{"destroy output", "destroy adapter"}));
}

TEST(PrimaryDisplay, FactoryFailureGivesItsMappedKind) {
    ScriptedMachine machine({{{{output_sized(10, 5)}}}});
    // E_ACCESSDENIED from the factory maps to PermissionDenied, as in the HRESULT table.
    machine.fail(Call::CreateDXGIFactory1, dxgi::E_ACCESSDENIED);
    auto display = primary_display();
    ASSERT_FALSE(display.has_value());
    EXPECT_EQ(display.error(), CaptureErrorKind::PermissionDenied);
}

}  // namespace
}  // namespace lintova::capture
