// What "updater:check" tells the page about an offered update: besides the
// offer itself, whether this copy could install it, so the page can say so
// before offering an update that "Download and install" would refuse.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "shell/ipc/dispatcher.h"
#include "test_support.h"
#include "updater/manifest.h"
#include "updater/updater.h"

namespace scrivane::updater {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using testing::TempDir;
using testing::write_text;

std::string base64(const std::string& bytes) {
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);
  return text;
}

// The build setting's form: base64 of a two-line minisign public-key file.
std::string public_key_setting() {
  return base64("untrusted comment: minisign public key 0000000000000000\n" +
                base64("Ed" + std::string(8, 'k') + std::string(32, 'p')) + "\n");
}

std::string manifest_text(std::uint16_t port) {
  const std::string signature = "untrusted comment: signature from minisign secret key\n" +
                                base64("ED" + std::string(8, 'k') + std::string(64, 's')) +
                                "\ntrusted comment: scrivane 1.2.0\n" + base64(std::string(64, 'g')) + "\n";
  return Json{{"version", "1.2.0"},
              {"notes", "Fixes the petition header."},
              {"platforms",
               {{std::string(platform_key()),
                 {{"url", "http://127.0.0.1:" + std::to_string(port) + "/scrivane.tar.gz"},
                  {"signature", base64(signature)},
                  {"size", 12345}}}}}}
      .dump();
}

// A release host on the loopback address that answers every request with
// the manifest, until it goes away.
class ManifestHost {
 public:
  ManifestHost() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 4) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("the test's release host could not listen");
    port_ = ntohs(address.sin_port);
    server_ = std::thread([this] { serve(); });
  }
  ~ManifestHost() {
    shutdown(listener_, SHUT_RDWR);
    server_.join();
    close(listener_);
  }
  ManifestHost(const ManifestHost&) = delete;
  ManifestHost& operator=(const ManifestHost&) = delete;

  std::string manifest_url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/latest.json"; }

 private:
  void serve() {
    const std::string body = manifest_text(port_);
    for (;;) {
      const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) return;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = read(connection, buffer, sizeof buffer);
        if (got <= 0) break;
        request.append(buffer, static_cast<size_t>(got));
      }
      const std::string reply =
          "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\nConnection: close\r\n\r\n" + body;
      (void)write(connection, reply.data(), reply.size());
      close(connection);
    }
  }

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread server_;
};

Json check(Updater& updater) {
  ipc::Dispatcher dispatcher;
  register_updater_ops(dispatcher, updater, [](const std::string&, const Json&) {});
  auto done = std::make_shared<std::promise<std::string>>();
  auto reply = done->get_future();
  dispatcher.dispatch(R"({"id":1,"op":"updater:check","args":{"timeoutMs":10000}})",
                      [done](std::string text) { done->set_value(std::move(text)); });
  return Json::parse(reply.get());
}

TEST(UpdaterCheck, TellsThePageWhetherThisCopyCanInstallTheOffer) {
  ManifestHost host;
  TempDir temp;
  // A per-user installation, as `make install-user` lays it out.
  const fs::path installed = temp.path() / "Scrivane";
  fs::create_directories(installed);
  write_text(installed / "scrivane-install.json", R"({"product":"Scrivane","version":"1.0.3"})");
  // A build tree: no marker beside the executable.
  const fs::path build_tree = temp.path() / "build";
  fs::create_directories(build_tree);

  struct Case {
    const char* name;
    std::string public_key;
    fs::path binary;
    Json blocker;
  };
  const Case cases[] = {
      {"no key built in", "", installed / "scrivane", "no_signing_key"},
      {"a key that does not parse", "bm90IGEga2V5", installed / "scrivane", "unusable_signing_key"},
      {"run from a build tree", public_key_setting(), build_tree / "scrivane", "not_per_user_installation"},
      {"a per-user installation with a key", public_key_setting(), installed / "scrivane", nullptr},
  };
  for (const Case& c : cases) {
    Updater updater(UpdaterConfig{host.manifest_url(), c.public_key, Transport::HttpsOrLoopback}, "1.0.3", c.binary);
    const Json reply = check(updater);
    ASSERT_EQ(reply["ok"], true) << c.name << ": " << reply.dump();
    const Json& offer = reply["value"];
    // The offer itself keeps its members.
    EXPECT_EQ(offer["version"], "1.2.0") << c.name;
    EXPECT_EQ(offer["body"], "Fixes the petition header.") << c.name;
    EXPECT_EQ(offer["currentVersion"], "1.0.3") << c.name;
    ASSERT_TRUE(offer.contains("installBlocker")) << c.name << ": " << offer.dump();
    EXPECT_EQ(offer["installBlocker"], c.blocker) << c.name;
  }
}

}  // namespace
}  // namespace scrivane::updater
