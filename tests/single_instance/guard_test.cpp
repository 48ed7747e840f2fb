/*
 * Runs real probe processes against each other and checks who becomes first, who hands over, and
 * what each one prints, logs and exits with. Every probe gets the test's own temporary directory
 * as XDG_RUNTIME_DIR, so the lock and socket of one test are shared by its probes alone. A test
 * first waits for the running probe's "first" line, which comes after the guard is claimed, and
 * then launches senders or talks to the socket directly. Hand-offs are observed as lines on the
 * first probe's stdout, and refusals in its stderr, which is read after it has ended.
 */
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/posix/unique_fd.hpp"
#include "probe_process.hpp"
#include "single_instance/handoff.hpp"
#include "single_instance/handoff_line.hpp"
#include "single_instance/posix/sender.hpp"
#include "single_instance/posix/socket_io.hpp"

namespace tarvuno::single_instance {
namespace {

namespace fs = std::filesystem;

const std::string kProbe = GUARD_PROBE_PATH;

// Each test gets its own private runtime directory, so neither tests nor a running shell meet.
class GuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX inside the string itself, so it needs a writable buffer and the
    // string then holds the real path.
    std::string pattern = (fs::temp_directory_path() / "guard-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    runtime_dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(runtime_dir_); }

  // Both file names are written out by hand and must stay equal to what names_for("com.tarvuno")
  // yields; the identifier is the one the probe passes to claim_instance.
  std::string socket_path() const { return runtime_dir_ + "/com.tarvuno-siw"; }
  std::string lock_path() const { return runtime_dir_ + "/com.tarvuno-sim"; }

  std::unique_ptr<ProbeProcess> launch(ProbeProcess::Options options = {}) const {
    // Set last, so a caller's own environment entries cannot lead a probe out of the test's
    // directory.
    options.env["XDG_RUNTIME_DIR"] = runtime_dir_;
    return std::make_unique<ProbeProcess>(kProbe, options);
  }

  std::unique_ptr<ProbeProcess> launch_first(ProbeProcess::Options options = {}) const {
    auto first = launch(std::move(options));
    // Waiting for this line keeps a test from launching a second probe before the first one holds
    // the lock and listens. It is an EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    EXPECT_EQ(first->next_line(), "first");
    return first;
  }

  // A second launch from `cwd` with `args`, which must hand over and exit 0 without output.
  void hand_over(const std::vector<std::string>& args, const std::string& cwd) const {
    auto second = launch({.args = args, .cwd = cwd, .env = {}});
    EXPECT_EQ(second->wait(), 0);
    // wait() gives up with -1 and leaves the child running, and rest_of_stdout() reads until end
    // of file, so a sender that hangs must be killed first or the test would hang with it.
    if (!second->status()) second->signal(SIGKILL);
    EXPECT_EQ(second->rest_of_stdout(), "");
  }

  // Builds the line the first probe should print for a launch. The program path goes in front
  // because a probe receives it as argv[0], and the line feed is dropped because next_line()
  // returns lines without it.
  static std::string line_for(std::vector<std::string> args, const std::string& cwd) {
    args.insert(args.begin(), kProbe);
    std::string line = format_handoff_line("Tarvuno", args, cwd);
    line.pop_back();
    return line;
  }

  std::string runtime_dir_;
};

// A deadline generous enough for messages that the test sends itself and expects to be dealt with
// at once.
posix::Deadline soon() {
  return std::chrono::steady_clock::now() + std::chrono::seconds(10);
}

// Opens the file anew because flock belongs to the open file description, so this try conflicts
// with a lock held by another process or by the test itself. A lock won here ends when fd closes
// on return. Without O_CREAT a missing file counts as not free.
bool lock_is_free(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  return fd && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
}

TEST_F(GuardTest, SecondLaunchHandsOverItsPathAndDirectory) {
  auto first = launch_first();
  const std::string work = runtime_dir_ + "/work dir";
  fs::create_directory(work);

  hand_over({}, work);
  EXPECT_EQ(first->next_line(), "Tarvuno, [\"" + kProbe + "\"], " + work);

  // Bars separate the arguments on the wire and are not escaped, so "a|b" arrives as two
  // arguments, "a" and "b". The empty last argument must survive.
  hand_over({"a|b", "c d", "quote\" back\\slash", ""}, runtime_dir_);
  EXPECT_EQ(first->next_line(),
            line_for({"a", "b", "c d", "quote\" back\\slash", ""}, runtime_dir_));

  // The byte 0xFF cannot occur in UTF-8. Such a directory is handed over as an empty string, not
  // as a path with replacement characters that names nothing.
  const std::string not_utf8 = runtime_dir_ + "/bad\xff";
  fs::create_directory(not_utf8);
  hand_over({}, not_utf8);
  EXPECT_EQ(first->next_line(), line_for({}, ""));
}

TEST_F(GuardTest, HandOffHoldingLineBreaksIsOneLineOfTheRunningShellsOutput) {
  auto first = launch_first();
  const std::string work = runtime_dir_ + "/two\nlines";
  fs::create_directory(work);

  // The first argument carries a complete fake hand-off line after its line feed. Written raw, it
  // would come out of next_line() as a hand-off of its own, ahead of the one for "after".
  hand_over({"x\nTarvuno, [\"forged\"], /", "cr\rlf"}, work);
  hand_over({"after"}, runtime_dir_);
  const std::string escaped_work = runtime_dir_ + "/two\\u000alines";
  // Spelled out instead of built with line_for(), so that a formatter that stopped escaping could
  // not satisfy both sides of the comparison.
  EXPECT_EQ(first->next_line(), "Tarvuno, [\"" + kProbe +
                                    "\", \"x\\u000aTarvuno, [\\\"forged\\\"], /\", "
                                    "\"cr\\u000dlf\"], " +
                                    escaped_work);
  EXPECT_EQ(first->next_line(), line_for({"after"}, runtime_dir_));
}

TEST_F(GuardTest, ConcurrentLaunchesAreHandledOneAtATimeAndAnsweredAfterHandling) {
  constexpr int kLaunches = 30;
  // The first instance holds each hand-off on its UI thread until the test lets it go.
  auto first = launch_first({.args = {}, .cwd = {}, .env = {{"PROBE_HANDOFF_HOLD", "1"}}});

  std::vector<std::unique_ptr<ProbeProcess>> senders;
  for (int i = 0; i < kLaunches; ++i) {
    senders.push_back(launch({.args = {"launch-" + std::to_string(i)}, .cwd = {}, .env = {}}));
  }
  // The senders were given no directory and so inherit the one of the test process.
  const std::string cwd = fs::current_path().string();
  std::set<int> answered;
  for (int round = 0; round < kLaunches; ++round) {
    const auto line = first->next_line();
    ASSERT_TRUE(line) << "hand-off " << round << " never arrived";
    // Senders reach the socket in no fixed order, so each round finds out from the printed line
    // which launch is being held.
    int held = -1;
    for (int i = 0; i < kLaunches; ++i) {
      if (*line == line_for({"launch-" + std::to_string(i)}, cwd)) held = i;
    }
    ASSERT_NE(held, -1) << *line;
    ASSERT_FALSE(answered.contains(held)) << "handled twice: " << *line;
    // No launch is answered before its hand-off has been handled.
    for (int i = 0; i < kLaunches; ++i) {
      // The launch held in this round is not in the set yet, so it too must still be running
      // although its line has been printed: the answer comes after handling, not on arrival.
      if (!answered.contains(i)) {
        EXPECT_FALSE(senders[i]->try_reap()) << "launch-" << i;
      }
    }
    // One line on stdin ends the probe's fgets and lets the UI thread finish this hand-off. The
    // sender may exit only now.
    first->write_stdin("\n");
    EXPECT_EQ(senders[held]->wait(), 0) << "launch-" << held;
    answered.insert(held);
  }
}

TEST_F(GuardTest, PeersThatSendNothingOrTrickleAreDroppedAndLaterHandOffsGetThrough) {
  auto first = launch_first();
  const auto address = posix::unix_address(socket_path());
  ASSERT_TRUE(address);
  const auto connect_peer = [&] {
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    EXPECT_EQ(
        ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address), 0);
    return socket;
  };

