/*
 * Runs the update flows end to end against a loopback HTTP server that hands out a release
 * document and a signed package. A recording host stands in for the page and the dialog, and the
 * installer does its real work up to a launcher that refuses to start anything. A complete
 * installation therefore ends in an ERROR status carrying the launcher's message. Tests set the
 * fixture's server answers first, then start a flow through services() or start_update_checking(),
 * and finally compare the recorded events, prompts and installed bytes. Flows that go on in the
 * background are awaited through the host's condition variable.
 */
#include "updater/update_flows.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include "support/loopback_server.hpp"
#include "support/minisign_tool.hpp"
#include "updater/base64.hpp"
#include "updater/download.hpp"
#include "updater/http_client.hpp"
#include "updater/installer_launcher.hpp"
#include "updater/package_installation.hpp"
#include "updater/update_error.hpp"

namespace tarvuno::updater {
namespace {

using json::Json;
using namespace std::chrono_literals;

// One emitted event, with its payload as read back from the written JSON.
struct Event {
  std::string name;
  Json payload;
};

// Records what the flows send and answers the prompt as scripted.
class RecordingHost final : public FlowHost {
 public:
  explicit RecordingHost(bool answer) : answer_(answer) {}

  // Writes the payload out strictly, more strictly than the bridge, which replaces bytes that
  // are not UTF-8: a payload holding such bytes throws here and fails the test.
  void emit_to_all(const std::string& event, const Json& payload) override {
    // Written before the lock is taken, so a throw leaves the recorded events untouched.
    const std::string written = payload.dump();
    std::lock_guard lock(mutex_);
    events_.push_back({event, Json::parse(written)});
    changed_.notify_all();
  }
  void listen(const std::string& event, Handler handler) override {
    std::lock_guard lock(mutex_);
    listeners_[event].push_back(std::move(handler));
  }
  // Unlike listen(), this wakes waiters, because wait_for_listener_once() depends on it.
  void listen_once(const std::string& event, Handler handler) override {
    std::lock_guard lock(mutex_);
    once_[event].push_back(std::move(handler));
    changed_.notify_all();
  }
  // Answers at once with the scripted reply; the prompt is recorded first so that wait_for() can
  // see it.
  bool ask(const std::string& title, const std::string& message) override {
    std::lock_guard lock(mutex_);
    prompts_.push_back({title, message});
    changed_.notify_all();
    return answer_;
  }

  // Emits `event` as a page would: every listener hears it, one-time listeners only once.
  void page_emits(const std::string& event) {
    // Handlers are copied out and run without the lock. They may emit or subscribe on this host,
    // and the mutex is not recursive, so calling them under it would deadlock.
    std::vector<Handler> handlers;
    {
      std::lock_guard lock(mutex_);
      handlers = listeners_[event];
      auto& once = once_[event];
      handlers.insert(handlers.end(), once.begin(), once.end());
      // Emptied before the handlers run, so a handler that subscribes again during this event is
      // kept for the next one.
      once.clear();
    }
    for (const auto& handler : handlers) handler(Json::object());
  }

  // Waits until `done` holds for the recorded state; false after a generous deadline.
  template <class Predicate>
  bool wait_for(Predicate done) {
    std::unique_lock lock(mutex_);
    // The predicate runs with the mutex held and gets the recorded vectors directly. It must not
    // call events(), prompts() or listener_count(), which would lock the same mutex again.
    return changed_.wait_for(lock, 30s, [&] { return done(events_, prompts_); });
  }

  // Waits until a one-time listener for `event` is in place; false after the deadline.
  bool wait_for_listener_once(const std::string& event) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 30s, [&] { return !once_[event].empty(); });
  }

  std::vector<Event> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::pair<std::string, std::string>> prompts() {
    std::lock_guard lock(mutex_);
    return prompts_;
  }
  // Counts lasting and one-time listeners together; a one-time listener leaves the count once its
  // event has been emitted.
  std::size_t listener_count(const std::string& event) {
    std::lock_guard lock(mutex_);
    return listeners_[event].size() + once_[event].size();
  }
  // Listeners hold the flows' shared state, which holds this host.
  void drop_listeners() {
    // Clearing both maps breaks that ring of shared pointers, which would otherwise keep the host
    // and the flows' state alive after the test. The caller's own pointer keeps the host alive
    // during the call.
    std::lock_guard lock(mutex_);
    listeners_.clear();
    once_.clear();
  }

