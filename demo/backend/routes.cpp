/*
 * Connects HTTP paths to the rental book and the journal: fixed pages, a listing for each of the
 * two, one action that ends a rental and one that adds a journal text. Listings and refusals go
 * out through one JSON helper, a refusal as an object with an error field. The handlers keep
 * references to the book and the journal, so both must outlive the server's use of them.
 */
#include "routes.hpp"

#include <string>
#include <string_view>

extern const std::string_view kBillingPage;
extern const std::string_view kInvoicePage;

namespace demo {
namespace {

constexpr std::size_t kLargestBody = 16 * 1024;

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
      .count();
}

void answer_json(httplib::Response& response, const nlohmann::json& value, int status = 200) {
  response.status = status;
  response.set_content(value.dump(), "application/json; charset=utf-8");
}

void refuse(httplib::Response& response, int status, const std::string& reason) {
  answer_json(response, {{"error", reason}}, status);
}

// The handler captures the view, not the text, so the characters must stay alive as long as the
// server does.
void page(httplib::Server& server, const std::string& path, std::string_view text) {
  server.Get(path, [text](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(text), "text/html; charset=utf-8");
  });
}

}  // namespace

void add_routes(httplib::Server& server, RentalBook& rentals, Journal& journal) {
  server.set_payload_max_length(kLargestBody);
  page(server, "/", kBillingPage);
  page(server, "/invoice.html", kInvoicePage);

  server.Get("/api/rentals", [&rentals](const httplib::Request&, httplib::Response& response) {
    answer_json(response, rentals.list(Clock::now()));
  });
  // Only a unit of 1 to 16 letters, digits or hyphens matches, so a longer or stranger name never
  // reaches the book.
  server.Post(R"(/api/rentals/([A-Za-z0-9-]{1,16})/end)",
              [&rentals](const httplib::Request& request, httplib::Response& response) {
                // Filled only when the rental was ended; the other outcomes answer without it.
                nlohmann::json ended;
                switch (rentals.end(request.matches[1], Clock::now(), ended)) {
                  case RentalBook::Ending::Ended:
                    return answer_json(response, ended);
                  case RentalBook::Ending::Unknown:
                    return refuse(response, 404, "no such unit");
                  case RentalBook::Ending::NotRunning:
                    return refuse(response, 409, "the unit has no running rental");
                }
              });

  server.Get("/api/activity", [&journal](const httplib::Request&, httplib::Response& response) {
    answer_json(response, journal.list());
  });
  server.Post("/api/activity",
              [&journal](const httplib::Request& request, httplib::Response& response) {
                // The last argument turns exceptions off: malformed JSON gives a discarded value,
                // which is not an object and gets the 400 below.
                const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
                const auto text = body.is_object() ? body.find("text") : body.end();
                if (!body.is_object() || text == body.end() || !text->is_string()) {
                  return refuse(response, 400, "expected an object with a text");
                }
                if (!journal.add(text->get<std::string>(), now_ms())) {
                  return refuse(response, 400, "the text is empty or too long");
                }
                response.status = 204;
              });
}

}  // namespace demo