  // Both peers are connected before the real launch starts, so its hand-off has to get past them.
  UniqueFd silent = connect_peer();
  UniqueFd trickling = connect_peer();
  // A well-formed message, one byte every 100 ms: far longer than the endpoint waits for one.
  std::thread trickle([fd = trickling.get()] {
    // The data is "/", a bar, "slow" with 100 dots and a NUL, 107 bytes, and the header adds 8. At
    // 100 ms a byte the 115 bytes take about 11.5 s, while the log line checked below gives the
    // limit as 1000 ms.
    const std::string message =
        encode_message(kHandoffTag, encode_handoff_data("/", {"slow" + std::string(100, '.')}));
    for (const char byte : message) {
      // A failed write means the endpoint has closed the connection, which ends the thread early.
      // The thread uses a bare descriptor, so trickling must stay open until the join below.
      if (!posix::write_all(fd, std::string_view(&byte, 1))) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });

  const auto started = std::chrono::steady_clock::now();
  hand_over({"after"}, runtime_dir_);
  EXPECT_EQ(first->next_line(), line_for({"after"}, runtime_dir_));
  // The limit is shorter than the 11.5 s the trickled message needs, so an endpoint that waited
  // for all of it would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));

  // Both were cut off unanswered.
  for (const int fd : {silent.get(), trickling.get()}) {
    char answer[4];
    const auto read = posix::read_exact(fd, answer, sizeof answer, -1,
                                        std::chrono::steady_clock::now() + std::chrono::seconds(5));
    ASSERT_FALSE(read);
    // A timeout would mean that the connection is still open. Other errors, such as an orderly
    // close or a reset, count as cut off.
    EXPECT_FALSE(read.error().is(posix::IoFault::timed_out));
  }
  trickle.join();
  first->signal(SIGTERM);
  EXPECT_EQ(first->wait(), 0);
  const std::string log = first->rest_of_stderr();
  EXPECT_NE(log.find("dropped a hand-off that did not arrive whole within 1000 ms"),
            std::string::npos)
      << log;
  // The log may say that a hand-off was dropped, but must not quote the arguments it carried.
  EXPECT_EQ(log.find("slow"), std::string::npos);
}

TEST_F(GuardTest, MessageWithAnotherTagIsAnsweredAndIgnored) {
  auto first = launch_first();

  // The message is well formed apart from its tag, so the sender gets its acknowledgement. That
  // nothing was printed for it shows below, where the next line is already the one for "after".
  auto delivery =
      posix::send_message(socket_path(), kHandoffTag + 1, encode_handoff_data("/x", {"y"}), soon());
  ASSERT_TRUE(delivery) << delivery.error().message;
  EXPECT_EQ(*delivery, posix::Delivery::acknowledged);

  hand_over({"after"}, runtime_dir_);
  EXPECT_EQ(first->next_line(), line_for({"after"}, runtime_dir_));
}

TEST_F(GuardTest, OversizedMessageIsRefusedAndTheGuardKeepsServing) {
  auto first = launch_first();

  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const auto address = posix::unix_address(socket_path());
  ASSERT_TRUE(address);
  ASSERT_EQ(::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address),
            0);
  // The first 4 bytes of an encoded message are its tag; the length after it is replaced with one
  // more than the maximum. No data follows, so the refusal has to come from the header alone.
  const std::string header = encode_message(kHandoffTag, "").substr(0, 4) +
                             std::string(encode_u32(kMaxDataSize + 1).data(), 4);
  ASSERT_TRUE(posix::write_all(socket.get(), header));
  char answer[4];
  const auto read = posix::read_exact(socket.get(), answer, sizeof answer);
  ASSERT_FALSE(read);
  EXPECT_TRUE(read.error().is(posix::IoFault::closed));

