/*
 * Runs the self-update from check to installation. start_update_checking bundles what the flows
 * need into one shared UpdaterServices and starts either the dialog flow or the page flow on the
 * runtime's blocking threads. Both begin with check_newer and end in download_and_install; they
 * differ in who approves, the prompt or a later install event. Failures are not returned to the
 * caller but sent as status events.
 */
#include "updater/update_flows.hpp"

#include "updater/check.hpp"
#include "updater/download.hpp"
#include "updater/update_error.hpp"
#include "updater/update_events.hpp"
#include "updater/verify_signature.hpp"

namespace tarvuno::updater {
namespace {

void send_status(const UpdaterServices& services, std::string_view status,
                 std::optional<std::string> error = {}) {
  services.host->emit_to_all(kStatusEvent, status_payload(status, std::move(error)));
}

// The check, reported as "UPTODATE" or "ERROR" unless it offers a newer release.
std::optional<UpdateDescription> check_newer(const UpdaterServices& services) {
  auto update = check_for_update(CheckRequest{.endpoints = services.settings.endpoints,
                                              .current_version = services.settings.current_version},
                                 services.make_client);
  if (!update) {
    // Being up to date can arrive as an error from the check, yet it is an ordinary outcome and is
    // reported without an error text.
    if (update.error().is(UpdateErrorKind::UpToDate)) {
      send_status(services, kUpToDate);
    } else {
      send_status(services, kError, update.error().message);
    }
    return std::nullopt;
  }
  if (!update->should_update) {
    send_status(services, kUpToDate);
    return std::nullopt;
  }
  return std::move(*update);
}

}  // namespace

void download_and_install(const UpdaterServices& services, const UpdateDescription& update) {
  // The callbacks capture by reference and are valid only during this call.
  const DownloadCallbacks callbacks{
      .on_chunk =
          [&](std::size_t chunk_length, std::optional<std::uint64_t> content_length) {
            services.host->emit_to_all(kProgressEvent,
                                       progress_payload(chunk_length, content_length));
          },
      .on_complete = [&] { send_status(services, kDownloaded); },
  };
  const SignatureCheck check = SignatureCheck::prepare(update.signature, services.settings.pubkey);
  // A signature that no package can satisfy ends the flow before the download, not after it.
  if (auto usable = check.usable(); !usable) {
    return send_status(services, kError, usable.error().message);
  }
  std::optional<PackageDigest> digest;
  // The digest exists only when the signature check asks for one; otherwise the download gets a
  // null pointer and verify gets an empty hash.
  if (check.wants_digest()) digest.emplace();
  auto package = download_update(update, services.make_client, callbacks, kMaxPackageBytes,
                                 digest ? &*digest : nullptr);
  if (!package) return send_status(services, kError, package.error().message);
  const std::optional<Digest> hash =
      digest ? std::optional(digest->finish(package->bytes())) : std::nullopt;
  // Must stay ahead of the install call: a package that fails verification ends the flow here and
  // never reaches the installer.
  if (auto verified = check.verify(package->bytes(), hash); !verified) {
    return send_status(services, kError, verified.error().message);
  }
  if (auto installed = services.installer->install(package->bytes(), update.with_elevated_task);
      !installed) {
    return send_status(services, kError, installed.error().message);
  }
}

void run_dialog_flow(const UpdaterServices& services) {
  const auto update = check_newer(services);
  if (!update) return;
  const std::string& product = services.settings.product_name;
  // Declining the prompt ends the flow without a status event.
  if (!services.host->ask(prompt_title(product), prompt_message(product, *update))) return;
  download_and_install(services, *update);
}

void run_page_flow(std::shared_ptr<const UpdaterServices> services) {
  auto update = check_newer(*services);
  if (!update) return;
  services->host->emit_to_all(kAvailableEvent, available_payload(*update));
  // The listener can run long after this function has returned, so it owns the update and a share
  // of the services instead of referring to locals.
  services->host->listen_once(kInstallEvent,
                              [services, update = std::move(*update)](const json::Json&) {
                                // Moves the transfer to a blocking thread, so the event handler
                                // returns without waiting for it. The update is copied into the
                                // task, which outlives the handler's call.
                                services->runtime.spawn_blocking([services, update] {
                                  send_status(*services, kPending);
                                  download_and_install(*services, update);
                                });
                              });
}

void start_update_checking(UpdaterSettings settings, std::shared_ptr<FlowHost> host,
                           std::shared_ptr<Installer> installer, runtime::Runtime& runtime) {
  if (!settings.active) return;
  // The services hold the runtime by reference, and the listeners below keep the services alive,
  // so the runtime must outlive them.
  auto services = std::make_shared<const UpdaterServices>(UpdaterServices{
      .settings = std::move(settings),
      .host = std::move(host),
      .installer = std::move(installer),
      .make_client = platform_client_factory(),
      .runtime = runtime,
  });
  if (services->settings.dialog) {
    runtime.spawn_blocking([services] { run_dialog_flow(*services); });
    services->host->listen(kUpdateEvent, [services](const json::Json&) {
      services->runtime.spawn_blocking([services] { run_dialog_flow(*services); });
    });
  } else {
    services->host->listen(kUpdateEvent, [services](const json::Json&) {
      // Passes the shared pointer itself, unlike the dialog flow, because the page flow leaves a
      // listener behind that needs its own share.
      services->runtime.spawn_blocking([services] { run_page_flow(services); });
    });
  }
}

}  // namespace tarvuno::updater