 private:
  const bool answer_;
  // Guards the four containers below, which the test's thread and the flows' threads both use.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
  std::vector<std::pair<std::string, std::string>> prompts_;
  std::map<std::string, std::vector<Handler>> listeners_;
  std::map<std::string, std::vector<Handler>> once_;
};

// The platform's launcher with the test's folder as the temporary directory, no skip-UAC task
// and no installer start: installing runs every other step for real.
class RefusingLauncher final : public InstallerLauncher {
 public:
  explicit RefusingLauncher(std::filesystem::path temp) : temp_(std::move(temp)) {}

  // Sends the extraction directories into the test's folder, where temp_contents() can list them.
  Result<std::filesystem::path> temporary_directory() override { return temp_; }
  std::optional<std::string> executable_file_name() override {
    return platform_->executable_file_name();
  }
  std::optional<std::string> system_root() override { return platform_->system_root(); }
  // No skip-UAC task is registered.
  Result<int> run_task_scheduler(const std::vector<std::string>&) override { return 1; }
  // The real move and hold, so the steps between writing the package and starting it are exercised
  // too.
  Result<std::unique_ptr<FileHold>> move_and_hold(const std::filesystem::path& from,
                                                  const std::filesystem::path& to) override {
    return platform_->move_and_hold(from, to);
  }
  // Always fails, whatever it is asked to open. The text comes back in the status event that
  // kRefused spells out.
  Result<void> open(const std::string&, const std::string&) override {
    return std::unexpected(io_error("the test starts no installer"));
  }
  // It may not return, and a quiet exit would end the whole test program without a verdict, so
  // reaching it aborts with a message.
  [[noreturn]] void end_process() override {
    std::fputs("the test's launcher was asked to end the process\n", stderr);
    std::abort();
  }

 private:
  std::filesystem::path temp_;
  std::unique_ptr<InstallerLauncher> platform_ = make_platform_launcher();
};

// Keeps what it was asked to install and then installs it through the refusing launcher.
class RecordingInstaller final : public Installer {
 public:
  explicit RecordingInstaller(std::filesystem::path temp)
      : installer_({}, std::make_unique<RefusingLauncher>(std::move(temp))) {}

  // Copies the bytes, since the span does not own them, and records them before installing so that
  // a failed installation still shows up in installed(). The lock is released before the
  // installation starts.
  Result<void> install(std::span<const std::uint8_t> package, bool with_elevated_task) override {
    {
      std::lock_guard lock(mutex_);
      installed_.emplace_back(package.begin(), package.end());
    }
    return installer_.install(package, with_elevated_task);
  }
  std::vector<std::string> installed() {
    std::lock_guard lock(mutex_);
    return installed_;
  }

 private:
  PackageInstaller installer_;
  std::mutex mutex_;
  std::vector<std::string> installed_;
};

// The name is compared first, so the status is looked up only in the payloads of status events.
bool has_status(const std::vector<Event>& events, std::string_view status) {
  for (const auto& event : events) {
    if (event.name == "host://update-status" && event.payload["status"] == status) return true;
  }
  return false;
}

