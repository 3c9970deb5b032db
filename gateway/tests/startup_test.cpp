// The real binary at start-up: failures end it with a reason and a non-zero
// status, one gateway per data folder, the folder's permissions left alone.
#include <sqlite3.h>
#include <sys/stat.h>

#include <boost/asio/ip/tcp.hpp>

#include <functional>
#include <regex>

#include "support/process.h"
#include "support/test_gateway.h"

namespace korvel::test {
namespace {

// Builds the gateway's command line. The port defaults to 0, and tests that need the real port
// read it back with wait_listening. The agent delay is set to zero.
std::vector<std::string> gateway_args(const fs::path& data, std::uint16_t port = 0) {
  return {KORVEL_DEVGATEWAY_BINARY, "--port", std::to_string(port), "--data-dir", data.string(),
          "--agent-delay-ms",       "0"};
}

// Holds a SQLite connection with an exclusive lock on a database.
class LockedDatabase {
 public:
  // The transaction is left open, so the exclusive lock stays held until the destructor closes the
  // connection. Any gateway opening the same file meanwhile finds the database locked.
  explicit LockedDatabase(const fs::path& file) {
    sqlite3_open(file.c_str(), &db_);
    sqlite3_exec(db_,
                 "PRAGMA locking_mode=EXCLUSIVE; CREATE TABLE IF NOT EXISTS held (x);"
                 " BEGIN EXCLUSIVE; INSERT INTO held VALUES (1);",
                 nullptr, nullptr, nullptr);
  }
  ~LockedDatabase() { sqlite3_close(db_); }

