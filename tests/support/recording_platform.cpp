#include "support/recording_platform.hpp"

namespace tarvuno::test_host {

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

void OperationLog::add(std::string operation) {
  std::lock_guard lock(mutex_);
  operations_.push_back(std::move(operation));
}

std::vector<std::string> OperationLog::operations() const {
  std::lock_guard lock(mutex_);
  return operations_;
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
  return std::make_unique<RecordingWindow>(spec, std::move(callbacks), std::move(log), operations_);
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

}  // namespace tarvuno::test_host
