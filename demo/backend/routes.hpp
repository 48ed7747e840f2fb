#pragma once

#include <httplib.h>

#include "journal.hpp"
#include "rentals.hpp"

// The demo backend's HTTP interface: the billing pages, the day's rentals and the journal.
namespace demo {

void add_routes(httplib::Server& server, RentalBook& rentals, Journal& journal);

}  // namespace demo
