#include "src/main/context_thread.h"

#include <pthread.h>

#include <optional>

namespace lintova {
namespace {

constexpr std::size_t kStackSize = 8 * 1024 * 1024;

struct Job {
    const std::function<shell::AppContext()>& build;
    std::optional<shell::AppContext> context;
};

void* run_job(void* raw) {
    auto& job = *static_cast<Job*>(raw);
    pthread_setname_np(pthread_self(), "gen-app-context");
    try {
        job.context = job.build();
    } catch (...) {
        job.context.reset();
    }
    return nullptr;
}

}  // namespace

std::expected<shell::AppContext, ContextThreadError> build_context_on_thread(
    const std::function<shell::AppContext()>& build) {
    Job job{build, std::nullopt};
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return std::unexpected(ContextThreadError::cannot_create);
    pthread_t thread;
    const bool started = pthread_attr_setstacksize(&attributes, kStackSize) == 0 &&
                         pthread_create(&thread, &attributes, run_job, &job) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) return std::unexpected(ContextThreadError::cannot_create);
    pthread_join(thread, nullptr);
    if (!job.context) return std::unexpected(ContextThreadError::build_failed);
    return std::move(*job.context);
}

}  // namespace lintova
