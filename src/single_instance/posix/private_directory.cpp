/*
 * Picks the directory for the lock and the socket by testing candidates against one privacy check.
 * A runtime directory that fails the check is passed over silently, while a fallback that fails it
 * is an error, as nothing is left to try.
 */
#include "single_instance/posix/private_directory.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/os_error.hpp"

namespace tarvuno::single_instance::posix {

namespace {

constexpr mode_t kPrivateMode = 0700;

// Empty when `path` is a directory itself (not a symlink), owned by us, mode 0700.
std::string why_not_private(const std::string& path) {
  struct stat info {};
  // lstat looks at the link itself; stat would follow it and hide the symlink.
  if (::lstat(path.c_str(), &info) != 0) return os_error_text(errno);
  if (S_ISLNK(info.st_mode)) return "it is a symbolic link";
  if (!S_ISDIR(info.st_mode)) return "it is not a directory";
  if (info.st_uid != ::getuid()) return "it belongs to uid " + std::to_string(info.st_uid);
  // The mask includes the set-id and sticky bits, so 01700 is refused as well.
  if ((info.st_mode & 07777) != kPrivateMode) return "its mode is not 0700";
  return {};
}

}  // namespace

Result<std::string> private_directory(const std::optional<std::string>& runtime_dir,
                                      std::string_view fallback_base, std::string_view identifier) {
  if (runtime_dir && !runtime_dir->empty() && why_not_private(*runtime_dir).empty()) {
    return *runtime_dir;
  }

  // For identifier "app" and uid 1000 under /tmp this gives /tmp/app-1000.
  std::string path =
      std::string(fallback_base) + "/" + std::string(identifier) + "-" + std::to_string(::getuid());
  if (::mkdir(path.c_str(), kPrivateMode) != 0 && errno != EEXIST) {
    return fail("cannot create " + path + ": " + os_error_text(errno));
  }
  // Runs for a directory just made and for one that already existed, since EEXIST says nothing
  // about its type, owner or mode.
  if (std::string reason = why_not_private(path); !reason.empty()) {
    return fail("refusing " + path + " as the single-instance directory: " + reason);
  }
  return path;
}

Result<std::string> private_directory_for(std::string_view identifier) {
  const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
  return private_directory(runtime_dir ? std::optional<std::string>(runtime_dir) : std::nullopt,
                           "/tmp", identifier);
}

}  // namespace tarvuno::single_instance::posix
