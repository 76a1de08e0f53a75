/*
 * Lets a second start find the first through a socket name that both work out from the user and
 * the folder. The holder's thread waits on the listening socket and a stop pipe together and takes
 * one client at a time: it checks the user, reads the request, presents the window and then
 * answers. The second start connects, makes the same check, sends the request and waits for that
 * answer. Destruction writes to the pipe and joins the thread.
 */
#include "lib/instance_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "common/fnv1a.h"

namespace scrivane {
namespace {

// Both ends compare these texts byte for byte, so changing one cuts off a start that still uses
// the old text.
constexpr std::string_view kPresentRequest = "present\n";
constexpr std::string_view kPresentedAnswer = "presented\n";
// A peer that connects and says nothing does not hold the channel up.
constexpr int kRequestPatienceMs = 2000;

// The folder's canonical path, hashed: the abstract name must fit in
// sun_path, which a long folder path would not.
std::string folder_key(const std::filesystem::path& config_dir) {
  // Resolving the path gives a link and the folder it points to the same key. If that fails, the
  // path is hashed as given, without throwing.
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(config_dir, error);
  return fnv1a_hex((error ? config_dir : canonical).string());
}

// The abstract address (a leading NUL, then the name) and its length.
std::pair<sockaddr_un, socklen_t> channel_address(const std::filesystem::path& config_dir) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = instance_channel_name(config_dir);
  // The name and its leading NUL must fit in sun_path, 108 bytes on Linux. Keep to that when
  // lengthening the name.
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  // An abstract name is compared over its full length, zeros included. Passing sizeof address
  // would make the padding part of the name.
  return {address, static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())};
}

// The ids must be equal, so root is turned away too. A failed query counts as another user.
bool peer_is_this_user(int socket) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

// Waits for `socket` to be readable; false past `timeout_ms` or on an error.
bool readable(int socket, int timeout_ms) {
  pollfd watch{socket, POLLIN, 0};
  int ready = 0;
  do ready = ::poll(&watch, 1, timeout_ms);
  while (ready < 0 && errno == EINTR);
  // A peer that hung up without leaving data raises no POLLIN and counts as not readable.
  return ready > 0 && (watch.revents & POLLIN) != 0;
}

// Reads exactly `expected` (at most its length), within the patience.
bool receive_exactly(int socket, std::string_view expected, int timeout_ms) {
  std::string received;
  while (received.size() < expected.size()) {
    if (!readable(socket, timeout_ms)) return false;
    char buffer[32];
    // A stream may split the text: of the 8 bytes of "present\n", 3 may come first, and the next
    // read then asks for at most 5. Nothing past the expected length is taken.
    const ssize_t got = ::recv(socket, buffer, std::min(sizeof buffer, expected.size() - received.size()), 0);
    if (got <= 0) return false;
    received.append(buffer, static_cast<std::size_t>(got));
  }
  return received == expected;
}

bool send_all(int socket, std::string_view text) {
  while (!text.empty()) {
    // Without MSG_NOSIGNAL, writing to a peer that has closed would raise SIGPIPE and could end
    // the whole program.
    const ssize_t sent = ::send(socket, text.data(), text.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

}  // namespace

std::string instance_channel_name(const std::filesystem::path& config_dir) {
  return "scrivane-" + std::to_string(::getuid()) + "-" + folder_key(config_dir);
}

Result<std::unique_ptr<InstanceChannel>> InstanceChannel::listen(const std::filesystem::path& config_dir,
                                                                 std::function<void()> present) {
  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket) return fail(std::string("Could not open the instance channel: ") + std::strerror(errno));
  const auto [address, length] = channel_address(config_dir);
  // bind fails while another process holds the name, so two listeners cannot share a folder's
  // channel.
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(socket.get(), 4) != 0)
    return fail(std::string("Could not open the instance channel: ") + std::strerror(errno));
  int stop[2];
  if (::pipe2(stop, O_CLOEXEC) != 0)
    return fail(std::string("Could not open the instance channel: ") + std::strerror(errno));
  // The constructor is private, which std::make_unique could not call.
  return std::unique_ptr<InstanceChannel>(
      new InstanceChannel(std::move(socket), UniqueFd(stop[0]), UniqueFd(stop[1]), std::move(present)));
}

// The thread starts in the initialiser list and uses the other members at once. thread_ must stay
// the last member declared, as members are initialised in that order.
InstanceChannel::InstanceChannel(UniqueFd socket, UniqueFd stop_read, UniqueFd stop_write,
                                 std::function<void()> present)
    : socket_(std::move(socket)),
      stop_read_(std::move(stop_read)),
      stop_write_(std::move(stop_write)),
      present_(std::move(present)),
      thread_([this] { serve(); }) {}

InstanceChannel::~InstanceChannel() {
  const char stop = 1;
  while (::write(stop_write_.get(), &stop, 1) < 0 && errno == EINTR) {
  }
  // This waits for a running present_ to return, so present_ must neither destroy the channel nor
  // wait for the thread that does.
  thread_.join();
}

void InstanceChannel::serve() {
  for (;;) {
    pollfd watch[2] = {{socket_.get(), POLLIN, 0}, {stop_read_.get(), POLLIN, 0}};
    if (::poll(watch, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The stop is looked at before the socket, so a client that is waiting at that moment is not
    // taken.
    if (watch[1].revents != 0) return;
    if ((watch[0].revents & POLLIN) == 0) continue;
    UniqueFd client(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (client) answer(client.get());
  }
}

void InstanceChannel::answer(int client) {
  if (!peer_is_this_user(client)) return;
  if (!receive_exactly(client, kPresentRequest, kRequestPatienceMs)) return;
  // The answer follows the call, so the other start hears "presented" only once present_ has
  // returned. Whether it can still be delivered changes nothing here.
  present_();
  send_all(client, kPresentedAnswer);
}

// False does not prove that nothing happened: a request whose answer came too late may still bring
// the window forward.
bool hand_over_to_running_instance(const std::filesystem::path& config_dir, std::chrono::milliseconds patience) {
  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket) return false;
  const auto [address, length] = channel_address(config_dir);
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) return false;
  // Another user's process could have taken the name first: it gets no request.
  if (!peer_is_this_user(socket.get())) return false;
  if (!send_all(socket.get(), kPresentRequest)) return false;
  return receive_exactly(socket.get(), kPresentedAnswer, static_cast<int>(patience.count()));
}

}  // namespace scrivane
