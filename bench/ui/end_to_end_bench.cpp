#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/agent_under_test.h"
#include "tests/support/network_namespace.h"
#include "tests/support/technician_browser.h"
#include "tests/support/x_desktop.h"

namespace lintova::test {
namespace {

using namespace std::chrono_literals;

constexpr AgentScreen hd_screen{1280, 720};
constexpr int frames_per_iteration = 60;
// A repaint rate near a desktop's: each repaint gives the capture thread one changed frame.
constexpr auto repaint_interval = 40ms;

// The agent streaming its desktop to headless Chromium on the technician's page.
class StreamingAgent {
  public:
    StreamingAgent() : desktop_(agent_.display()) {
        if (!agent_.window()) throw std::runtime_error("the agent's window did not appear");
        desktop_.fill_screen(0x204060);
        const auto code = agent_.registered_code();
        if (!code) throw std::runtime_error(code.error());
        code_ = *code;
        technician_.emplace(code_);
        if (!agent_.wait_for_post("/technician/" + code_ + "/connect", 60s)) {
            throw std::runtime_error("the technician's page asked for no connection");
        }
        if (const auto allowed = agent_.allow_connection("bench-consent"); !allowed) {
            throw std::runtime_error(allowed.error());
        }
        if (!agent_.wait_for_post("/v1/tessel/" + code_ + "/consent")) {
            throw std::runtime_error("the click sent no consent");
        }
        const auto decoded = wait_for_decoded_frame(agent_.service(), code_);
        if (!decoded) throw std::runtime_error("no frame decoded: " + decoded.error().status);
        first_ = *decoded;
    }

    const TechnicianReport& first_report() const { return first_; }
    TechnicianReport report() { return technician_report(agent_.service(), code_); }
    XDesktop& desktop() { return desktop_; }
    pid_t pid() { return agent_.process().pid(); }

  private:
    AgentUnderTest agent_{LINTOVA_EXECUTABLE, LINTOVA_SCREENSHOT_DIR, hd_screen};
    XDesktop desktop_;
    std::string code_;
    std::optional<TechnicianBrowser> technician_;
    TechnicianReport first_;
};

// User and system time of all of a live process's threads, from /proc (getrusage reports
// a child only once it has ended).
std::chrono::duration<double> cpu_time(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // Fields after the command name, which may hold blanks, start after its ")".
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0;
    unsigned long long system = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) user = std::stoull(field);
        if (index == 15) {
            system = std::stoull(field);
            break;
        }
    }
    return std::chrono::duration<double>(static_cast<double>(user + system) /
                                         static_cast<double>(sysconf(_SC_CLK_TCK)));
}

// From the agent's first fetch of the technician's answer, which it applies at once, to the
// technician's first decoded frame; a new agent, service and browser each time.
void BM_AnswerToFirstDecodedFrame(benchmark::State& state) {
    for (auto _ : state) {
        StreamingAgent streaming;
        const auto& report = streaming.first_report();
        if (!report.first_frame_at || !report.native_answer_fetched_at) {
            state.SkipWithError("the report has no times");
            return;
        }
        state.SetIterationTime((*report.first_frame_at - *report.native_answer_fetched_at) /
                               1000.0);
    }
}
BENCHMARK(BM_AnswerToFirstDecodedFrame)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The agent's CPU time per frame that the technician decodes, with the whole 1280 x 720
// screen changing for every frame. The agent's web view counts in, as a customer pays it.
void BM_AgentCpuPerStreamedFrame(benchmark::State& state) {
    StreamingAgent streaming;
    std::uint32_t colour = 0;
    for (auto _ : state) {
        const auto start_cpu = cpu_time(streaming.pid());
        const auto start_frames = streaming.report().frames_decoded;
        auto frames = start_frames;
        while (frames < start_frames + frames_per_iteration) {
            streaming.desktop().fill_screen((colour += 0x030507) & 0xffffff);
            std::this_thread::sleep_for(repaint_interval);
            frames = streaming.report().frames_decoded;
        }
        const auto spent = cpu_time(streaming.pid()) - start_cpu;
        state.SetIterationTime(spent.count() / static_cast<double>(frames - start_frames));
    }
}
BENCHMARK(BM_AgentCpuPerStreamedFrame)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lintova::test

// The agent and Chromium open WebRTC connections: the whole run gets a network namespace of
// its own before any thread exists.
int main(int argc, char** argv) {
    lintova::test::enter_private_network_namespace();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
