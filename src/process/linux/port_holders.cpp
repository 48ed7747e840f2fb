/*
 * Finds which processes listen on a TCP port that loopback connections can reach, and whether each
 * belongs to the process tree under a given root. The kernel's socket tables give the address and
 * inode of each listener, and the descriptor links under /proc give the inodes each process holds;
 * the inode joins the two. The tree is searched first, and other processes only for a listener it
 * does not explain. Processes may come and go during the reading, so a process that cannot be read
 * adds nothing instead of failing the search.
 */
#include "process/port_holders.hpp"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <utility>

#include "core/os_error.hpp"
#include "core/posix/unique_fd.hpp"

namespace tarvuno::process {
namespace {

// Compared as text with the state column, which the kernel prints as two upper-case hex digits.
constexpr std::string_view kListening = "0A";

struct Listener {
  std::string address;
  std::uint64_t inode = 0;
};

// The bytes of an address as /proc/net/tcp* prints it: each 32-bit word in hex, as the machine
// holds it in memory.
std::optional<std::vector<std::uint8_t>> address_bytes(std::string_view hex) {
  // Eight digits make one word: an IPv4 address has one word, an IPv6 address four.
  if (hex.size() % 8 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  for (std::size_t word = 0; word < hex.size(); word += 8) {
    std::uint32_t value = 0;
    for (std::size_t i = word; i < word + 8; ++i) {
      const char c = hex[i];
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) return std::nullopt;
      value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    std::uint8_t held[4];
    // Copying the word's memory undoes the way it was printed, whatever the machine's byte order.
    // On a little-endian machine "0100007F" becomes the value 0x0100007F, held as 7F 00 00 01,
    // which is 127.0.0.1.
    std::memcpy(held, &value, sizeof held);
    bytes.insert(bytes.end(), held, held + 4);
  }
  return bytes;
}

// Whether loopback connections reach `bytes`, and how it is written.
std::optional<std::string> reachable_address(const std::vector<std::uint8_t>& bytes) {
  char text[INET6_ADDRSTRLEN] = {};
  if (bytes.size() == 4) {
    if (bytes[0] != 127 && (bytes[0] | bytes[1] | bytes[2] | bytes[3]) != 0) return std::nullopt;
    ::inet_ntop(AF_INET, bytes.data(), text, sizeof text);
    return std::string(text);
  }
  const std::array<std::uint8_t, 16> any{},
      loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  const std::array<std::uint8_t, 12> mapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  const bool reachable =
      std::equal(bytes.begin(), bytes.end(), any.begin()) ||
      std::equal(bytes.begin(), bytes.end(), loopback.begin()) ||
      (std::equal(mapped.begin(), mapped.end(), bytes.begin()) &&
       (bytes[12] == 127 || (bytes[12] | bytes[13] | bytes[14] | bytes[15]) == 0));
  if (!reachable) return std::nullopt;
  ::inet_ntop(AF_INET6, bytes.data(), text, sizeof text);
  // Brackets keep the colons of the address apart from the one before the port, as in
  // "[::1]:8080".
  return "[" + std::string(text) + "]";
}

// The listeners on `port` in one of /proc/net's tables; a missing table (no IPv6) has none.
Result<std::vector<Listener>> listeners_in(const char* table, std::uint16_t port, bool required) {
  std::ifstream in(table);
  if (!in) {
    if (!required) return std::vector<Listener>{};
    return fail(std::string("cannot read ") + table + ": " + os_error_text(errno));
  }
  std::vector<Listener> found;
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
    std::uint64_t inode = 0;
    // The columns before the inode are read only to reach it; a line that ends early or has no
    // number there is skipped.
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
          timeout >> inode)) {
      continue;
    }
    const std::size_t colon = local.find(':');
    if (state != kListening || colon == std::string::npos) continue;
    // The port is in hex: "0100007F:1F90" stands for port 8080.
    if (std::strtoul(local.c_str() + colon + 1, nullptr, 16) != port) continue;
    const auto bytes = address_bytes(std::string_view(local).substr(0, colon));
    if (!bytes) continue;
    if (const auto address = reachable_address(*bytes)) {
      found.push_back(Listener{*address + ":" + std::to_string(port), inode});
    }
  }
  return found;
}

std::vector<std::uint32_t> all_pids() {
  std::vector<std::uint32_t> pids;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return pids;
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const unsigned long pid = std::strtoul(entry->d_name, &end, 10);
    // Only names that are digits to the end count, so entries such as "self" are passed over.
    if (end != entry->d_name && *end == '\0') pids.push_back(static_cast<std::uint32_t>(pid));
  }
  ::closedir(proc);
  return pids;
}

// The text of one of a process's /proc files, empty when the process is gone or unseen. A
// process may end between the open and the read, which then fails with ESRCH (that the standard
// streams would throw through an iterator).
std::string process_file(std::uint32_t pid, const char* name) {
  const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
  const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return {};
  std::string text;
  char buffer[4096];
  ssize_t length = 0;
  // Reads until the end of the file, because one read may return only a part. An interrupted read
  // is repeated; any other error drops the text gathered so far, so callers never parse half a
  // file.
  while ((length = ::read(file.get(), buffer, sizeof buffer)) != 0) {
    if (length < 0) {
      if (errno == EINTR) continue;
      return {};
    }
    text.append(buffer, static_cast<std::size_t>(length));
  }
  return text;
}

