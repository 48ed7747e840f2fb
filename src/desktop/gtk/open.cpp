#include <gio/gio.h>

#include <cerrno>
#include <memory>
#include <string>

#include "core/os_error.hpp"
#include "desktop/open.hpp"

namespace tarvuno::desktop {
namespace {

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
  void operator()(char* text) const { g_free(text); }
};
using TextPtr = std::unique_ptr<char, GFree>;

Result<void> failed(GError* error) {
  const ErrorPtr owned(error);
  return fail(owned ? owned->message : "unknown error");
}

// The URI of a target: itself when it has a scheme; a path, relative ones from the working
// directory, becomes a file URI.
std::string uri_of(const std::string& target) {
  if (g_uri_peek_scheme(target.c_str()) != nullptr) return target;
  GFile* file = g_file_new_for_commandline_arg(target.c_str());
  const TextPtr uri(g_file_get_uri(file));
  g_object_unref(file);
  return uri.get();
}

// The program found on PATH, started with the target as its one argument; it is reaped by
// GLib's intermediate child and outlives the shell.
Result<void> open_with(const std::string& target, OpenWith program) {
  const std::string name(launch_name(program));
  const TextPtr path(g_find_program_in_path(name.c_str()));
  if (!path) return std::unexpected(os_error(ENOENT));
  char* argv[] = {path.get(), const_cast<char*>(target.c_str()), nullptr};
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_STDIN_FROM_DEV_NULL, nullptr, nullptr, nullptr,
                     &error)) {
    return failed(error);
  }
  return {};
}

}  // namespace

Result<void> open(const std::string& target, std::optional<OpenWith> program) {
  if (program) return open_with(target, *program);
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri_of(target).c_str(), nullptr, &error)) {
    return failed(error);
  }
  return {};
}

}  // namespace tarvuno::desktop
