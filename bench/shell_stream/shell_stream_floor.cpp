// The floor of shell_stream: a bare WebKitGTK program that starts the same child on a pipe,
// reads its lines on a thread and hands them to a page function, as cheaply as that can be done.
// `batched`: whatever has queued up while the previous evaluation was in flight goes into the
// next one, as an array of the same event objects, within the same limits as the shell's.
// `per-line`: one evaluation per line.
// Usage: shell_stream_floor batched|per-line LINES WARMUP ROUNDS
#include <gtk/gtk.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

extern const std::string_view bench_shell_stream_floor_page;
extern char** environ;

namespace {

// The shell's batch limits (bridge::BatchLimits): batches start at 1024 values; a full one, or
// one that took over 8 ms, sizes the next by its time per value to take 8 ms, within 64 to
// 65536 values and 1 MiB; the reader may run one batch ahead.
constexpr std::size_t kFirstValues = 1024, kMinValues = 64, kMaxValues = 65536;
constexpr std::size_t kMaxBytes = std::size_t{1} << 20;
constexpr auto kAim = std::chrono::microseconds(8000);
constexpr std::size_t kLiteralLimit = 10240;

struct Floor {
  bool batched = true;
  std::string child;
  std::string lines;
  WebKitWebView* view = nullptr;
  bool reported = false;

  std::mutex mutex;
  std::condition_variable room;
  std::deque<std::string> queued;
  std::size_t queued_bytes = 0;
  std::size_t batch_values = kFirstValues;
  bool in_flight = false;
  std::size_t in_flight_values = 0;
  bool in_flight_full = false;
  std::chrono::steady_clock::time_point sent_at;
  bool wake_scheduled = false;
};

std::string event_json(std::string_view line) {
  return R"({"event":"Stdout","payload":)" + nlohmann::json(line).dump() + "}";
}

// Large arrays are parsed by JSON.parse, which engines do faster than the same literal.
std::string argument(const std::vector<std::string>& values) {
  std::string array = "[";
  for (const std::string& value : values) {
    if (array.size() > 1) array += ',';
    array += value;
  }
  array += ']';
  if (array.size() <= kLiteralLimit) return array;
  std::string escaped = "JSON.parse('";
  for (const char c : array) {
    if (c == '\\' || c == '\'') escaped += '\\';
    escaped += c;
  }
  return escaped + "')";
}

// Under the lock.
std::vector<std::string> take_batch(Floor& floor) {
  std::vector<std::string> batch;
  std::size_t bytes = 0;
  while (!floor.queued.empty() && batch.size() < floor.batch_values &&
         (batch.empty() || bytes + floor.queued.front().size() <= kMaxBytes)) {
    bytes += floor.queued.front().size();
    batch.push_back(std::move(floor.queued.front()));
    floor.queued.pop_front();
  }
  floor.queued_bytes -= bytes;
  floor.in_flight = true;
  floor.in_flight_values = batch.size();
  floor.in_flight_full = batch.size() == floor.batch_values || !floor.queued.empty();
  floor.sent_at = std::chrono::steady_clock::now();
  return batch;
}

void evaluate_batch(Floor& floor, std::vector<std::string> batch);

void evaluated(GObject* view, GAsyncResult* result, gpointer data) {
  auto& floor = *static_cast<Floor*>(data);
  if (JSCValue* value =
          webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr)) {
    g_object_unref(value);
  }
  std::unique_lock lock(floor.mutex);
  const auto took = std::max(std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::steady_clock::now() - floor.sent_at),
                             std::chrono::microseconds(1));
  if (floor.in_flight_full || took > kAim) {
    const double fitting = static_cast<double>(kAim.count()) * floor.in_flight_values /
                           static_cast<double>(took.count());
    floor.batch_values = static_cast<std::size_t>(
        std::clamp(fitting, static_cast<double>(kMinValues), static_cast<double>(kMaxValues)));
  }
  if (floor.queued.empty()) {
    floor.in_flight = false;
    return;
  }
  std::vector<std::string> batch = take_batch(floor);
  lock.unlock();
  floor.room.notify_all();
  evaluate_batch(floor, std::move(batch));
}