class Flows : public ::testing::Test {
 protected:
  void SetUp() override {
    key_ = testing::build_test_key();
    // Without the secret key no signature can be made that fits the built-in public key. Skipping
    // here leaves the rest of the fixture unset, including host_.
    if (key_.secret_key.empty()) GTEST_SKIP() << "this build has a vendor key";
    // An MSI by its first bytes: installing it runs every step up to the start of msiexec,
    // which the launcher refuses. The extraction directories go into a folder of the test.
    package_ = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(300'000, 'p');
    temp_ = dir_.path() / "temp";
    std::filesystem::create_directory(temp_);
    installer_ = std::make_shared<RecordingInstaller>(temp_);
    // Signing works on a file, so the package is written out first. It stays in place, and a later
    // test signs the same file with another key.
    const auto file = dir_.path() / "package.msi";
    testing::write_file(file, package_);
    signature_ = testing::sign_file(key_, file);
    server_.routes().Get("/package", [this](const httplib::Request&, httplib::Response& response) {
      ++package_requests_;
      // An empty served_package_ means the genuine package is sent; a test fills it to send
      // something else under the same signature.
      response.set_content(served_package_.empty() ? package_ : served_package_,
                           "application/octet-stream");
    });
    server_.routes().Get("/release", [this](const httplib::Request&, httplib::Response& response) {
      // The answers have an order: up_to_date_ wins over release_answer_, and the complete default
      // release is sent only when neither is set.
      if (up_to_date_) {
        response.status = 204;
        return;
      }
      if (release_answer_) return release_answer_(response);
      Json release = {{"version", "1.0.2"},
                      {"notes", "Faster invoices"},
                      {"pub_date", "2026-12-20T10:11:12.5+01:00"},
                      {"url", server_.url("/package")},
                      {"signature", signature_},
                      {"with_elevated_task", true}};
      response.set_content(release.dump(), "application/json");
    });
  }

  void TearDown() override {
    // Null when the test was skipped in SetUp(), before any host was made.
    if (host_) host_->drop_listeners();
  }

  // What the installations left in the temporary directory.
  std::vector<std::string> temp_contents() {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(temp_)) {
      found.push_back(std::filesystem::relative(entry.path(), temp_).string());
    }
    return found;
  }

  UpdaterSettings settings(bool dialog) {
    // The endpoint carries a version placeholder in its query, while the server's route matches on
    // the path alone. The current version 1.0.1 is below the offered 1.0.2, so the default release
    // counts as an update.
    return UpdaterSettings{.active = true,
                           .dialog = dialog,
                           .endpoints = {server_.url("/release?v={{current_version}}")},
                           .pubkey = TARVUNO_UPDATE_PUBKEY,
                           .product_name = "Tarvuno",
                           .current_version = *Version::parse("1.0.1"),
                           .install_mode = WindowsInstallMode::Passive,
                           .installer_args = {}};
  }

  std::shared_ptr<const UpdaterServices> services(bool answer, bool dialog = true) {
    // Every call makes a fresh host, so a test that runs several flows sees only the events and
    // prompts of the latest one. The installer is shared and keeps its record across calls.
    host_ = std::make_shared<RecordingHost>(answer);
    return std::make_shared<const UpdaterServices>(UpdaterServices{
        .settings = settings(dialog),
        .host = host_,
        .installer = installer_,
        .make_client = platform_client_factory(),
        .runtime = runtime_,
    });
  }

  // The events after the download's progress reports, which are checked on their own.
  std::vector<std::string> statuses() {
    // Each event becomes its name, a space and its JSON text, so one comparison covers the order
    // of events as well as the names, keys and values.
    std::vector<std::string> out;
    for (const auto& event : host_->events()) {
      if (event.name != "host://update-download-progress")
        out.push_back(event.name + " " + event.payload.dump());
    }
    return out;
  }

  // Adds up the chunk lengths and expects exactly the package size, 8 + 300,000 = 300,008 bytes. A
  // lost or doubled report would change the sum, however the download was cut into chunks.
  void expect_progress_covers_package() {
    std::uint64_t received = 0;
    for (const auto& event : host_->events()) {
      if (event.name != "host://update-download-progress") continue;
      // Compares the text rather than the value, which also fixes chunkLength as the first key.
      EXPECT_EQ(event.payload.dump().find("{\"chunkLength\":"), 0u);
      EXPECT_EQ(event.payload["contentLength"], package_.size());
      received += event.payload["chunkLength"].get<std::uint64_t>();
    }
    EXPECT_EQ(received, package_.size());
  }

  // Declared first and so destroyed last: the server, the installer and the runtime are gone
  // before the folder is.
  testing::TempDir dir_;
  std::filesystem::path temp_;
  testing::KeyPair key_;
  testing::LoopbackServer server_;
  std::string package_;
  std::string served_package_;
  std::string signature_;
  // Atomic because the server's handler increments it while the test's thread reads it.
  std::atomic<int> package_requests_ = 0;
  bool up_to_date_ = false;
  std::function<void(httplib::Response&)> release_answer_;
  std::shared_ptr<RecordingHost> host_;
  std::shared_ptr<RecordingInstaller> installer_;
  // First to go: its flows still at work use what is above.
  runtime::Runtime runtime_;
};

