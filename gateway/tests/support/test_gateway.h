// Runs a gateway in-process on a free port with its own data directory.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "runtime/gateway.h"
#include "support/client.h"

namespace korvel::test {

namespace fs = std::filesystem;

class TempDir {
 public:
  // Two random numbers in the name make a clash between tests running at once unlikely.
  TempDir() {
    std::random_device rd;
    path_ = fs::temp_directory_path() /
            ("korvel-gw-test-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code form keeps a failed cleanup from throwing out of a destructor.
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline void write_file(const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // next call.
  std::ofstream(file, std::ios::binary) << content;
}

inline app::Config test_config(const fs::path& root) {
  app::Config c;
  c.host = "127.0.0.1";
  // Port 0 lets the gateway take a free port, read back with port().
  c.port = 0;
  c.data_dir = root / "data";
  c.ui_dir = root / "ui";
  c.workspace_dir = root / "workspace";
  c.token = kToken;
  c.agent_delay = std::chrono::milliseconds(0);
  c.test_hooks = true;
  c.restart_pause = std::chrono::milliseconds(200);
  // Never the real coding-agent programs of the machine.
  c.scripted_programs = true;
  return c;
}

inline std::unique_ptr<runtime::Gateway> start_gateway(const app::Config& config) {
  std::string error;
  auto gw = runtime::Gateway::create(config, error);
  if (!gw) {
    ADD_FAILURE() << "gateway did not start: " << error;
    return nullptr;
  }
  // Started in the background so the test thread can send requests; on failure the test is marked
  // failed and the null result stops SetUp's assertion.
  gw->start_background();
  return gw;
}

// A fixture with a running gateway and a small built interface.
class GatewayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir_.path() / "ui/index.html", "<!doctype html><title>Korvel</title>");
    write_file(dir_.path() / "ui/assets/index-abc123.js", "console.log('hi')");
    write_file(dir_.path() / "ui/manifest.webmanifest", "{}");
    write_file(dir_.path() / "ui/sw.js", "self.addEventListener('fetch', () => {})");
    // Written in the root, outside the ui directory the config points at.
    write_file(dir_.path() / "secret.txt", "top secret");
    config_ = test_config(dir_.path());
    gateway_ = start_gateway(config_);
    ASSERT_TRUE(gateway_);
    port_ = gateway_->port();
  }
  // The gateway goes before dir_ removes its data directory.
  void TearDown() override { gateway_.reset(); }

  TempDir dir_;
  app::Config config_;
  std::unique_ptr<runtime::Gateway> gateway_;
  std::uint16_t port_ = 0;
};

}  // namespace korvel::test