std::optional<std::uint32_t> parent_of(std::uint32_t pid) {
  const std::string stat = process_file(pid, "stat");
  // The name, in parentheses, may hold anything: the fields after it are read from its end.
  const std::size_t end = stat.rfind(')');
  if (end == std::string::npos) return std::nullopt;
  // For "42 (a) b) S 7 ..." the rest is " S 7 ...", which gives state S and parent 7.
  std::istringstream fields(stat.substr(end + 1));
  std::string state;
  std::uint32_t parent = 0;
  if (!(fields >> state >> parent)) return std::nullopt;
  return parent;
}

// `root` and every process descending from it.
std::set<std::uint32_t> tree_of(std::uint32_t root) {
  // Maps each parent to its children from one pass over /proc, so the walk below reads no more
  // files. A descendant whose parent has ended is listed under its new parent and may fall outside
  // the tree.
  std::multimap<std::uint32_t, std::uint32_t> children;
  for (const std::uint32_t pid : all_pids()) {
    if (const auto parent = parent_of(pid)) children.emplace(*parent, pid);
  }
  std::set<std::uint32_t> tree{root};
  std::vector<std::uint32_t> pending{root};
  while (!pending.empty()) {
    const std::uint32_t pid = pending.back();
    pending.pop_back();
    const auto [first, last] = children.equal_range(pid);
    for (auto child = first; child != last; ++child) {
      // Only a pid new to the set is queued, so the walk ends even if pids reused during the pass
      // form a loop.
      if (tree.insert(child->second).second) pending.push_back(child->second);
    }
  }
  return tree;
}

// The socket inodes among the descriptors of `pid`; none for a process this user cannot see.
std::set<std::uint64_t> sockets_of(std::uint32_t pid) {
  std::set<std::uint64_t> inodes;
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  DIR* fds = ::opendir(folder.c_str());
  if (fds == nullptr) return inodes;
  constexpr std::string_view kPrefix = "socket:[";
  while (const dirent* entry = ::readdir(fds)) {
    if (entry->d_name[0] == '.') continue;
    char target[64] = {};
    // readlink writes no terminator; the byte held back stays zero, so the number parsed below
    // always ends inside the buffer.
    const ssize_t length =
        ::readlink((folder + "/" + entry->d_name).c_str(), target, sizeof target - 1);
    // A descriptor closed in the meantime gives a negative length, which becomes an empty link
    // that matches nothing.
    const std::string_view link(target, length > 0 ? static_cast<std::size_t>(length) : 0);
    if (link.starts_with(kPrefix)) {
      // Parsing stops at the closing bracket: "socket:[12345]" gives 12345.
      inodes.insert(std::strtoull(link.data() + kPrefix.size(), nullptr, 10));
    }
  }
  ::closedir(fds);
  return inodes;
}

std::string program_of(std::uint32_t pid) {
  const std::string comm = process_file(pid, "comm");
  // The kernel ends the name with a line feed, which is cut off; an unreadable file gives an empty
  // name.
  return comm.substr(0, comm.find('\n'));
}

}  // namespace

Result<std::vector<PortHolder>> loopback_listeners(std::uint16_t port, std::uint32_t root) {
  std::vector<Listener> listeners = TRY(listeners_in("/proc/net/tcp", port, true));
  for (Listener& listener : TRY(listeners_in("/proc/net/tcp6", port, false))) {
    listeners.push_back(std::move(listener));
  }
  // The kernel writes a table a piece at a time: while sockets come and go, a socket can be
  // listed twice.
  std::set<std::uint64_t> seen;
  // The first entry of each inode stays, so the order of the tables is kept, IPv4 before IPv6.
  std::erase_if(listeners,
                [&](const Listener& listener) { return !seen.insert(listener.inode).second; });
  std::vector<PortHolder> holders;
  if (listeners.empty()) return holders;

  std::map<std::uint64_t, std::uint32_t> tree_sockets;
  for (const std::uint32_t pid : tree_of(root)) {
    // Processes can share a socket, for example after a fork. emplace keeps the first owner, and
    // the set runs in ascending order, so the lowest pid in the tree is reported.
    for (const std::uint64_t inode : sockets_of(pid)) tree_sockets.emplace(inode, pid);
  }
  std::map<std::uint64_t, std::uint32_t> other_sockets;
  bool others_read = false;
  for (const Listener& listener : listeners) {
    PortHolder holder{.address = listener.address, .pid = {}, .program = {}, .in_tree = false};
    if (const auto found = tree_sockets.find(listener.inode); found != tree_sockets.end()) {
      holder.pid = found->second;
      holder.in_tree = true;
    } else {
      // Reading the descriptors of every process is costly, so it waits for the first listener
      // outside the tree and happens at most once per call.
      if (!std::exchange(others_read, true)) {
        for (const std::uint32_t pid : all_pids()) {
          for (const std::uint64_t inode : sockets_of(pid)) other_sockets.emplace(inode, pid);
        }
      }
      if (const auto found = other_sockets.find(listener.inode); found != other_sockets.end()) {
        holder.pid = found->second;
      }
    }
    // A listener whose owner was not found is still reported, with no pid and an empty program
    // name.
    if (holder.pid) holder.program = program_of(*holder.pid);
    holders.push_back(std::move(holder));
  }
  return holders;
}

}  // namespace tarvuno::process
