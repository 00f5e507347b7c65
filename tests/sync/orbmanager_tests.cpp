// The CORBA manager against the test server over real IIOP on a loopback
// port: log-in codes, the registry time-outs, and a server that stops
// answering.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/os/registry.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant.h"
#include "sync/net/sr_orbmn.h"
#include "tests/common/tempdir.h"
#include "tests/sync/tools/crserver/crchild.h"
#include "tests/sync/tools/crserver/crstore.h"

namespace fs = std::filesystem;

namespace {

// One server for the whole program: the ORB of a process is initialised
// once, with the server's address.
class Server : public ::testing::Environment {
 public:
  static inline std::optional<zottest::TempDir> tmp_;
  static inline fs::path dir;
  static inline std::unique_ptr<crstore::TServerProcess> proc;
  static fs::path Users() { return dir / "store" / "users.db"; }

  void SetUp() override {
    tmp_.emplace("zot_orb");
    dir = tmp_->path();
    setenv("ZOT_REGISTRY", (dir / "user.reg").c_str(), 1);
    setenv("ZOT_MACHINE_REGISTRY", (dir / "machine.reg").c_str(), 1);
    crstore::TStore::Create((dir / "store").string());
    crstore::TStore store((dir / "store").string());
    store.AddUser("ivan", "secret", "17");
    store.AddUser("olga", "pw", "18");
    store.AddUser("boris", "x", "19", true);
    proc = std::make_unique<crstore::TServerProcess>(ZOT_CRSERVER, (dir / "store").string());
    ASSERT_NO_THROW(proc->Start());
    static std::string init = proc->Address();
    static char a0[] = "zot", a1[] = "-ORBDefaultInitRef";
    static char* argv[] = {a0, a1, init.data(), nullptr};
    TORBManager::SetOrbArguments(3, argv);
  }
  void TearDown() override {
    proc.reset();
    tmp_.reset();
  }
};

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new Server);

TEST(OrbManager, LoginCodes) {
  struct Case {
    const char* user;
    const char* password;
    int code;
  } cases[] = {{"nobody", "x", -4}, {"ivan", "wrong", -3}, {"boris", "x", -2}, {"ivan", "secret", 0}};
  TORBManager m;
  for (const Case& c : cases) {
    EXPECT_EQ(m.Login(c.user, c.password), c.code) << c.user;
    EXPECT_EQ(m.LoggedIn, c.code == 0);
  }
  EXPECT_EQ(m.UserID, "17");
  EXPECT_FALSE(m.SessionID.empty());
  EXPECT_EQ(m.UserName, "ivan");
  // Logged in: -1 without asking the server.
  EXPECT_EQ(m.Login("olga", "pw"), -1);
  EXPECT_EQ(m.UserName, "ivan");
  // The server refuses a second session of the same user.
  TORBManager other;
  EXPECT_EQ(other.Login("ivan", "secret"), -1);
  EXPECT_TRUE(other.UserID.empty());
  // After the log-out the user may come in again.
  m.Logout();
  EXPECT_FALSE(m.LoggedIn);
  EXPECT_TRUE(m.UserID.empty() && m.SessionID.empty() && m.Password.empty());
  for (int i = 0; i < 50 && other.Login("ivan", "secret") != 0; ++i) usleep(20000);  // the log-out is one-way
  EXPECT_TRUE(other.LoggedIn);
  other.Logout();
  // The server's user store failing: -5.
  fs::rename(Server::Users(), Server::dir / "users.away");
  TORBManager third;
  EXPECT_EQ(third.Login("olga", "pw"), -5);
  fs::rename(Server::dir / "users.away", Server::Users());
}

TEST(OrbManager, UsersAndSettingsGoThroughTheServer) {
  TORBManager m;
  Variant users;
  m.GetUsers(users);
  ASSERT_TRUE(VarIsArray(users));
  EXPECT_EQ(VarArrayHighBound(users, 1), 2);
  EXPECT_EQ(VarToStr(VarArrayGet(users, {1, 0})), "olga");
  EXPECT_EQ(VarToStr(VarArrayGet(users, {1, 1})), "18");
  AnsiString s;
  m.ReadStringN("Main", "Title", s, "default");
  EXPECT_EQ(s, "default");
  m.WriteStringN("Main", "Title", "\xCA\xEE\xEC\xEF\xE0\xED\xE8\xFF");  // cp1251 bytes unchanged
  m.ReadStringN("Main", "Title", s, "default");
  EXPECT_EQ(s, "\xCA\xEE\xEC\xEF\xE0\xED\xE8\xFF");
  long n = 0;
  m.WriteIntegerN("Main", "N", 42);
  m.ReadIntegerN("Main", "N", n, 7);
  EXPECT_EQ(n, 42);
  EXPECT_TRUE(m.ValueExistsN("Main", "N"));
  EXPECT_FALSE(m.SectionExistsN("Other"));
  m.CheckConnection();
}

TEST(OrbManager, TimeOutsComeFromTheRegistry) {
  TORBManager m;
  ApplyCorbaSettings(&m);  // missing values are written back with defaults
  EXPECT_EQ(m.ConnectionTimeout, 30u);
  EXPECT_EQ(m.SendTimeout, 30u);
  EXPECT_EQ(m.ReceiveTimeout, 60u);
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Ordwin Systems\\ZOT-Accounting\\7.0\\CORBASettings", false));
  EXPECT_EQ(reg.ReadInteger("ActiveServerReceiveTimeout"), 60);
  reg.WriteInteger("ActiveServerReceiveTimeout", 1);
  TORBManager n;
  ApplyCorbaSettings(&n);
  EXPECT_EQ(n.ReceiveTimeout, 1u);
}

// A server that stops answering: the request ends with the ORB's error
// after the receive time-out, and the server is usable again afterwards.
TEST(OrbManager, StoppedServerTimesOut) {
  TORBManager m;
  m.ReceiveTimeout = 1;
  m.CheckConnection();
  kill(Server::proc->Pid(), SIGSTOP);
  int status = 0;
  ASSERT_EQ(waitpid(Server::proc->Pid(), &status, WUNTRACED), Server::proc->Pid());  // stopped for sure
  auto start = std::chrono::steady_clock::now();
  try {
    m.CheckConnection();
    ADD_FAILURE() << "no time-out";
  } catch (const Exception& e) {
    EXPECT_FALSE(std::string(e.what()).empty());
    std::printf("time-out message: %s\n", e.what());
  }
  auto secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  kill(Server::proc->Pid(), SIGCONT);
  EXPECT_GE(secs, 0.9);
  EXPECT_LT(secs, 5.0);
  int code = 1;
  try {
    code = TORBManager().Login("olga", "pw");
  } catch (const Exception& e) {
    ADD_FAILURE() << e.what();
  }
  EXPECT_EQ(code, 0);
}

}  // namespace
