#pragma once

#include <string_view>

// The export mode of the demo backend: the month's rentals as lines of text on standard output,
// written one by one the way a real backend reads them from its database.
namespace demo {

// Writes the export `what` names ("rentals") and answers the exit code: 0, or 2 with a line on
// standard error for an export it does not know.
int run_export(std::string_view what);

}  // namespace demo