// The complete line that statuses() gives for a refused start; the launcher's message arrives
// wrapped in backticks.
const std::string kRefused =
    R"(host://update-status {"status":"ERROR","error":"`the test starts no installer`"})";

TEST_F(Flows, DialogAnsweredNoSendsNothing) {
  // The dialog flow runs to its end before returning, so the temporary services live long enough
  // and the results can be checked without waiting.
  run_dialog_flow(*services(false));
  ASSERT_EQ(host_->prompts().size(), 1u);
  // The comparison is exact, and the space at the end is part of the expected title.
  EXPECT_EQ(host_->prompts()[0].first, "A new version of Tarvuno is available! ");
  EXPECT_EQ(host_->prompts()[0].second,
            "Tarvuno 1.0.2 is now available -- you have 1.0.1.\n\nWould you like to install it "
            "now?\n\nRelease Notes:\nFaster invoices");
  EXPECT_TRUE(host_->events().empty());
  EXPECT_TRUE(installer_->installed().empty());
}

TEST_F(Flows, DialogAnsweredYesDownloadsVerifiesAndInstalls) {
  run_dialog_flow(*services(true));
  expect_progress_covers_package();
  // DOWNLOADED followed by the refusal is the furthest a flow can get here: the package was
  // fetched, verified and handed to the installer.
  EXPECT_EQ(statuses(),
            (std::vector<std::string>{
                R"(host://update-status {"status":"DOWNLOADED","error":null})", kRefused}));
  EXPECT_EQ(installer_->installed(), std::vector<std::string>{package_});
  // The extraction directory stays; the bare MSI written into it is removed with the failure.
  const auto left = temp_contents();
  // The listing is recursive, so a single entry shows both that the directory is still there and
  // that it is empty.
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].starts_with(".tmp")) << left[0];
}

TEST_F(Flows, ATamperedPackageIsNeverInstalled) {
  served_package_ = package_;
  // Index 1000 lies in the filler after the eight leading bytes. Size and file type stay the same,
  // so only the signature can tell the packages apart.
  served_package_[1000] = 'q';
  run_dialog_flow(*services(true));
  // DOWNLOADED still comes first, because the signature over the contents can be checked only once
  // all the bytes are there.
  EXPECT_EQ(
      statuses(),
      (std::vector<std::string>{
          R"(host://update-status {"status":"DOWNLOADED","error":null})",
          R"(host://update-status {"status":"ERROR","error":"Verify signature error: InvalidSignature"})"}));
  EXPECT_TRUE(installer_->installed().empty());
}

TEST_F(Flows, ASignatureThatNoPackageCanSatisfyEndsTheFlowBeforeTheDownload) {
  // The release carries the signature file as Base64; decoding it gives back the plain text that
  // the first case sends undecoded.
  const auto signature_file = base64_decode(signature_);
  ASSERT_TRUE(signature_file);
  const std::string minisig_text(signature_file->begin(), signature_file->end());
  const auto other_key = testing::make_key(dir_.path(), "other");
  const std::string by_other_key = testing::sign_file(other_key, dir_.path() / "package.msi");
  // Each case breaks at a later stage: Base64, UTF-8, the signature file's layout, then the key
  // id. In the first, the text starts with "untrusted comment", so the space after nine letters is
  // symbol 32 at offset 9. In the second, the bytes FF FE encode to //4=, which the message
  // quotes.
  const struct {
    const char* name;
    std::string signature;
    std::string error;
  } cases[] = {
      {"the .minisig text itself", minisig_text,
       "Signature decoding error: Invalid symbol 32, offset 9."},
      {"Base64 of bytes that are not UTF-8", testing::base64_encode("\xFF\xFE"),
       "The signature //4= could not be decoded, please check if it is a valid base64 string. The "
       "signature must be the contents of the `.sig` file generated by the Host bundler, as a "
       "string."},
      {"a signature file without its trusted comment", testing::base64_encode("a\nb\n"),
       "Verify signature error: InvalidEncoding"},
      {"a signature by another key", by_other_key, "Verify signature error: UnexpectedKeyId"},
  };
  for (const auto& c : cases) {
    // Capturing the case by reference works because the flow below asks for the release and
    // finishes within the same turn of the loop.
    release_answer_ = [&](httplib::Response& response) {
      const Json release = {
          {"version", "1.0.2"}, {"url", server_.url("/package")}, {"signature", c.signature}};
      response.set_content(release.dump(), "application/json");
    };
    run_dialog_flow(*services(true));
    // Dumping the expected error as JSON adds the quotes and any escapes, so it matches the text
    // of the event.
    EXPECT_EQ(statuses(),
              std::vector<std::string>{R"(host://update-status {"status":"ERROR","error":)" +
                                       Json(c.error).dump() + "}"})
        << c.name;
    // statuses() leaves out progress reports, so the full count is needed to show that no download
    // was reported.
    EXPECT_EQ(host_->events().size(), 1u) << c.name;
  }
  // Covers all the cases together, since the counter is not reset between them.
  EXPECT_EQ(package_requests_, 0);
  EXPECT_TRUE(installer_->installed().empty());
}

