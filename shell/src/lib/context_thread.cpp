/*
 * Runs a build function on a second thread with a stack of the requested size and hands its result
 * back. The caller and the thread share one thread_job on the caller's stack: run_job writes to it
 * and the caller reads it only after the join, so it needs no lock.
 */
#include "lib/context_thread.h"

#include <pthread.h>

#include <cstring>
#include <exception>

namespace vorn {

namespace {

struct thread_job {
  const std::function<app_context()>* build;
  std::optional<app_context> context;
  bool failed = false;
};

void* run_job(void* arg) {
  auto* job = static_cast<thread_job*>(arg);
  pthread_setname_np(pthread_self(), "create-ctx");
  try {
    job->context = (*job->build)();
  } catch (...) {
    // An exception that left a thread's start function would end the program, so it becomes a flag
    // for the caller.
    job->failed = true;
  }
  return nullptr;
}

}  // namespace

context_build_result build_context_on_thread(const std::function<app_context()>& build, std::size_t stack_size) {
  thread_job job{&build, std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, stack_size);
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, run_job, &job);
  pthread_attr_destroy(&attr);
  // The pthread calls return the error number instead of setting errno, hence strerror(rc).
  if (rc != 0)
    return {std::nullopt, std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc)};
  pthread_join(thread, nullptr);
  if (job.failed || !job.context)
    return {std::nullopt, "the generated context failed during its creation"};
  return {std::move(job.context), {}};
}

}  // namespace vorn
