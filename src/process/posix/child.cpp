/*
 * Forwards a caller's handle on a running child to the shared process and to the writer of its
 * standard input.
 */
#include "process/posix/process.hpp"
#include "process/posix/stdin_writer.hpp"
#include "process/runner.hpp"

namespace tarvuno::process {

Child::Child(std::shared_ptr<Process> process, std::unique_ptr<StdinWriter> stdin_writer)
    : process_(std::move(process)), stdin_writer_(std::move(stdin_writer)) {}
Child::Child(Child&&) noexcept = default;
Child& Child::operator=(Child&&) noexcept = default;
Child::~Child() = default;

std::uint32_t Child::pid() const {
  return process_->pid();
}

Result<void> Child::write(std::string_view bytes) {
  return stdin_writer_->write(bytes);
}

Result<void> Child::kill() && {
  // Moving into a local uses the handle up: once the kill has been sent, leaving the scope also
  // closes the child's input.
  const Child released = std::move(*this);
  return released.process_->kill();
}

}  // namespace tarvuno::process