  hand_over({"after"}, runtime_dir_);
  EXPECT_EQ(first->next_line(), line_for({"after"}, runtime_dir_));
  first->signal(SIGTERM);
  EXPECT_EQ(first->wait(), 0);
  // 1048577 is kMaxDataSize + 1, so a change to that maximum must be carried over to this text.
  EXPECT_NE(first->rest_of_stderr().find("refused a hand-off of 1048577 bytes"), std::string::npos);
}

TEST_F(GuardTest, KilledFirstInstanceBlocksNeitherLockNorSocket) {
  auto killed = launch_first();
  killed->signal(SIGKILL);
  // A child ended by a signal is reported as 128 plus its number, here 128 + 9 = 137.
  ASSERT_EQ(killed->wait(), 128 + SIGKILL);
  // SIGKILL leaves no chance to clean up, so the socket file stays behind, while the kernel drops
  // the lock with the process. The next launch must become first despite that leftover file.
  ASSERT_TRUE(fs::exists(socket_path()));

  auto next = launch_first();
  hand_over({"to the new one"}, runtime_dir_);
  EXPECT_EQ(next->next_line(), line_for({"to the new one"}, runtime_dir_));
}

TEST_F(GuardTest, LockWithoutEndpointRunsAsOrdinaryShellHoldingNothing) {
  // The test takes the lock itself but listens nowhere, so the launch can neither become first nor
  // find anyone to hand over to. O_CLOEXEC matters: a copy inherited by the probe would keep the
  // lock alive after held is closed.
  UniqueFd held(::open(lock_path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);

  auto ordinary = launch();
  EXPECT_EQ(ordinary->next_line(), "ordinary");
  EXPECT_FALSE(fs::exists(socket_path()));

  held.close();
  // Shows that the ordinary shell, still running, did not pick up the lock.
  EXPECT_TRUE(lock_is_free(lock_path()));
  auto first = launch_first();
  ordinary->signal(SIGTERM);
  EXPECT_EQ(ordinary->wait(), 0);
  // An ordinary shell that ends must not remove the socket of the first instance that started
  // after it.
  EXPECT_TRUE(fs::exists(socket_path()));
}

TEST_F(GuardTest, ALaunchWhoseHandOffTheRunningShellDropsFailsWithTheReason) {
  // Here the test plays the running shell: it holds the lock, so that the launch cannot become
  // first, and listens on the socket, so that the launch tries to hand over.
  UniqueFd held(::open(lock_path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const auto address = posix::unix_address(socket_path());
  ASSERT_TRUE(address);
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address),
            0);
  ASSERT_EQ(::listen(listener.get(), 1), 0);

  auto second = launch();
  UniqueFd connection(::accept(listener.get(), nullptr, nullptr));
  ASSERT_TRUE(connection);
  std::array<char, kHeaderSize> header{};
  // Reading the header proves that the hand-off was under way before the connection is closed
  // without an answer.
  ASSERT_TRUE(posix::read_exact(connection.get(), header.data(), header.size()));
  EXPECT_EQ(decode_header(header).tag, kHandoffTag);
  connection.close();

  // Exit code 1 is the probe's path for a failed claim, which prints the error message to stderr.
  // It is distinct from 3, a running shell that does not answer in time.
  EXPECT_EQ(second->wait(), 1);
  EXPECT_EQ(second->rest_of_stdout(), "");
  EXPECT_NE(second->rest_of_stderr().find("did not acknowledge the hand-off"), std::string::npos);
}

// A frozen first instance holds its lock and its socket, and the kernel still queues
// connections and bytes for it: a later launch gives up after the hand-off timeout.
TEST_F(GuardTest, LaunchThatTheRunningShellDoesNotAnswerInTimeGivesUp) {
  auto first = launch_first();
  // stop() returns once the probe is really stopped, so it cannot still answer the launch below.
  first->stop();

  const auto started = std::chrono::steady_clock::now();
  auto second = launch({.args = {"while frozen"}, .cwd = runtime_dir_, .env = {}});
  EXPECT_EQ(second->wait(std::chrono::seconds(15)), 3);
  const auto waited = std::chrono::steady_clock::now() - started;
  // The clock starts before the launch, so start-up time is included; the upper bound leaves 3 s
  // for it, and the lower one allows 100 ms of slack.
  EXPECT_GE(waited, kHandoffTimeout - std::chrono::milliseconds(100));
  EXPECT_LT(waited, kHandoffTimeout + std::chrono::seconds(3));
  EXPECT_EQ(second->rest_of_stdout(), "not answering\n");

  // Once it runs again, the launch that gave up is not taken for a hand-off; later ones are.
  first->signal(SIGCONT);
  hand_over({"after"}, runtime_dir_);
  // Had the abandoned hand-off been handled on waking, its "while frozen" line would come first.
  EXPECT_EQ(first->next_line(), line_for({"after"}, runtime_dir_));
  first->signal(SIGTERM);
  EXPECT_EQ(first->next_line(), "released");
  EXPECT_EQ(first->wait(), 0);
  const std::string said = first->rest_of_stderr();
  EXPECT_NE(said.find("dropped a hand-off whose launch stopped waiting"), std::string::npos)
      << said;
}

TEST_F(GuardTest, ReleaseRemovesTheSocketAndFreesTheLock) {
  auto first = launch_first();
  EXPECT_FALSE(lock_is_free(lock_path()));

  first->signal(SIGTERM);
  EXPECT_EQ(first->next_line(), "released");
  // Ending the process would free the lock but leave the socket file, as the SIGKILL test shows,
  // so its absence is the work of release().
  EXPECT_FALSE(fs::exists(socket_path()));
  EXPECT_TRUE(lock_is_free(lock_path()));
  EXPECT_EQ(first->wait(), 0);

  auto next = launch_first();
}

TEST_F(GuardTest, PeerOfAnotherUserIsRefusedWithoutLoggingItsData) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);

