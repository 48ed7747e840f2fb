#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The day's rentals of the demo: units, who rents them since when, and what they owe.
namespace demo {

using Clock = std::chrono::system_clock;

struct Rental {
  std::string unit;
  std::optional<std::string> customer;  // none: the unit is free
  std::optional<Clock::time_point> started;
  std::optional<std::chrono::minutes> package;  // a prepaid time that runs out
  std::optional<Clock::time_point> ended;
};

// Rp 8.000 an hour, by the minute begun; a package costs its whole time.
std::int64_t bill_of(const Rental& rental, Clock::time_point now);

class RentalBook {
 public:
  // Seeded around `now`; the prepaid rental runs out `runout` later.
  RentalBook(Clock::time_point now, std::chrono::seconds runout);

  nlohmann::json list(Clock::time_point now) const;

  enum class Ending { Ended, Unknown, NotRunning };
  // Ends the running rental of `unit`; `ended` then holds it as listed.
  Ending end(const std::string& unit, Clock::time_point now, nlohmann::json& ended);

  static constexpr std::int64_t kRatePerHour = 8000;

 private:
  mutable std::mutex mutex_;
  std::vector<Rental> rentals_;
};

nlohmann::json describe(const Rental& rental, Clock::time_point now);

}  // namespace demo
