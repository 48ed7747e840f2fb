#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/json_decode.hpp"
#include "core/result.hpp"

namespace tarvuno::host {
class Window;
class WindowHost;
}  // namespace tarvuno::host

namespace tarvuno::runtime {
class Runtime;
}

// What a bridge module is, what its commands run with and how they answer.
namespace tarvuno::bridge {

class Events;

// The answer to one bridge message: a reply script for the success or the error callback in the
// window the message came from. Usable from any thread; the first answer is the only one.
class Resolver {
 public:
  // `document` is the window's document that sent the message; the answer reaches only it.
  Resolver(std::shared_ptr<host::Window> window, std::uint64_t document, std::uint64_t callback,
           std::uint64_t error)
      : window_(std::move(window)), document_(document), callback_(callback), error_(error) {}

  Resolver(Resolver&&) noexcept = default;
  Resolver& operator=(Resolver&&) noexcept = default;
  Resolver(const Resolver&) = delete;
  Resolver& operator=(const Resolver&) = delete;

  // The document that sent the message, for answers that come later than this one.
  std::uint64_t document() const { return document_; }

  void resolve(const json::Json& value) { answer(callback_, value); }
  void reject(const json::Json& value) { answer(error_, value); }
  // Rejects with the message text as a JSON string.
  void reject(const std::string& message) { reject(json::Json(message)); }

 private:
  void answer(std::uint64_t callback_id, const json::Json& value);

  std::shared_ptr<host::Window> window_;
  std::uint64_t document_;
  std::uint64_t callback_;
  std::uint64_t error_;
  bool answered_ = false;
};

// What a module command runs with: the window the message came from and the services of the
// shell, the runtime among them (a module reaches it here and nowhere else). Everything else a
// module needs it is given when it is made.
struct ModuleContext {
  std::shared_ptr<host::Window> window;
  host::WindowHost& host;
  Events& events;
  runtime::Runtime& runtime;
};

// Where a module command runs. The UI thread hands the bridge one message at a time, so one
// page's commands that run at once there keep the order the page sent them, and so do, among
// themselves, those on its window's sequence; commands on the pool or on blocking threads may
// overtake each other.
enum class Affinity {
  // At once on the UI thread, while the message is handled: for commands that answer with a
  // value they hold or with what a window says or does at once (the getters and setters of a
  // window), to which a task would add thread hops and nothing else. It must not wait.
  Ui,
  // In order on the sending window's sequence: on one of the runtime's blocking threads, each
  // after the one before it from that window has ended. For commands that must keep the page's
  // order and may wait on something slow.
  WindowSequence,
  // On the runtime's worker pool, which never waits for the UI thread.
  Pool,
  // On one of the runtime's blocking threads: for commands that wait on the user or a child.
  Blocking,
};

// One decoded module command, ready to run where its affinity says. It answers through the
// resolver once, or never where the module says so.
struct ModuleCommand {
  std::move_only_function<void(const ModuleContext& context, Resolver resolver)> run;
  Affinity affinity = Affinity::Pool;
};

// A bridge module: decodes the `message` of a module message into a command.
class Module {
 public:
  virtual ~Module() = default;

  // One of kModuleNames.
  virtual std::string_view name() const = 0;
  // Fails with the decoding texts of core/json_decode.hpp, or a refusal of the module's own.
  virtual Result<ModuleCommand> decode(const json::Json& message) const = 0;
  // The refusal a page gets when its command names a variant the module does not know
  // (a `json::DecodeFault::UnknownVariant` error): by default that decoding error itself.
  virtual Error refuse_unknown(Error unknown) const { return unknown; }
};

inline constexpr std::array<std::string_view, 6> kModuleNames = {"App",   "Window", "Shell",
                                                                 "Event", "Dialog", "Notification"};

// The modules this build offers, by name. A name of kModuleNames without a module reads to pages
// as a module that is not enabled, like any name outside the list.
class ModuleTable {
 public:
  // `module` must carry one of kModuleNames, once.
  void add(std::unique_ptr<Module> module);

  // Decodes a module payload (`module` and `message`) into the command to run, or the refusal
  // text the page gets.
  Result<ModuleCommand> decode(const json::Json& payload) const;

 private:
  std::array<std::unique_ptr<Module>, kModuleNames.size()> modules_;
};

}  // namespace tarvuno::bridge