  auto first = launch_first();
  // Open the outer fences (directory and socket permissions) so that only the peer check stands.
  ASSERT_EQ(::chmod(runtime_dir_.c_str(), 0711), 0);
  ASSERT_EQ(::chmod(socket_path().c_str(), 0777), 0);

  // Only the child gives up root. It reports through its exit code and leaves with _exit, so that
  // it never runs the fixture's teardown or the rest of the test run.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first, because after setuid the process no longer has the right to change it.
    if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(10);
    auto delivery = posix::send_message(socket_path(), kHandoffTag,
                                        encode_handoff_data("/", {"secret-arg"}), soon());
    // A failed delivery is the expected result. The other two codes tell a socket that could not
    // be reached from a message that got through.
    if (!delivery) ::_exit(0);
    ::_exit(*delivery == posix::Delivery::no_endpoint ? 11 : 12);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: cannot drop privileges, 11: no endpoint, 12: accepted";
  // Launches pass over a runtime directory that is open to others, so the mode must be private
  // again before the hand-over below can find this socket.
  ASSERT_EQ(::chmod(runtime_dir_.c_str(), 0700), 0);

  hand_over({"own user"}, runtime_dir_);
  EXPECT_EQ(first->next_line(), line_for({"own user"}, runtime_dir_));
  first->signal(SIGTERM);
  EXPECT_EQ(first->wait(), 0);
  const std::string log = first->rest_of_stderr();
  EXPECT_NE(log.find("refused a hand-off from uid " + std::to_string(nobody->pw_uid)),
            std::string::npos);
  EXPECT_EQ(log.find("secret-arg"), std::string::npos);
}

}  // namespace
}  // namespace tarvuno::single_instance
