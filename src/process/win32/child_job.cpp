#include "process/win32/child_job.hpp"

#include "core/os_error.hpp"

namespace tarvuno::process::win32 {
namespace {

Result<void> set_limits(HANDLE job, DWORD flags) {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = flags;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    return std::unexpected(last_os_error());
  }
  return {};
}

}  // namespace

Result<ChildJob*> ChildJob::create() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return std::unexpected(last_os_error());
  if (auto limited = set_limits(job, JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE); !limited) {
    CloseHandle(job);
    return std::unexpected(limited.error());
  }
  return new ChildJob(job);
}

Result<ChildJob*> ChildJob::instance() {
  // Never destroyed: closing the handle is what ends the children.
  static const Result<ChildJob*> job = create();
  return job;
}

Result<void> ChildJob::adopt(HANDLE process) {
  if (!AssignProcessToJobObject(job_, process)) return std::unexpected(last_os_error());
  return {};
}

void ChildJob::release() {
  // Failing, the children die with the shell as they always would have; nothing else changes.
  (void)set_limits(job_, 0);
}

}  // namespace tarvuno::process::win32
