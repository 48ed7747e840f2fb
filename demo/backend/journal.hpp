#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

// What happened today, as the billing page reports it: the newest entries, each with its time.
namespace demo {

class Journal {
 public:
  static constexpr std::size_t kKept = 100;
  static constexpr std::size_t kLongestText = 300;

  // False for a text that is empty or too long; nothing is kept then. The text comes from a
  // parsed JSON body, so it is UTF-8.
  bool add(std::string text, std::int64_t time_ms);
  nlohmann::json list() const;

 private:
  mutable std::mutex mutex_;
  std::deque<nlohmann::json> entries_;
};

}  // namespace demo
