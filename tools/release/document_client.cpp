/*
 * Replays a fixed document through the handlers of an HTTP request without any network, whatever
 * the request asks for.
 */
#include "document_client.hpp"

namespace tarvuno::release {
namespace {

class DocumentClient final : public updater::HttpClient {
 public:
  explicit DocumentClient(std::string document) : document_(std::move(document)) {}

  Result<updater::HttpResponseHead> send(const updater::HttpRequest&,
                                         const updater::HttpHandlers& handlers) override {
    const updater::HttpResponseHead head{
        .status = 200,
        .headers = {{"content-type", "application/json"},
                    {"content-length", std::to_string(document_.size())}}};
    // A false from on_head skips the body and is no failure; TRY passes real errors to the caller.
    if (!TRY(handlers.on_head(head))) return head;
    TRY(handlers.on_chunk(
        std::span(reinterpret_cast<const std::uint8_t*>(document_.data()), document_.size())));
    return head;
  }

 private:
  std::string document_;
};

}  // namespace

updater::HttpClientFactory document_client_factory(std::string document) {
  return [document = std::move(document)]() -> Result<std::unique_ptr<updater::HttpClient>> {
    // Copied, not moved, so the factory can be called again.
    return std::make_unique<DocumentClient>(document);
  };
}

}  // namespace tarvuno::release
