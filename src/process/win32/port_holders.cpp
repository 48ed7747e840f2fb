/*
 * Finds the TCP listeners that hold a port on a loopback or wildcard address and tells whether
 * each one's owner belongs to the process tree under a given root. The socket tables are read
 * first; only when something matches does a process snapshot supply program names and the parent
 * ids from which the tree is grown. These are separate looks at a changing system, so an owner may
 * be gone by the later ones. A failed IPv4 table fails the call, while a failed IPv6 table,
 * snapshot or time query only leaves something out of the answer.
 */
#include "process/port_holders.hpp"

// winsock2.h, which iphlpapi.h brings, before windows.h, which would bring the old winsock.
#include <winsock2.h>

#include <windows.h>
// After windows.h, which they need.
#include <iphlpapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <vector>

#include "core/os_error.hpp"
#include "core/win32/unique_handle.hpp"
#include "core/win32/wide.hpp"

namespace tarvuno::process {
namespace {

using tarvuno::win32::UniqueHandle;

struct Listener {
  std::string address;
  std::uint32_t pid = 0;
};

struct ProcessEntry {
  std::uint32_t parent = 0;
  std::string program;
};

// One of the system's tables of listening sockets with their owners' pids.
template <class Table>
Result<std::vector<std::uint8_t>> listener_table(ULONG family) {
  // Starts with room for the header and one row. When that is too small the call puts the needed
  // size in `size`; it is a loop because the table can grow again before the next call.
  std::vector<std::uint8_t> table(sizeof(Table));
  for (;;) {
    DWORD size = static_cast<DWORD>(table.size());
    const DWORD status =
        GetExtendedTcpTable(table.data(), &size, FALSE, family, TCP_TABLE_OWNER_PID_LISTENER, 0);
    if (status == NO_ERROR) return table;
    if (status != ERROR_INSUFFICIENT_BUFFER) return std::unexpected(os_error(status));
    table.resize(size);
  }
}

// The table's port, in network byte order in the low 16 bits.
std::uint16_t port_of(DWORD local_port) {
  const auto bytes = static_cast<std::uint16_t>(local_port);
  // Port 8080 is 0x1F90 and arrives here as 0x901F: the shifts give 0x90 and 0x901F00, and the
  // cast cuts their union 0x901F90 to 0x1F90.
  return static_cast<std::uint16_t>(bytes >> 8 | bytes << 8);
}

Result<std::vector<Listener>> listeners_on(std::uint16_t port) {
  std::vector<Listener> found;
  const auto ipv4 = TRY(listener_table<MIB_TCPTABLE_OWNER_PID>(AF_INET));
  const auto& v4 = *reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(ipv4.data());
  for (DWORD i = 0; i < v4.dwNumEntries; ++i) {
    const MIB_TCPROW_OWNER_PID& row = v4.table[i];
    if (port_of(row.dwLocalPort) != port) continue;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&row.dwLocalAddr);
    if (bytes[0] != 127 && row.dwLocalAddr != 0) continue;
    const std::string address = std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." +
                                std::to_string(bytes[2]) + "." + std::to_string(bytes[3]);
    found.push_back({address + ":" + std::to_string(port), row.dwOwningPid});
  }
  // A system without IPv6 has no such table.
  if (const auto ipv6 = listener_table<MIB_TCP6TABLE_OWNER_PID>(AF_INET6)) {
    const auto& v6 = *reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(ipv6->data());
    const std::array<UCHAR, 16> any{}, loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (DWORD i = 0; i < v6.dwNumEntries; ++i) {
      const MIB_TCP6ROW_OWNER_PID& row = v6.table[i];
      if (port_of(row.dwLocalPort) != port) continue;
      std::string address;
      if (std::equal(any.begin(), any.end(), row.ucLocalAddr)) {
        address = "[::]";
      } else if (std::equal(loopback.begin(), loopback.end(), row.ucLocalAddr)) {
        address = "[::1]";
      } else {
        continue;
      }
      found.push_back({address + ":" + std::to_string(port), row.dwOwningPid});
    }
  }
  return found;
}

std::map<std::uint32_t, ProcessEntry> process_table() {
  std::map<std::uint32_t, ProcessEntry> processes;
  const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  // With an empty map the listeners are still reported, but without program names and with only
  // the root itself in the tree.
  if (!snapshot) return processes;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the size is set beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    processes[entry.th32ProcessID] = {entry.th32ParentProcessID,
                                      tarvuno::win32::from_wide(entry.szExeFile)};
  }
  return processes;
}

// When the process started; none when it cannot be asked.
std::optional<std::uint64_t> start_time(std::uint32_t pid) {
  const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return std::nullopt;
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(process.get(), &created, &exited, &kernel, &user)) return std::nullopt;
  return static_cast<std::uint64_t>(created.dwHighDateTime) << 32 | created.dwLowDateTime;
}

// `root` and its descendants. A process keeps the id of its parent after the parent has ended
// and the id has gone to another process, so a child counts only when it started after its
// parent.
std::set<std::uint32_t> tree_of(std::uint32_t root,
                                const std::map<std::uint32_t, ProcessEntry>& processes) {
  std::set<std::uint32_t> tree{root};
  std::vector<std::uint32_t> pending{root};
  while (!pending.empty()) {
    const std::uint32_t parent = pending.back();
    pending.pop_back();
    const auto parent_start = start_time(parent);
    // The process stays in the tree, but without its start time its children cannot be told from
    // those of an earlier owner of the id.
    if (!parent_start) continue;
    for (const auto& [pid, entry] : processes) {
      if (entry.parent != parent || pid == parent || tree.contains(pid)) continue;
      const auto child_start = start_time(pid);
      // If the parent started at 900 and this process at 500, its parent was an earlier process
      // with that id. Equal times count as a child.
      if (!child_start || *child_start < *parent_start) continue;
      tree.insert(pid);
      pending.push_back(pid);
    }
  }
  return tree;
}

}  // namespace

Result<std::vector<PortHolder>> loopback_listeners(std::uint16_t port, std::uint32_t root) {
  const std::vector<Listener> listeners = TRY(listeners_on(port));
  std::vector<PortHolder> holders;
  if (listeners.empty()) return holders;
  const auto processes = process_table();
  const auto tree = tree_of(root, processes);
  for (const Listener& listener : listeners) {
    PortHolder holder{.address = listener.address,
                      .pid = listener.pid,
                      .program = {},
                      .in_tree = tree.contains(listener.pid)};
    // An owner missing from the snapshot keeps an empty program name.
    if (const auto found = processes.find(listener.pid); found != processes.end()) {
      holder.program = found->second.program;
    }
    holders.push_back(std::move(holder));
  }
  return holders;
}

}  // namespace tarvuno::process
