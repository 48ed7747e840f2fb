/*
 * Prints a semicolon-separated table of rentals: a header row, then the same fixed list once for
 * each day. It sleeps before each row and flushes after it, so a reader sees the rows arrive one
 * at a time.
 */
#include "export.hpp"

#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "rentals.hpp"

namespace demo {
namespace {

struct PastRental {
  const char* unit;
  const char* customer;
  int minutes;
};

constexpr std::array kMonth = {
    PastRental{"PS-01", "Budi", 95},  PastRental{"PS-02", "Sari", 60},
    PastRental{"PC-04", "Andi", 130}, PastRental{"PS-03", "Rina", 45},
    PastRental{"PC-05", "Dewi", 75},  PastRental{"PS-01", "Joko", 120},
};
constexpr int kDays = 4;
constexpr auto kPause = std::chrono::milliseconds(120);

std::string rupiah(long amount) {
  const std::string digits = std::to_string(amount);
  std::string text = "Rp ";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A dot goes in where the digits still to come are a multiple of three: 12666 becomes "Rp
    // 12.666". The i > 0 test keeps 666 from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) text += '.';
    text += digits[i];
  }
  return text;
}

}  // namespace

int run_export(std::string_view what) {
  if (what != "rentals") {
    std::fprintf(stderr, "backend: no export named \"%.*s\"\n", static_cast<int>(what.size()),
                 what.data());
    return 2;
  }
  std::puts("tanggal;unit;pelanggan;durasi;tagihan");
  std::fflush(stdout);
  for (int day = 1; day <= kDays; ++day) {
    for (const PastRental& rental : kMonth) {
      std::this_thread::sleep_for(kPause);
      // Multiplying first loses only a fraction of a rupiah: 95 * 8000 / 60 gives 12666.
      const long bill = rental.minutes * RentalBook::kRatePerHour / 60;
      std::printf("2024-05-%02d;%s;%s;%d m;%s\n", day, rental.unit, rental.customer, rental.minutes,
                  rupiah(bill).c_str());
      std::fflush(stdout);
    }
  }
  return 0;
}

}  // namespace demo
