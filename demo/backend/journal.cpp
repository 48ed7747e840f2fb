/*
 * Holds timed texts in a mutex-guarded queue and lists them as a JSON array, oldest first.
 */
#include "journal.hpp"

namespace demo {

bool Journal::add(std::string text, std::int64_t time_ms) {
  if (text.empty() || text.size() > kLongestText) return false;
  nlohmann::json entry = {{"time", time_ms}, {"text", std::move(text)}};
  const std::lock_guard lock(mutex_);
  entries_.push_back(std::move(entry));
  // Each call adds one entry, so dropping one keeps the limit.
  if (entries_.size() > kKept) entries_.pop_front();
  return true;
}

nlohmann::json Journal::list() const {
  const std::lock_guard lock(mutex_);
  return nlohmann::json(entries_);
}

}  // namespace demo
