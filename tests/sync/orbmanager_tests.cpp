// The CORBA manager against the test server over real IIOP on a loopback
// port: log-in codes, the registry time-outs, and a server that stops
// answering.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os/registry.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant.h"
#include "sync/net/sr_orbmn.h"

namespace fs = std::filesystem;

namespace {

int FreePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

// One server for the whole program: the ORB of a process is initialised
// once, with the server's address.
class Server : public ::testing::Environment {
 public:
  static inline pid_t pid = 0;
  static inline fs::path dir;
  static fs::path Users() { return dir / "users.txt"; }
  static void WriteUsers() {
    std::ofstream(Users()) << "ivan;secret;17\nolga;pw;18\nboris;x;19;disabled\n";
  }

  void SetUp() override {
    dir = fs::temp_directory_path() / ("zot_orb_" + std::to_string(getpid()));
    fs::create_directories(dir);
    setenv("ZOT_REGISTRY", (dir / "user.reg").c_str(), 1);
    setenv("ZOT_MACHINE_REGISTRY", (dir / "machine.reg").c_str(), 1);
    WriteUsers();
    const int port = FreePort();
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the tests, even when they crash
      dup2(out[1], 1);
      close(out[0]);
      execl(ZOT_CRSERVER, ZOT_CRSERVER, std::to_string(port).c_str(), Users().c_str(), nullptr);
      _exit(127);
    }
    close(out[1]);
    char buf[16] = {};
    ASSERT_GT(read(out[0], buf, 5), 0) << "the test server did not start";
    close(out[0]);
    ASSERT_EQ(std::string(buf, 5), "READY");
    static std::string init = "corbaloc::127.0.0.1:" + std::to_string(port);
    static char a0[] = "zot", a1[] = "-ORBDefaultInitRef";
    static char* argv[] = {a0, a1, init.data(), nullptr};
    TORBManager::SetOrbArguments(3, argv);
  }
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGCONT);
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    fs::remove_all(dir);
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
  fs::remove(Server::Users());
  TORBManager third;
  EXPECT_EQ(third.Login("olga", "pw"), -5);
  Server::WriteUsers();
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
  kill(Server::pid, SIGSTOP);
  int status = 0;
  ASSERT_EQ(waitpid(Server::pid, &status, WUNTRACED), Server::pid);  // stopped for sure
  auto start = std::chrono::steady_clock::now();
  try {
    m.CheckConnection();
    ADD_FAILURE() << "no time-out";
  } catch (const Exception& e) {
    EXPECT_FALSE(std::string(e.what()).empty());
    std::printf("time-out message: %s\n", e.what());
  }
  auto secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  kill(Server::pid, SIGCONT);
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
