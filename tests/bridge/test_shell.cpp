/*
 * Runs a window host with a recording platform on a thread of its own and lets a test act as its
 * pages. The constructor attaches the bridge and the plugins, starts the UI thread and returns
 * once the startup hook has fired; the destructor asks the host to exit and joins. Window state is
 * reached through on_ui, which posts a task and blocks until it has run, and post_message and
 * report build on it. A call posts a message, waits for the reply script in the recorded window
 * and turns its text back into JSON.
 */
#include "test_shell.hpp"

#include <gtest/gtest.h>

#include "bridge/scripts.hpp"

namespace tarvuno::bridge::testing {

BridgeSettings TestShell::default_settings() {
  return BridgeSettings{
      .app_url = *Url::parse("http://localhost:9990/"),
      .remote_access = {},
      .page = {.os_name = "linux", .asset_scheme = "https"},
      .on_page_load = {},
      .check_local_origin = {},
  };
}

TestShell::TestShell(std::vector<std::string> labels, BridgeSettings settings,
                     std::vector<std::shared_ptr<host::Plugin>> plugins) {
  auto platform = std::make_unique<TestPlatform>();
  // Taken before the move below hands the platform to the host, which owns it from then on.
  platform_ = platform.get();
  host_ = host::WindowHost::create(host::HostSettings{}, std::move(platform));
  bridge_ = Bridge::create(
      std::move(settings),
      RunTokens{std::string(kKey), std::string(kEmitFunction), std::string(kListeners)}, runtime_);
  bridge_->attach(host_);
  for (auto& plugin : plugins) host_->add_plugin(std::move(plugin));

  std::vector<host::WindowSpec> specs;
  for (const auto& label : labels) {
    host::WindowSpec spec;
    spec.config.label = label;
    spec.url = "http://localhost:9990/";
    specs.push_back(std::move(spec));
  }
  std::promise<void> started;
  // The wait at the end of the constructor keeps `started` alive until the hook has used it.
  host_->set_startup_hook([&started](host::WindowHost&) -> Result<void> {
    started.set_value();
    return {};
  });
  ui_ = std::thread([this, specs = std::move(specs)]() mutable {
    auto ran = host_->run(std::move(specs));
    EXPECT_TRUE(ran) << (ran ? "" : ran.error().message);
  });
  started.get_future().wait();
}

TestShell::~TestShell() {
  // The thread works on host_, so it has to end before the members go; destroying a joinable
  // std::thread would also terminate the program.
  host_->exit();
  ui_.join();
}

RecordingWindow& TestShell::native(const std::string& label) {
  RecordingWindow* found = nullptr;
  auto find = [&] { found = static_cast<RecordingWindow*>(window(label)->native()); };
  // post_message and report call this inside an on_ui task, where posting again would wait on the
  // very thread that has to run the lookup.
  if (host_->on_ui_thread()) {
    find();
  } else {
    on_ui(find);
  }
  return *found;
}

void TestShell::on_ui(const std::function<void()>& task) {
  std::promise<void> done;
  host_->post([&] {
    task();
    done.set_value();
  });
  done.get_future().wait();
}

void TestShell::post_message(const std::string& label, const std::string& text) {
  on_ui([&] { native(label).callbacks().on_message(text); });
}

bool TestShell::report(const std::string& label, const host::WindowEvent& event) {
  bool prevented = false;
  on_ui([&] {
    host::WindowEventControl control;
    native(label).callbacks().on_event(event, control);
    prevented = control.close_prevented();
  });
  return prevented;
}

std::string TestShell::message(std::uint64_t callback, std::uint64_t error,
                               const json::Json& fields) {
  json::Json message = {{"cmd", "host"}, {"callback", callback}, {"error", error}};
  message["__HOST_INVOKE_KEY__"] = kKey;
  // Written last, so a `cmd` among the fields replaces the default `host`.
  for (const auto& [name, value] : fields.items()) message[name] = value;
  return message.dump();
}

std::optional<TestShell::Reply> TestShell::call(const std::string& label, std::uint64_t id,
                                                const json::Json& fields,
                                                std::chrono::milliseconds timeout) {
  post_message(label, message(id, id + 1, fields));
  // Each reply begins the same way up to the value it hands over, which is followed by the
  // warning for a missing callback: a value the page parses is its text between single quotes.
  const auto opening = [](std::uint64_t callback) {
    // The marker byte shows where reply_script puts the value, so the text before it identifies
    // the callback.
    const std::string script = reply_script(callback, "\x01");
    return script.substr(0, script.find('\x01'));
  };
  const auto value = [](std::string_view rest) {
    rest = rest.substr(0, rest.rfind("); else console.warn("));
    constexpr std::string_view kParse = "JSON.parse('";
    if (!rest.starts_with(kParse)) return json::Json::parse(rest);
    // Cuts the closing quote and parenthesis: JSON.parse('[1]') leaves [1].
    rest = rest.substr(kParse.size(), rest.size() - kParse.size() - 2);
    std::string text;
    // A backslash is dropped and the character after it is taken as it stands.
    for (std::size_t i = 0; i < rest.size(); ++i) text += rest[rest[i] == '\\' ? ++i : i];
    return json::Json::parse(text);
  };
  const std::string resolved = opening(id);
  const std::string rejected = opening(id + 1);
  std::optional<Reply> reply;
  native(label).wait_for(
      [&](const std::string& script) {
        const bool resolves = script.starts_with(resolved);
        if (!resolves && !script.starts_with(rejected)) return false;
        const std::size_t start = (resolves ? resolved : rejected).size();
        reply = Reply{resolves, value(std::string_view(script).substr(start))};
        return true;
      },
      timeout);
  return reply;
}

}  // namespace tarvuno::bridge::testing
