// Starting the test application server as a child process of a test: on a
// free loopback port, over a store directory, killed with the test process
// at the latest. Stop() ends it; Kill() kills it at once (a crash); Start()
// again on the same port brings it back over the same store.
#pragma once

#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace crstore {

inline int FreeLoopbackPort() {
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

class TServerProcess {
 public:
  // program: the server's path (ZOT_CRSERVER in the tests' build);
  // options: the server's own ("--load-part", "3", "--relogin").
  TServerProcess(std::string program, std::string storeDir, int port = FreeLoopbackPort(),
                 std::vector<std::string> options = {})
      : program_(std::move(program)), store_(std::move(storeDir)), port_(port), options_(std::move(options)) {}
  ~TServerProcess() { Stop(); }
  TServerProcess(const TServerProcess&) = delete;
  TServerProcess& operator=(const TServerProcess&) = delete;

  int Port() const { return port_; }
  pid_t Pid() const { return pid_; }
  // "corbaloc::127.0.0.1:<port>" (append "/<object id>" for one object).
  std::string Address() const { return "corbaloc::127.0.0.1:" + std::to_string(port_); }

  // Starts it and waits for its "READY"; raises when it does not come.
  void Start() {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    std::string port = std::to_string(port_);
    std::vector<char*> argv = {program_.data(), port.data(), store_.data()};
    for (std::string& o : options_) argv.push_back(o.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the tests, even when they crash
      dup2(out[1], 1);
      close(out[0]);
      execv(program_.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    char buf[8] = {};
    ssize_t n = read(out[0], buf, 5);
    close(out[0]);
    if (n != 5 || std::string(buf, 5) != "READY") {
      Kill();
      throw std::runtime_error("the test server did not start");
    }
  }
  void Stop() { End(SIGTERM); }
  void Kill() { End(SIGKILL); }

 private:
  void End(int sig) {
    if (pid_ <= 0) return;
    kill(pid_, SIGCONT);
    kill(pid_, sig);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  std::string program_, store_;
  int port_;
  std::vector<std::string> options_;
  pid_t pid_ = 0;
};

}  // namespace crstore
