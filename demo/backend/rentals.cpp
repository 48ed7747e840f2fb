/*
 * Keeps a fixed set of rentals behind a mutex, works out what each owes at a given moment and
 * turns them into JSON. Callers pass the time in, so one listing bills its rows against the same
 * instant. Ending a rental only stores its end time, and the entry stays in the list.
 */
#include "rentals.hpp"

#include <algorithm>

namespace demo {
namespace {

using std::chrono::minutes;

std::int64_t epoch_ms(Clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

}  // namespace

std::int64_t bill_of(const Rental& rental, Clock::time_point now) {
  if (!rental.started) return 0;
  // The whole package is billed however long it has run: 60 minutes cost 8000.
  if (rental.package) return rental.package->count() * RentalBook::kRatePerHour / 60;
  const auto until = rental.ended.value_or(now);
  // Rounds up, so 47 minutes and 1 second count as 48 and cost 6400. A stored end time freezes the
  // bill.
  const auto begun = std::chrono::ceil<minutes>(until - *rental.started).count();
  return std::max<std::int64_t>(begun, 1) * RentalBook::kRatePerHour / 60;
}

nlohmann::json describe(const Rental& rental, Clock::time_point now) {
  nlohmann::json entry = {{"unit", rental.unit}, {"customer", nullptr},
                          {"started", nullptr},  {"packageMinutes", nullptr},
                          {"ended", nullptr},    {"bill", bill_of(rental, now)}};
  if (rental.customer) entry["customer"] = *rental.customer;
  if (rental.started) entry["started"] = epoch_ms(*rental.started);
  if (rental.package) entry["packageMinutes"] = rental.package->count();
  if (rental.ended) entry["ended"] = epoch_ms(*rental.ended);
  return entry;
}

RentalBook::RentalBook(Clock::time_point now, std::chrono::seconds runout) {
  const minutes hour(60);
  // PS-02 starts an hour less the runout before now: with 60 seconds it began 59 minutes ago.
  rentals_ = {
      {"PS-01", "Budi", now - minutes(47), std::nullopt, std::nullopt},
      {"PS-02", "Sari", now - hour + runout, hour, std::nullopt},
      {"PS-03", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"PC-04", "Andi", now - minutes(95), std::nullopt, std::nullopt},
      {"PC-05", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
}

nlohmann::json RentalBook::list(Clock::time_point now) const {
  const std::lock_guard lock(mutex_);
  nlohmann::json all = nlohmann::json::array();
  for (const Rental& rental : rentals_) all.push_back(describe(rental, now));
  return all;
}

RentalBook::Ending RentalBook::end(const std::string& unit, Clock::time_point now,
                                   nlohmann::json& ended) {
  const std::lock_guard lock(mutex_);
  const auto found = std::ranges::find(rentals_, unit, &Rental::unit);
  if (found == rentals_.end()) return Ending::Unknown;
  // A free unit and an ended rental both stop here, so a second call cannot move the stored end.
  if (!found->started || found->ended) return Ending::NotRunning;
  found->ended = now;
  ended = describe(*found, now);
  return Ending::Ended;
}

}  // namespace demo