void evaluate_batch(Floor& floor, std::vector<std::string> batch) {
  const std::string script = "__deliver(" + argument(batch) + ")";
  webkit_web_view_evaluate_javascript(floor.view, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, evaluated, &floor);
}

// On the main loop: a batch when none is in flight, or every line queued, one evaluation each.
gboolean wake(gpointer data) {
  auto& floor = *static_cast<Floor*>(data);
  std::unique_lock lock(floor.mutex);
  floor.wake_scheduled = false;
  if (floor.batched) {
    std::vector<std::string> batch = take_batch(floor);
    lock.unlock();
    evaluate_batch(floor, std::move(batch));
  } else {
    const std::deque<std::string> lines = std::exchange(floor.queued, {});
    floor.queued_bytes = 0;
    lock.unlock();
    for (const std::string& value : lines) {
      const std::string script = "__line(" + value + ")";
      webkit_web_view_evaluate_javascript(floor.view, script.data(),
                                          static_cast<gssize>(script.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
    }
  }
  return G_SOURCE_REMOVE;
}

void hand_over(Floor& floor, std::string value) {
  std::unique_lock lock(floor.mutex);
  if (floor.batched) {
    floor.room.wait(lock, [&] {
      return !floor.in_flight ||
             (floor.queued.size() < 2 * floor.batch_values && floor.queued_bytes < 2 * kMaxBytes);
    });
  }
  floor.queued_bytes += value.size();
  floor.queued.push_back(std::move(value));
  if (floor.wake_scheduled || (floor.batched && floor.in_flight)) return;
  floor.wake_scheduled = true;
  lock.unlock();
  g_main_context_invoke(nullptr, wake, &floor);
}

// Starts the child on a pipe and reads its lines, cut at line feeds, until it ends.
void run_child(Floor& floor) {
  int fds[2];
  if (::pipe(fds) != 0) std::abort();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  char* argv[] = {floor.child.data(), floor.lines.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, floor.child.c_str(), &actions, nullptr, argv, environ) != 0) std::abort();
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string pending;
  char buffer[8192];
  for (;;) {
    const ssize_t count = ::read(fds[0], buffer, sizeof buffer);
    if (count <= 0) break;
    std::string_view bytes(buffer, static_cast<std::size_t>(count));
    while (!bytes.empty()) {
      const std::size_t end = bytes.find('\n');
      if (end == bytes.npos) {
        pending.append(bytes);
        break;
      }
      pending.append(bytes.substr(0, end + 1));
      hand_over(floor, event_json(pending));
      pending.clear();
      bytes.remove_prefix(end + 1);
    }
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto& floor = *static_cast<Floor*>(data);
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  const std::string message(text);
  g_free(text);
  if (message == "start") {
    std::thread([&floor] { run_child(floor); }).detach();
  } else if (message.starts_with("__samples__")) {
    std::printf("%s\n", message.substr(11).c_str());
    std::fflush(stdout);
    floor.reported = true;
    gtk_main_quit();
  } else {
    std::fprintf(stderr, "shell_stream_floor: %s\n", message.c_str());
    gtk_main_quit();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: shell_stream_floor batched|per-line LINES WARMUP ROUNDS\n", stderr);
    return 2;
  }
  gtk_init(&argc, &argv);
  Floor floor;
  floor.batched = std::string_view(argv[1]) == "batched";
  floor.lines = argv[2];
  floor.child =
      (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "shell_stream_child")
          .string();

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, "floor");
  g_signal_connect(content, "script-message-received::floor", G_CALLBACK(on_message), &floor);
  floor.view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(floor.view));
  gtk_widget_show_all(window);
  const std::string base = std::string("http://localhost/?lines=") + argv[2] +
                           "&warmup=" + argv[3] + "&rounds=" + argv[4];
  webkit_web_view_load_html(floor.view, std::string(bench_shell_stream_floor_page).c_str(),
                            base.c_str());
  gtk_main();
  return floor.reported ? 0 : 1;
}
