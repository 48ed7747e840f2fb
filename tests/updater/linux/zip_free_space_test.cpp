// The free space of the extraction directory's file system, on a small file system of its own:
// a tmpfs mounted in a mount namespace of a child process, so nothing outside the test sees it.
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/minisign_tool.hpp"
#include "support/zip_builder.hpp"
#include "updater/zip_extraction.hpp"

namespace tarvuno::updater {
namespace {

namespace fs = std::filesystem;

// The entry unpacks to 2,000,000 bytes while the mounted file system holds 1 MiB (1,048,576
// bytes), so it cannot fit.
TEST(ZipExtractionSpace, AnArchiveLargerThanTheFreeSpaceFailsBeforeWriting) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
  testing::TempDir temp;
  const fs::path directory = temp.path() / "small";
  fs::create_directories(directory);
  const std::string archive =
      testing::make_zip({{.name = "setup.exe", .content = std::string(2'000'000, 'z')}});
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_fds[0]);
    // Sends one answer and leaves by _exit, so the child neither returns into the test runner nor
    // runs its exit handlers. As it does not come back, the extraction below is reached only with
    // the mount in place.
    const auto tell = [&](const std::string& text) {
      (void)!::write(pipe_fds[1], text.data(), text.size());
      ::_exit(0);
    };
    // The order matters: first a namespace of its own, then private propagation for all mounts,
    // and only then the tmpfs, which could otherwise spread to the parent's namespace.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", directory.c_str(), "tmpfs", 0, "size=1m") != 0) {
      tell("cannot mount");
    }
    const auto extracted = extract_zip(
        std::span(reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size()),
        directory);
    // The number after the bar counts the entries left in the directory; 0 shows that nothing was
    // written.
    tell((extracted ? std::string("extracted") : extracted.error().message) + "|" +
         std::to_string(std::distance(fs::directory_iterator(directory), {})));
  }
  ::close(pipe_fds[1]);
  std::string answer;
  char buffer[512];
  // Reading ends once no write end is open, which is why the parent closes its own copy first.
  for (ssize_t got; (got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    answer.append(buffer, got);
  ::close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  if (answer == "cannot mount") GTEST_SKIP() << "no mount namespace here";
  EXPECT_TRUE(
      answer.starts_with("Host API error: the update archive unpacks to 2000000 bytes, but "
                         "the temporary folder has only "))
      << answer;
  EXPECT_TRUE(answer.ends_with(" bytes free|0")) << answer;
}

}  // namespace
}  // namespace tarvuno::updater
