#include "core/log.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <optional>
#include <system_error>

#include "core/guarded.hpp"
#include "core/log_file.hpp"

namespace tarvuno::log {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// What may wait for the writer; beyond it entries are left out rather than held in memory.
constexpr std::size_t kMaxQueued = 1024 * 1024;
// One write call takes at most this much, ending at an entry's end: a write the disk cuts short
// tears one entry at most.
constexpr std::size_t kMaxWrite = 64 * 1024;
// A folder that cannot be written is tried again no more often than this.
constexpr auto kReopenInterval = 1s;
// Entries made before the log is open that are kept for it.
constexpr std::size_t kMaxEarly = 256;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

std::string_view level_word(Level level) {
  switch (level) {
    case Level::Info:
      return "INFO ";
    case Level::Warning:
      return "WARN ";
    case Level::Error:
      return "ERROR";
  }
  return "INFO ";
}

std::string utc_time(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto milliseconds_since = floor<milliseconds>(time);
  const auto day = floor<days>(milliseconds_since);
  const year_month_day date{day};
  const hh_mm_ss clock{milliseconds_since - day};
  char text[48];
  std::snprintf(
      text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
      static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
      static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
  return text;
}

bool continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence that `text` starts with; 0 for a byte that
// starts none.
std::size_t sequence_length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!continuation(byte(i))) return 0;
  }
  return length;
}

// `text` as one line of UTF-8.
std::string one_line(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t length = sequence_length(text.substr(i));
      if (length == 0) {
        line += kReplacement;
        ++i;
      } else {
        line.append(text.substr(i, length));
        i += length;
      }
      continue;
    }
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      line += escaped;
    } else {
      line += static_cast<char>(c);
    }
    ++i;
  }
  return line;
}

// Cuts `line` to kMaxText bytes at a character's start and says how much was left out.
void cap(std::string& line) {
  if (line.size() <= kMaxText) return;
  std::size_t end = kMaxText;
  while (end > 0 && continuation(static_cast<unsigned char>(line[end]))) --end;
  const std::size_t left_out = line.size() - end;
  line.resize(end);
  line += "\xE2\x80\xA6 (" + std::to_string(left_out) + " more bytes)";
}

std::size_t entries_in(std::string_view bytes) {
  return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
}

// The writer thread's side: the open file, its rotation and the count of what was lost.
class FileWriter {
 public:
  explicit FileWriter(Settings settings)
      : settings_(std::move(settings)),
        path_(settings_.folder / settings_.name),
        kept_(std::max(settings_.kept, 1)) {}

  // Writes whole entries; `left_out` more never reached the queue.
  void write(std::string_view entries, std::uint64_t left_out) {
    lost_ += left_out;
    if (!ready() || !write_notice()) {
      lost_ += entries_in(entries);
      return;
    }
    while (!entries.empty()) {
      if (file_->size() >= settings_.rotate_at) rotate();
      if (!file_) {
        lost_ += entries_in(entries);
        return;
      }
      const std::size_t piece = next_piece(entries);
      const std::size_t written = file_->append(entries.substr(0, piece));
      if (written < piece) {
        // The disk is full or the file is gone: the rest is counted for the next notice.
        torn_ = written > 0 && entries[written - 1] != '\n';
        lost_ += entries_in(entries.substr(written));
        return;
      }
      entries.remove_prefix(piece);
    }
  }

  const std::filesystem::path& path() const { return path_; }

 private:
  // Opens the file when it is not open, no more often than kReopenInterval.
  bool ready() {
    if (file_) return true;
    const auto now = Clock::now();
    if (tried_ && now < next_try_) return false;
    tried_ = true;
    next_try_ = now + kReopenInterval;
    std::error_code ignored;
    if (std::filesystem::create_directories(settings_.folder, ignored)) {
      std::filesystem::permissions(settings_.folder, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace, ignored);
    }
    file_ = AppendFile::open(path_);
    return file_.has_value();
  }

  // Ends a torn entry and tells what was lost since the last write; false when it cannot.
  bool write_notice() {
    if (!torn_ && lost_ == 0) return true;
    std::string notice = torn_ ? "\n" : "";
    if (lost_ > 0) {
      notice +=
          entry(std::chrono::system_clock::now(), process_id(), Level::Warning,
                "log: " + std::to_string(lost_) + " entries could not be written and are left out");
    }
    const std::size_t written = file_->append(notice);
    if (written < notice.size()) {
      torn_ = torn_ || written > 0;
      return false;
    }
    torn_ = false;
    lost_ = 0;
    return true;
  }

  // The whole entries at the start of `entries` for one write: as many as fit in the room the
  // file has before it rotates (one at least) and in kMaxWrite.
  std::size_t next_piece(std::string_view entries) const {
    const std::uint64_t size = file_->size();
    const std::uint64_t room = size < settings_.rotate_at ? settings_.rotate_at - size : 0;
    const std::size_t limit = static_cast<std::size_t>(std::min<std::uint64_t>(room, kMaxWrite));
    const std::size_t first_end = entries.find('\n');
    if (first_end == std::string_view::npos) return entries.size();
    if (first_end + 1 >= limit) return first_end + 1;
    const std::size_t last_end = entries.rfind('\n', limit - 1);
    return last_end + 1;
  }

  std::filesystem::path rotated(int number) const {
    return settings_.folder / (settings_.name + "." + std::to_string(number));
  }

