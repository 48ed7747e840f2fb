#pragma once

#include <windows.h>

#include "core/result.hpp"

namespace tarvuno::process::win32 {

// The job object that holds every child of the shell and its descendants. Its one handle stays
// open for the life of the process and the job kills everything in it when that handle closes,
// so the children end with the shell however it ends, even when it is killed.
class ChildJob {
 public:
  // The job, made on first use; an error when it cannot be made.
  static Result<ChildJob*> instance();

  // Puts a process (created suspended, so it has started nothing yet) into the job.
  Result<void> adopt(HANDLE process);
  // From now on the children outlive the shell: the job no longer kills them when it closes.
  void release();

 private:
  explicit ChildJob(HANDLE job) : job_(job) {}
  static Result<ChildJob*> create();
  HANDLE job_;
};

}  // namespace tarvuno::process::win32