TEST_F(Flows, CheckOutcomesBecomeStatuses) {
  // The server now answers 204 without a body, which the flow reports as UPTODATE rather than as
  // an error.
  up_to_date_ = true;
  run_dialog_flow(*services(true));
  EXPECT_EQ(statuses(),
            std::vector<std::string>{R"(host://update-status {"status":"UPTODATE","error":null})"});

  // services() hands out a pointer to const, so a copy is made whose endpoints can be emptied. It
  // shares the newly made host, whose record starts empty.
  auto broken = UpdaterServices(*services(true));
  broken.settings.endpoints = {};
  run_dialog_flow(broken);
  EXPECT_EQ(
      statuses(),
      std::vector<std::string>{
          R"(host://update-status {"status":"ERROR","error":"Unable to prepare the updater: Unable to check update, `url` is required."})"});
  EXPECT_TRUE(host_->prompts().empty());
}

TEST_F(Flows, AHostileServerEndsTheFlowWithAnErrorStatus) {
  // The server may still be sending when a flow has given up, until the fixture stops it after
  // this body's locals are gone: what it sends is its own copy.
  const std::string endless_block(64 * 1024, ' ');
  struct Case {
    const char* name;
    std::function<void(httplib::Response&)> release;
    // Only the start is compared, because the rest holds the JSON parser's wording or the value of
    // a limit.
    std::string error_starts;
  };
  // The byte E9 is a letter in Latin-1 but not valid UTF-8 before a quote, and the declared
  // charset does not rescue it. The endless document announces no length, so its limit has to be
  // applied to the bytes as they arrive. The package is refused on its announced length.
  const Case cases[] = {
      {"Latin-1 release document",
       [](httplib::Response& response) {
         response.set_content("{\"version\": \"1.0.2\", \"notes\": \"caf\xE9\"}",
                              "application/json; charset=iso-8859-1");
       },
       "Host API error: error decoding response body: "},
      {"endless release document",
       [endless_block](httplib::Response& response) {
         response.set_chunked_content_provider(
             "application/json", [endless_block](std::size_t, httplib::DataSink& sink) {
               // Passing on the result of write() ends the sending once the client has closed the
               // connection; until then the provider is called again and again.
               return sink.write(endless_block.data(), endless_block.size());
             });
       },
       "Host API error: the release document is larger than the limit of "},
      {"package announced past the limit",
       [&](httplib::Response& response) {
         const Json release = {{"version", "1.0.2"},
                               {"url", server_.url("/huge-package")},
                               {"signature", signature_}};
         response.set_content(release.dump(), "application/json");
       },
       "Host API error: the update package of 1073741825 bytes is larger than the limit of "},
  };
  server_.routes().Get("/huge-package",
                       [endless_block](const httplib::Request&, httplib::Response& response) {
                         // Announces one byte more than allowed: 1,073,741,825 against a limit of
                         // 1,073,741,824. This tests the exact edge, and no such body has to be
                         // held in memory.
                         response.set_content_provider(
                             kMaxPackageBytes + 1, "application/octet-stream",
                             [endless_block](std::size_t, std::size_t, httplib::DataSink& sink) {
                               return sink.write(endless_block.data(), endless_block.size());
                             });
                       });
  for (const Case& c : cases) {
    release_answer_ = c.release;
    run_dialog_flow(*services(true));
    const auto events = host_->events();
    // Counts progress reports too, so the oversized package must be turned down before its first
    // chunk is reported.
    ASSERT_EQ(events.size(), 1u) << c.name;
    EXPECT_EQ(events[0].payload["status"], "ERROR") << c.name;
    EXPECT_TRUE(events[0].payload["error"].get<std::string>().starts_with(c.error_starts))
        << c.name << ": " << events[0].payload.dump();
  }
  EXPECT_TRUE(installer_->installed().empty());
}