  // Under the folder's lock, so two processes never rotate the same file: a file still at its
  // place and still full moves to `.1`, the older ones up by one (the oldest is dropped); a file
  // another process rotated already is only let go of. Either way the file at the place is
  // opened anew. A lock that cannot be had leaves the rotation to the next batch.
  void rotate() {
    const auto lock = RotationLock::take(settings_.folder / (settings_.name + ".lock"), 200ms);
    if (!lock) return;
    if (file_->is_at(path_) && file_->size() >= settings_.rotate_at) {
      std::error_code ignored;
      for (int number = kept_ - 1; number >= 1; --number) {
        std::filesystem::rename(rotated(number), rotated(number + 1), ignored);
      }
      file_.reset();
      std::filesystem::rename(path_, rotated(1), ignored);
    }
    file_ = AppendFile::open(path_);
    torn_ = false;
  }

  Settings settings_;
  std::filesystem::path path_;
  int kept_;
  std::optional<AppendFile> file_;
  bool tried_ = false;
  Clock::time_point next_try_{};
  std::uint64_t lost_ = 0;
  // The file ends inside an entry that a write cut short.
  bool torn_ = false;
};

}  // namespace

std::string entry(std::chrono::system_clock::time_point time, std::uint32_t pid, Level level,
                  std::string_view text) {
  std::string line = one_line(text);
  cap(line);
  std::string result = utc_time(time);
  result += " [";
  result += std::to_string(pid);
  result += "] ";
  result += level_word(level);
  result += ' ';
  result += line;
  result += '\n';
  return result;
}

struct Logger::Shared {
  explicit Shared(Settings settings) : writer(std::move(settings)) {}

  struct Queue {
    std::string lines;
    std::uint64_t queued = 0;    // entries ever queued
    std::uint64_t done = 0;      // of those, written or given up
    std::uint64_t left_out = 0;  // not queued: the queue was full
    bool stopping = false;
  };

  FileWriter writer;  // the writer thread's alone
  Guarded<Queue> queue;
  std::condition_variable wake;
  std::condition_variable written;
};

Logger::Logger(Settings settings, std::vector<std::string> earlier)
    : shared_(std::make_shared<Shared>(std::move(settings))) {
  for (std::string& line : earlier) enqueue(std::move(line));
  writer_ = std::thread([shared = shared_] {
    for (;;) {
      std::string batch;
      std::uint64_t left_out = 0;
      std::uint64_t taken = 0;
      {
        auto queue = shared->queue.lock();
        queue.wait(shared->wake,
                   [&] { return !queue->lines.empty() || queue->left_out > 0 || queue->stopping; });
        if (queue->lines.empty() && queue->left_out == 0) return;
        batch.swap(queue->lines);
        left_out = std::exchange(queue->left_out, 0);
        taken = queue->queued;
      }
      shared->writer.write(batch, left_out);
      shared->queue.lock()->done = taken;
      shared->written.notify_all();
    }
  });
}

Logger::~Logger() {
  shared_->queue.lock()->stopping = true;
  shared_->wake.notify_one();
  writer_.join();
}

void Logger::write(Level level, std::string_view text) {
  enqueue(entry(std::chrono::system_clock::now(), process_id(), level, text));
}

void Logger::enqueue(std::string line) {
  {
    const auto queue = shared_->queue.lock();
    if (queue->lines.size() + line.size() > kMaxQueued) {
      ++queue->left_out;
      return;
    }
    queue->lines += line;
    ++queue->queued;
  }
  shared_->wake.notify_one();
}

bool Logger::flush(std::chrono::milliseconds limit) {
  auto queue = shared_->queue.lock();
  const std::uint64_t target = queue->queued;
  return queue.wait_for(shared_->written, limit, [&] { return queue->done >= target; });
}

const std::filesystem::path& Logger::path() const {
  return shared_->writer.path();
}

namespace {

// The process's log: never destroyed, since threads may log while the process ends.
struct ProcessLog {
  Logger* logger = nullptr;
  std::deque<std::string> early;
};

Guarded<ProcessLog>& process_log() {
  static auto* log = new Guarded<ProcessLog>;
  return *log;
}

void put_line(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void open(Settings settings) {
  const auto log = process_log().lock();
  if (log->logger != nullptr) return;
  std::vector<std::string> earlier(std::make_move_iterator(log->early.begin()),
                                   std::make_move_iterator(log->early.end()));
  log->early.clear();
  log->logger = new Logger(std::move(settings), std::move(earlier));
}

std::filesystem::path file() {
  const auto log = process_log().lock();
  return log->logger != nullptr ? log->logger->path() : std::filesystem::path();
}

void note(Level level, std::string_view line) {
  const auto log = process_log().lock();
  if (log->logger != nullptr) return log->logger->write(level, line);
  if (log->early.size() == kMaxEarly) log->early.pop_front();
  log->early.push_back(entry(std::chrono::system_clock::now(), process_id(), level, line));
}

void report(Level level, std::string_view line) {
  report(level, line, line);
}

void report(Level level, std::string_view line, std::string_view logged) {
  put_line(line);
  note(level, logged);
}

void flush(std::chrono::milliseconds limit) {
  Logger* const logger = process_log().lock()->logger;
  if (logger != nullptr) (void)logger->flush(limit);
}

}  // namespace tarvuno::log
