// A second start hands over to the Scrivane that holds the folder's lock.
#include "lib/instance_channel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>

#include "common/unique_fd.h"
#include "test_support.h"

namespace scrivane {
namespace {

using std::chrono::milliseconds;

struct Listening {
  std::atomic<int> presented{0};
  std::unique_ptr<InstanceChannel> channel;

  explicit Listening(const std::filesystem::path& folder) {
    auto opened = InstanceChannel::listen(folder, [this] { presented += 1; });
    EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error());
    if (opened) channel = std::move(opened).value();
  }
};

TEST(InstanceChannelTest, ASecondStartIsAnsweredOnlyByTheChannelOfItsOwnFolder) {
  testing::TempDir first;
  testing::TempDir other;
  EXPECT_FALSE(hand_over_to_running_instance(first.path(), milliseconds(500))) << "nobody listens yet";
  {
    Listening holder(first.path());
    ASSERT_TRUE(holder.channel);
    EXPECT_TRUE(hand_over_to_running_instance(first.path(), milliseconds(2000)));
    EXPECT_TRUE(hand_over_to_running_instance(first.path() / ".", milliseconds(2000)))
        << "the same folder, spelled otherwise";
    EXPECT_EQ(holder.presented, 2);
    EXPECT_FALSE(hand_over_to_running_instance(other.path(), milliseconds(500)));
    EXPECT_EQ(holder.presented, 2);
    // A second listener on the same folder cannot take the name from the first.
    EXPECT_FALSE(InstanceChannel::listen(first.path(), [] {}).ok());
  }
  // Gone with its holder: nothing left on disk to go stale.
  EXPECT_FALSE(hand_over_to_running_instance(first.path(), milliseconds(500)));
}

TEST(InstanceChannelTest, AnythingButTheOneRequestPresentsNothingAndTheChannelGoesOnServing) {
  testing::TempDir folder;
  Listening holder(folder.path());
  ASSERT_TRUE(holder.channel);
  const std::string name = instance_channel_name(folder.path());
  for (const std::string_view sent : {"show\n", "present", "present!\n"}) {
    UniqueFd peer(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    ASSERT_EQ(::connect(peer.get(), reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::send(peer.get(), sent.data(), sent.size(), MSG_NOSIGNAL), static_cast<ssize_t>(sent.size()));
    ::shutdown(peer.get(), SHUT_WR);
    char answer[16];
    EXPECT_LE(::recv(peer.get(), answer, sizeof answer, 0), 0) << sent;
  }
  EXPECT_EQ(holder.presented, 0);
  EXPECT_TRUE(hand_over_to_running_instance(folder.path(), milliseconds(2000)));
  EXPECT_EQ(holder.presented, 1);
}

}  // namespace
}  // namespace scrivane