 private:
  sqlite3* db_ = nullptr;
};

TEST(StartupTest, FailuresSayWhyAndExitNonZero) {
  boost::asio::io_context io;
  // Binding port 0 on loopback lets the system pick a free port, and this acceptor keeps it
  // occupied for the whole test so the gateway's own bind on it fails.
  boost::asio::ip::tcp::acceptor taken(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  const std::uint16_t taken_port = taken.local_endpoint().port();
  struct Case {
    const char* name;
    std::function<void(const fs::path& data)> prepare;
    std::uint16_t port;
    const char* says;
  };
  // Declared outside the cases so the lambda of the locking case can store it and the lock
  // outlives the child. It is released at the end of each loop turn; for the other cases reset on
  // an empty pointer does nothing.
  std::unique_ptr<LockedDatabase> lock;
  // Each case shapes the data folder before start, then the gateway must exit with status 1 and
  // print text containing the says string.
  const std::vector<Case> cases = {
      {"the database is a folder",
       [](const fs::path& data) { fs::create_directories(data / "gateway.db"); }, 0, "gateway.db"},
      {"the data folder is a file", [](const fs::path& data) { write_file(data, "x"); }, 0,
       "is not a folder"},
      {"another program holds the database",
       [&lock](const fs::path& data) {
         fs::create_directories(data);
         lock = std::make_unique<LockedDatabase>(data / "gateway.db");
       },
       0, "database is locked"},
      {"the port is taken", [](const fs::path&) {}, taken_port, "cannot listen on"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh temporary folder per case keeps one case's preparation from leaking into the next.
    TempDir dir;
    const fs::path data = dir.path() / "data";
    c.prepare(data);
    Child child;
    ASSERT_TRUE(child.spawn(gateway_args(data, c.port)));
    const int status = child.wait_exit(std::chrono::seconds(20));
    EXPECT_EQ(status, 1) << child.output();
    EXPECT_NE(child.output().find(c.says), std::string::npos) << child.output();
    lock.reset();
  }
}

// A real SQLite file with one table is created first, so the only fault the gateway can meet is
// the 0444 mode set afterwards.
TEST(StartupTest, ReadOnlyDatabaseIsNamedAtStart) {
  TempDir dir;
  const fs::path data = dir.path() / "data";
  fs::create_directories(data);
  {
    sqlite3* db = nullptr;
    sqlite3_open((data / "gateway.db").c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE x (y)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  ::chmod((data / "gateway.db").c_str(), 0444);
  SpawnOptions options{gateway_args(data), {}, {}, {}};
  // Root passes file permission checks, so the read-only mode would have no effect; the folder and
  // file are handed to another user and the gateway runs as that user.
  if (::geteuid() == 0) {
    // The owner of everything may write to any file: run as another user.
    auto user = other_user();
    if (!user) GTEST_SKIP() << "runs as root and cannot switch to another user";
    for (const auto& p : {data, data / "gateway.db"})
      ASSERT_EQ(::chown(p.c_str(), user->first, user->second), 0);
    options.as = user;
  }
  Child child;
  ASSERT_TRUE(child.spawn(options));
  EXPECT_EQ(child.wait_exit(), 1) << child.output();
  EXPECT_NE(child.output().find("can only be read"), std::string::npos) << child.output();
}

// A first gateway holds the folder. A second one on it must exit 1, naming the first one's pid,
// while the first keeps answering /health.
TEST(StartupTest, OneGatewayPerDataFolder) {
  TempDir dir;
  const fs::path data = dir.path() / "data";
  Child first;
  ASSERT_TRUE(first.spawn(gateway_args(data)));
  const std::uint16_t port = first.wait_listening();
  ASSERT_NE(port, 0) << first.output();

  Child second;
  ASSERT_TRUE(second.spawn(gateway_args(data)));
  EXPECT_EQ(second.wait_exit(), 1);
  EXPECT_NE(second.output().find("already using the data folder"), std::string::npos)
      << second.output();
  EXPECT_NE(second.output().find("pid " + std::to_string(first.pid())), std::string::npos)
      << second.output();
  EXPECT_EQ(http_call(port, {"GET", "/health", {}, ""}).status, 200);

  // Started at the same moment on a fresh folder: one runs, the other says
  // why not, and the token file is whole.
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    TempDir fresh;
    const fs::path folder = fresh.path() / "data";
    Child a, b;
    ASSERT_TRUE(a.spawn(gateway_args(folder)));
    ASSERT_TRUE(b.spawn(gateway_args(folder)));
    const std::uint16_t port_a = a.wait_listening(std::chrono::seconds(5));
    const std::uint16_t port_b = b.wait_listening(std::chrono::seconds(5));
    // Exactly one of the two must be listening: the two "port is non-zero" tests must differ.
    EXPECT_TRUE((port_a != 0) != (port_b != 0)) << a.output() << "\n---\n" << b.output();
    Child& loser = port_a != 0 ? b : a;
    Child& winner = port_a != 0 ? a : b;
    EXPECT_EQ(loser.wait_exit(), 1);
    EXPECT_NE(loser.output().find("already using the data folder"), std::string::npos)
        << loser.output();
    std::string token;
    std::ifstream(folder / "token") >> token;
    EXPECT_EQ(token.size(), 48u);
    // The winner prints a link carrying the token, so the file on disk must match the running
    // gateway's token.
    EXPECT_NE(winner.output().find("?token=" + token), std::string::npos);
  }
}

// A folder that already exists with mode 0755 keeps that mode and only draws a warning. A folder
// the gateway creates itself ends up 0700 with no warning.
TEST(StartupTest, DataFolderPermissionsAreLeftAlone) {
  TempDir dir;
  const fs::path shared = dir.path() / "shared";
  fs::create_directories(shared);
  ::chmod(shared.c_str(), 0755);
  const fs::path fresh = dir.path() / "fresh";
  for (const auto& [data, mode, warns] :
       {std::tuple{shared, 0755u, true}, std::tuple{fresh, 0700u, false}}) {
    SCOPED_TRACE(data.string());
    Child child;
    ASSERT_TRUE(child.spawn(gateway_args(data)));
    ASSERT_NE(child.wait_listening(), 0) << child.output();
    struct stat st {};
    ASSERT_EQ(::stat(data.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, mode);
    EXPECT_EQ(child.output().find("is open to other users") != std::string::npos, warns)
        << child.output();
    // The gateway's own files are the owner's alone either way.
    for (const char* own : {"token", "gateway.db", "gateway.lock"}) {
      ASSERT_EQ(::stat((data / own).c_str(), &st), 0) << own;
      // Masking with 077 keeps the group and other bits, which must all be clear.
      EXPECT_EQ(st.st_mode & 077, 0u) << own;
    }
  }
}

}  // namespace
}  // namespace korvel::test
