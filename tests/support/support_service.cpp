/*
 * Runs the local support service as a python3 child and talks to it over two pipes wired to the
 * child's standard input and output. The constructor forks, execs the script, and reads the port
 * the child prints once it listens; an empty line means the service did not start. After that,
 * each control operation is one JSON line written and one JSON line read back under a mutex. stop
 * ends the child and closes both streams, and both it and the destructor may run more than once.
 */
#include "tests/support/support_service.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>
#include <string>

#include "tests/support/child_process.h"

namespace lintova::test {
namespace {

// Returns the characters up to a newline or end of file, without the newline. It gives an empty
// string when the child closed its output before writing anything.
std::string read_line(std::FILE* stream) {
    std::string line;
    for (int c = std::fgetc(stream); c != EOF && c != '\n'; c = std::fgetc(stream)) {
        line.push_back(static_cast<char>(c));
    }
    return line;
}

// Decodes pairs of hex digits into bytes: "41ff" becomes the two bytes 0x41 and 0xff. An unpaired
// last digit is skipped.
std::string from_hex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

void make_pipe(int ends[2]) {
    // O_CLOEXEC keeps these ends out of any other child the process starts, including python3
    // itself apart from the two descriptors dup2 copies.
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

}  // namespace

std::filesystem::path SupportService::ca_file() {
    return std::filesystem::path(LINTOVA_SUPPORT_SERVICE_CERTIFICATES) / "ca.pem";
}

std::filesystem::path SupportService::server_certificate_file() {
    return std::filesystem::path(LINTOVA_SUPPORT_SERVICE_CERTIFICATES) / "server.pem";
}

// A requested port of 0 is passed through to the script, and the port it actually listens on is
// read back from its first line.
SupportService::SupportService(int requested) {
    const std::string requested_port = std::to_string(requested);
    int to_service[2];
    int from_service[2];
    make_pipe(to_service);
    make_pipe(from_service);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // dup2 clears close-on-exec on the new descriptors, so python3 inherits stdin and stdout
        // while the original pipe ends close at exec.
        dup2(to_service[0], STDIN_FILENO);
        dup2(from_service[1], STDOUT_FILENO);
        execlp("python3", "python3", LINTOVA_SUPPORT_SERVICE_SCRIPT, "--certificates",
               LINTOVA_SUPPORT_SERVICE_CERTIFICATES, "--port", requested_port.c_str(), "--control",
               static_cast<char*>(nullptr));
        exit_after_failed_exec("cannot run python3: ");
    }
    // The parent drops the child's ends so that, once the child exits, reads on control_out_ see
    // end of file instead of blocking.
    close(to_service[0]);
    close(from_service[1]);
    control_in_ = fdopen(to_service[1], "w");
    control_out_ = fdopen(from_service[0], "r");
    // The first line is the port, written once the socket listens.
    const std::string port = read_line(control_out_);
    if (port.empty()) {
        // The service says why on the test's standard error, which it shares. A service that
        // ended keeps its own exit status; the signal only ends one that hung up and lives on.
        int status = 0;
        // SIGTERM on a child that already exited has no effect, so the status collected still
        // holds its real exit code.
        kill(pid_, SIGTERM);
        waitpid(pid_, &status, 0);
        // Cleared first so that stop only closes the streams and does not signal or wait a second
        // time.
        pid_ = -1;
        stop();
        const std::string ended = WIFEXITED(status)
                                      ? "exited with " + std::to_string(WEXITSTATUS(status))
                                      : "was killed by signal " + std::to_string(WTERMSIG(status));
        throw std::runtime_error("the local support service did not start: python3 " + ended);
    }
    // std::stoi throws if the first line is not a number.
    port_ = std::stoi(port);
    origin_ = "https://127.0.0.1:" + port;
}

SupportService::~SupportService() { stop(); }

void SupportService::stop() {
    // A pid of -1 marks a child already reaped, which makes repeated stop calls harmless.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    if (control_in_ != nullptr) std::fclose(control_in_);
    if (control_out_ != nullptr) std::fclose(control_out_);
    control_in_ = control_out_ = nullptr;
}

json::Value SupportService::call(json::Value request) {
    // The lock keeps each request paired with its own answer line when several threads share the
    // pipes.
    std::lock_guard lock(control_mutex_);
    const std::string line = request.dump() + "\n";
    std::fputs(line.c_str(), control_in_);
    // Flushed so the request reaches the child before this thread blocks reading the answer.
    std::fflush(control_in_);
    // With exceptions off, a line that is not JSON, including the empty one read after the child
    // has ended, parses to a discarded value.
    json::Value answer = json::Value::parse(read_line(control_out_), nullptr, false);
    // An answer without an ok field counts as a failure, just like ok false.
    if (answer.is_discarded() || !answer.value("ok", false)) {
        throw std::runtime_error("support service control " + request.dump() +
                                 " failed: " + answer.dump());
    }
    return answer;
}

std::vector<ReceivedRequest> SupportService::received() {
    const json::Value answer = call({{"op", "received"}});
    std::vector<ReceivedRequest> requests;
    // Each recorded request carries its body as hex, which from_hex turns back into raw bytes.
    for (const auto& item : answer["requests"]) {
        requests.push_back({item["method"], item["path"],
                            item["headers"].get<std::map<std::string, std::string>>(),
                            from_hex(item["body_hex"])});
    }
    return requests;
}

void SupportService::clear_received() { call({{"op", "clear_received"}}); }

void SupportService::set_fault(const ServiceFault& fault) {
    json::Value settings = {{"delay", fault.delay_seconds}, {"redirects", fault.redirects},
                            {"untrusted", fault.untrusted}, {"cut_body", fault.cut_body},
                            {"hang_up", fault.hang_up},     {"path_contains", fault.path_contains}};
    // Optional fields are omitted from the settings when unset, rather than sent as null.
    if (fault.status) settings["status"] = *fault.status;
    if (fault.body) settings["body"] = *fault.body;
    if (fault.set_cookie) settings["set_cookie"] = *fault.set_cookie;
    settings["partial_head"] = fault.partial_head;
    call({{"op", "fault"}, {"fault", settings}});
}

void SupportService::clear_fault() { call({{"op", "clear_fault"}}); }

void SupportService::request_connection(const std::string& remote_id) {
    call({{"op", "request_connection"}, {"remote_id", remote_id}});
}

std::string SupportService::state(const std::string& remote_id) {
    return call({{"op", "state"}, {"remote_id", remote_id}})["state"];
}

std::optional<std::string> SupportService::sdp_of(const char* operation,
                                                  const std::string& remote_id) {
    const json::Value sdp = call({{"op", operation}, {"remote_id", remote_id}})["sdp"];
    // A null sdp becomes nullopt, so callers can tell it apart from an empty SDP string.
    if (sdp.is_null()) return std::nullopt;
    return sdp.get<std::string>();
}

std::optional<std::string> SupportService::native_offer(const std::string& remote_id) {
    return sdp_of("native_offer", remote_id);
}

std::optional<std::string> SupportService::answer(const std::string& remote_id) {
    return sdp_of("answer", remote_id);
}

json::Value SupportService::technician_report(const std::string& remote_id) {
    return call({{"op", "technician_report"}, {"remote_id", remote_id}})["report"];
}

void SupportService::post_native_answer(const std::string& remote_id, const std::string& sdp) {
    call({{"op", "post_native_answer"}, {"remote_id", remote_id}, {"sdp", sdp}});
}

void SupportService::post_offer(const std::string& remote_id, const std::string& sdp) {
    call({{"op", "post_offer"}, {"remote_id", remote_id}, {"sdp", sdp}});
}

}  // namespace lintova::test
