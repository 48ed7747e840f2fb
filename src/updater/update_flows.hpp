#pragma once

#include <memory>

#include "runtime/runtime.hpp"
#include "updater/flow_host.hpp"
#include "updater/http_client.hpp"
#include "updater/update_description.hpp"
#include "updater/updater_settings.hpp"

namespace tarvuno::updater {

// Everything an update flow uses; shared by the flows of one run.
struct UpdaterServices {
  UpdaterSettings settings;
  std::shared_ptr<FlowHost> host;
  std::shared_ptr<Installer> installer;
  HttpClientFactory make_client;
  // Each flow, and each download a page asks for, runs on one of its blocking threads.
  runtime::Runtime& runtime;
};

// Starts the update checking of this run and returns at once. Inactive: nothing. With the
// built-in dialog: one dialog-driven flow now and one more on every `host://update`. Without
// it: a page-driven flow on every `host://update`.
void start_update_checking(UpdaterSettings settings, std::shared_ptr<FlowHost> host,
                           std::shared_ptr<Installer> installer, runtime::Runtime& runtime);

// Check, prompt, download, verify, install; reports through status events. Blocks the calling
// thread for the prompt and the transfer.
void run_dialog_flow(const UpdaterServices& services);

// Check and announce `host://update-available`; the next `host://update-install` then starts
// the download in a task of its own. Blocks for the check only.
void run_page_flow(std::shared_ptr<const UpdaterServices> services);

// Download with progress, "DOWNLOADED", verify, install; "ERROR" on any failure.
void download_and_install(const UpdaterServices& services, const UpdateDescription& update);

}  // namespace tarvuno::updater
