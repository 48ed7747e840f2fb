#include "test_shell.hpp"

#include <gtest/gtest.h>

namespace tarvuno::bridge::testing {

void ScriptLog::add(const std::string& script) {
  {
    std::lock_guard lock(mutex_);
    scripts_.push_back(script);
  }
  evaluated_.notify_all();
}

std::vector<std::string> ScriptLog::scripts() const {
  std::lock_guard lock(mutex_);
  return scripts_;
}

bool ScriptLog::wait_for(const std::function<bool(const std::string&)>& match,
                         std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return evaluated_.wait_for(lock, timeout, [&] {
    for (const auto& script : scripts_) {
      if (match(script)) return true;
    }
    return false;
  });
}

Result<void> TestPlatform::init(const host::HostSettings&) {
  ui_thread_ = std::this_thread::get_id();
  return {};
}

void TestPlatform::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  ready_.notify_all();
}

Result<std::unique_ptr<host::NativeWindow>> TestPlatform::create_window(
    const host::WindowSpec& spec, host::NativeCallbacks callbacks) {
  auto log = std::make_shared<ScriptLog>();
  {
    std::lock_guard lock(mutex_);
    created_.push_back(spec);
    logs_.emplace_back(spec.config.label, log);
  }
  return std::make_unique<RecordingWindow>(spec.url, std::move(callbacks), std::move(log));
}

void TestPlatform::run() {
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return quitting_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

void TestPlatform::quit() {
  {
    std::lock_guard lock(mutex_);
    quitting_ = true;
  }
  ready_.notify_all();
}

std::vector<host::WindowSpec> TestPlatform::created() const {
  std::lock_guard lock(mutex_);
  return created_;
}

std::shared_ptr<ScriptLog> TestPlatform::log(const std::string& label) const {
  std::lock_guard lock(mutex_);
  for (auto entry = logs_.rbegin(); entry != logs_.rend(); ++entry) {
    if (entry->first == label) return entry->second;
  }
  return nullptr;
}

BridgeSettings TestShell::default_settings() {
  return BridgeSettings{
      .app_url = *Url::parse("http://localhost:9990/"),
      .remote_access = {},
      .page = {.os_name = "linux", .asset_scheme = "https"},
      .on_page_load = {},
  };
}

TestShell::TestShell(std::vector<std::string> labels, BridgeSettings settings,
                     std::vector<std::shared_ptr<host::Plugin>> plugins) {
  auto platform = std::make_unique<TestPlatform>();
  platform_ = platform.get();
  host_ = std::make_unique<host::WindowHost>(host::HostSettings{}, std::move(platform));
  bridge_ = Bridge::create(
      std::move(settings),
      RunTokens{std::string(kKey), std::string(kEmitFunction), std::string(kListeners)});
  bridge_->attach(*host_);
  for (auto& plugin : plugins) host_->add_plugin(std::move(plugin));

  std::vector<host::WindowSpec> specs;
  for (const auto& label : labels) {
    host::WindowSpec spec;
    spec.config.label = label;
    spec.url = "http://localhost:9990/";
    specs.push_back(std::move(spec));
  }
  std::promise<void> started;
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
  host_->exit();
  ui_.join();
}

RecordingWindow& TestShell::native(const std::string& label) {
  RecordingWindow* found = nullptr;
  auto find = [&] { found = static_cast<RecordingWindow*>(window(label)->native()); };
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
  for (const auto& [name, value] : fields.items()) message[name] = value;
  return message.dump();
}

}  // namespace tarvuno::bridge::testing