TEST_F(Flows, PageDrivenFlowAnnouncesThenInstallsOnRequest) {
  // The shared pointer itself is passed, not the object as in the dialog flow, because the flow
  // leaves a listener behind that is still needed after this call returns.
  run_page_flow(services(true, false));
  EXPECT_EQ(
      statuses(),
      std::vector<std::string>{
          R"(host://update-available {"version":"1.0.2","date":"2026-12-20 10:11:12.5 +01:00:00","body":"Faster invoices"})"});
  EXPECT_EQ(host_->listener_count("host://update-install"), 1u);

  host_->page_emits("host://update-install");
  // The installation goes on after page_emits() has returned. ERROR is the last status of the
  // sequence, so once it is recorded the earlier ones are too.
  ASSERT_TRUE(
      host_->wait_for([](const auto& events, const auto&) { return has_status(events, "ERROR"); }));
  EXPECT_EQ(
      statuses(),
      (std::vector<std::string>{
          R"(host://update-available {"version":"1.0.2","date":"2026-12-20 10:11:12.5 +01:00:00","body":"Faster invoices"})",
          R"(host://update-status {"status":"PENDING","error":null})",
          R"(host://update-status {"status":"DOWNLOADED","error":null})", kRefused}));
  expect_progress_covers_package();
  // The request used up the one-time listener, so a second install event would find nobody to
  // start another installation.
  EXPECT_EQ(host_->listener_count("host://update-install"), 0u);
  EXPECT_TRUE(host_->prompts().empty());
}

TEST_F(Flows, StartingWithTheDialogChecksAtOnceAndOnEveryUpdateEvent) {
  host_ = std::make_shared<RecordingHost>(false);
  start_update_checking(settings(true), host_, installer_, runtime_);
  // The check runs in the background, so its prompt has to be awaited. The host answers no, which
  // ends each check at its prompt and makes the number of prompts the number of checks.
  ASSERT_TRUE(
      host_->wait_for([](const auto&, const auto& prompts) { return prompts.size() == 1; }));
  EXPECT_EQ(host_->listener_count("host://update"), 1u);
  // The listener is a lasting one, so each further event starts another check; here the count goes
  // from one to two.
  host_->page_emits("host://update");
  ASSERT_TRUE(
      host_->wait_for([](const auto&, const auto& prompts) { return prompts.size() == 2; }));
}

TEST_F(Flows, StartingWithoutTheDialogWaitsForTheUpdateEvent) {
  host_ = std::make_shared<RecordingHost>(true);
  start_update_checking(settings(false), host_, installer_, runtime_);
  EXPECT_EQ(host_->listener_count("host://update"), 1u);
  // Only the subscription exists at this point; without the dialog the first check needs the event
  // emitted below.
  EXPECT_TRUE(host_->events().empty());
  host_->page_emits("host://update");
  ASSERT_TRUE(host_->wait_for([](const auto& events, const auto&) { return !events.empty(); }));
  EXPECT_EQ(host_->events()[0].name, "host://update-available");
  // The flow subscribes right after announcing; its listener must be there to be dropped.
  ASSERT_TRUE(host_->wait_for_listener_once("host://update-install"));
}

TEST_F(Flows, AnInactiveUpdaterDoesNothing) {
  host_ = std::make_shared<RecordingHost>(true);
  // With the dialog on, an active updater would subscribe and check at once, so the missing
  // listener comes from the active flag alone.
  auto inactive = settings(true);
  inactive.active = false;
  start_update_checking(inactive, host_, installer_, runtime_);
  EXPECT_EQ(host_->listener_count("host://update"), 0u);
  EXPECT_TRUE(host_->events().empty());
}

}  // namespace
}  // namespace tarvuno::updater
