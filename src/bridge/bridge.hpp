#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bridge/events.hpp"
#include "bridge/file_access_scope.hpp"
#include "bridge/message.hpp"
#include "bridge/module.hpp"
#include "bridge/run_tokens.hpp"
#include "bridge/scripts.hpp"
#include "core/result.hpp"
#include "core/url.hpp"
#include "host/window_host.hpp"
#include "runtime/sequence.hpp"

namespace tarvuno::bridge {

// The application's hook for a page that finished its bridge set-up.
using PageLoadHook = std::function<void(host::Window& window, const std::string& url)>;

// Whether what serves the application URL now is the application's own server; the error says
// what serves it instead.
using LocalOriginCheck = std::function<Result<void>()>;

struct BridgeSettings {
  // Pages on its scheme, host and port are the application's own.
  Url app_url;
  // Remote pages allowed to use the bridge.
  std::vector<RemoteAccess> remote_access;
  // Values written into every page's scripts.
  PageScriptSettings page;
  PageLoadHook on_page_load;
  // Asked once for each document on the application URL, before it first gets the standing of
  // the application's own pages; a document it turns down gets no standing at all. None trusts
  // every such document.
  LocalOriginCheck check_local_origin;
};

// The host side of the script bridge: the page scripts of every window, the handling of every
// message a page posts, the modules, and the events between host and pages. One per process.
// Module commands run on `runtime` where they do not run on the UI thread.
class Bridge final : public host::PageHandler, public std::enable_shared_from_this<Bridge> {
 public:
  // Draws the run's invoke key and script names; fails with "failed to generate invoke key".
  static Result<std::shared_ptr<Bridge>> create(BridgeSettings settings, runtime::Runtime& runtime);
  static std::shared_ptr<Bridge> create(BridgeSettings settings, RunTokens tokens,
                                        runtime::Runtime& runtime);

  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Becomes the host's page handler; before the host runs.
  void attach(std::shared_ptr<host::WindowHost> host);

  // Offers one more module to pages; before the host runs.
  void add_module(std::unique_ptr<Module> module) { modules_.add(std::move(module)); }

  Events& events() { return events_; }
  FileAccessScope& file_access_scope() { return file_access_scope_; }
  const BridgeSettings& settings() const { return settings_; }

  // What the host calls, on the UI thread alone: a call from elsewhere stops the process.
  void prepare_window(host::WindowSpec& spec, const std::vector<std::string>& labels) override;
  void window_created(host::Window& window) override;
  // One posted text, in this order: decoding (a failure is reported in the page's console),
  // the invoke key, the page's standing, then the page-load notice, a module, a plugin or the
  // application's own commands.
  void handle_message(host::Window& window, std::string text) override;
  // Window changes become the reserved events pages listen to.
  void handle_window_event(host::Window& window, const host::WindowEvent& event,
                           host::WindowEventControl& control) override;

 private:
  Bridge(BridgeSettings settings, RunTokens tokens, runtime::Runtime& runtime);

  bool key_matches(const InvokePayload& message) const;
  // Where the document `native` shows stands; judged once per document, as a document keeps its
  // address.
  const PageStanding& standing_of(const host::Window& window, const host::NativeWindow& native);
  void page_loaded(host::Window& window, const json::Json& payload);
  void dispatch_to_module(host::Window& window, InvokePayload message, Resolver resolver);
  void dispatch_to_plugin(const std::string& plugin, Resolver resolver);
  // Documents that start from now on in the windows other than `changed` know the windows open
  // now that `changed` has come or is `gone`; those shown already hear of it as events.
  void renew_document_scripts(const host::Window& changed, bool gone);
  // The sequence of the commands `window` sends, made when it first needs one.
  runtime::Sequence& sequence_of(const host::Window& window);

  const BridgeSettings settings_;
  const RunTokens tokens_;
  runtime::Runtime& runtime_;
  std::shared_ptr<host::WindowHost> host_;
  ModuleTable modules_;
  Events events_;
  FileAccessScope file_access_scope_;
  // Each window's sequence, until the window is destroyed. UI thread only.
  std::unordered_map<const host::Window*, std::shared_ptr<runtime::Sequence>> sequences_;

  struct KnownStanding {
    std::uint64_t document = 0;
    PageStanding standing;
  };
  // By window, for its current document; UI thread only.
  std::unordered_map<const host::Window*, KnownStanding> standings_;
};

}  // namespace tarvuno::bridge
