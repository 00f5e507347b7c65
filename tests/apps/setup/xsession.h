// Tests that start the real programs as a user would: an X server of the
// test's own (Xvfb on a free display), the programs started as processes on
// it, their windows found by title and closed through the window's close box
// (the WM_DELETE_WINDOW message a window manager sends), keys typed with
// xdotool. Header-only; the test links libxcb.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace xsession {

inline bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

// A started process: its id, and its exit status once waited for.
class Process {
 public:
  Process() = default;
  // Starts `argv` with the environment of this process changed by `env`
  // ("NAME=value" sets, "NAME" alone removes); standard output and error go
  // to `log` when given.
  bool Start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             const std::string& log = "") {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
      const std::string kv = *e;
      const auto eq = kv.find('=');
      if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& [k, v] : env) {
      if (v == "\x01") vars.erase(k);
      else vars[k] = v;
    }
    std::vector<std::string> envText;
    for (const auto& [k, v] : vars) envText.push_back(k + "=" + v);
    std::vector<char*> envp, args;
    for (std::string& s : envText) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argvCopy = argv;
    for (std::string& s : argvCopy) args.push_back(s.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!log.empty()) {
      posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    const int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) pid_ = -1;
    return pid_ > 0;
  }
  ~Process() { Kill(); }
  pid_t Pid() const { return pid_; }
  // Waits up to `seconds` for the end: the exit code, -1 when it still runs
  // (or died of a signal: -2).
  int Wait(int seconds) {
    if (pid_ <= 0) return exited_;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      int status = 0;
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        exited_ = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        return exited_;
      }
      if (std::chrono::steady_clock::now() > end) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int exited_ = -1;
};

// "NAME" -> removed from the child's environment.
inline const std::string kUnset = "\x01";

// The command line that starts `argv` as an ordinary user with the
// environment `env` ("NAME=value" sets, kUnset removes) on top of the
// test's own, the registry variables always removed. Run as root, the
// command goes through tests/common/asuser.sh (ZOT_ASUSER_SCRIPT), which
// drops to the test user after giving it the folders `own` (the scratch
// folders the program writes into); otherwise it runs as it is.
inline std::vector<std::string> AsUser(const std::vector<std::string>& argv,
                                       const std::map<std::string, std::string>& env,
                                       const std::vector<std::string>& own) {
  std::vector<std::string> line;
#ifdef ZOT_ASUSER_SCRIPT
  if (geteuid() == 0) {
    line = {"/bin/bash", ZOT_ASUSER_SCRIPT};
    for (const std::string& dir : own) line.insert(line.end(), {"--own", dir});
    if (!argv.empty()) line.insert(line.end(), {"--reach", argv[0]});
    line.push_back("--");
  }
#else
  (void)own;
#endif
  line.push_back("/usr/bin/env");
  line.insert(line.end(), {"-u", "ZOT_REGISTRY", "-u", "ZOT_MACHINE_REGISTRY"});
  for (const auto& [name, value] : env) {
    if (value == kUnset) line.insert(line.end(), {"-u", name});
    else line.push_back(name + "=" + value);
  }
  line.insert(line.end(), argv.begin(), argv.end());
  return line;
}

// An Xvfb of the test's own and a connection to it.
class Display {
 public:
  // False (the test skips) when Xvfb is not installed or does not start.
  bool Start() {
    if (!OnPath("Xvfb")) return false;
    for (int attempt = 0; attempt < 20 && !conn_; ++attempt) {
      const int number = 200 + static_cast<int>((getpid() * 7 + attempt * 13) % 700);
      if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
          std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock"))
        continue;
      name_ = ":" + std::to_string(number);
      if (!server_.Start({WhichXvfb(), name_, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, {}, "/dev/null"))
        return false;
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (std::chrono::steady_clock::now() < end && server_.Wait(0) == -1) {
        xcb_connection_t* c = xcb_connect(name_.c_str(), nullptr);
        if (c && !xcb_connection_has_error(c)) {
          conn_ = c;
          break;
        }
        if (c) xcb_disconnect(c);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      if (!conn_) server_.Kill();
    }
    if (!conn_) return false;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
    return true;
  }
  ~Display() {
    if (conn_) xcb_disconnect(conn_);
    server_.Kill();
  }
  const std::string& Name() const { return name_; }

  // The viewable top-level windows with their titles (_NET_WM_NAME, else
  // WM_NAME; UTF-8).
  std::vector<std::pair<std::uint32_t, std::string>> Windows() {
    std::vector<std::pair<std::uint32_t, std::string>> found;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(conn_, xcb_query_tree(conn_, root_), nullptr);
    if (!tree) return found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
      xcb_get_window_attributes_reply_t* a =
          xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, children[i]), nullptr);
      const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
      std::free(a);
      if (!viewable) continue;
      std::string title = Property(children[i], Atom("_NET_WM_NAME"));
      if (title.empty()) title = Property(children[i], XCB_ATOM_WM_NAME);
      found.emplace_back(children[i], title);
    }
    std::free(tree);
    return found;
  }
  // The first viewable window whose title holds `part`, waited for up to
  // `seconds`; 0 when none came.
  std::uint32_t WaitForWindow(const std::string& part, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    do {
      for (const auto& [id, title] : Windows())
        if (title.find(part) != std::string::npos) return id;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < end);
    return 0;
  }
  // The titles, for a failure's message.
  std::string Titles() {
    std::string all;
    for (const auto& [id, title] : Windows()) all += "[" + title + "] ";
    return all;
  }
  // The window's close box: the WM_DELETE_WINDOW message.
  void Close(std::uint32_t window) {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = Atom("WM_PROTOCOLS");
    ev.data.data32[0] = Atom("WM_DELETE_WINDOW");
    ev.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(conn_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
    xcb_flush(conn_);
  }
  // Runs xdotool on this display; false when it is missing or fails.
  bool XDoTool(const std::vector<std::string>& args) {
    if (!OnPath("xdotool")) return false;
    std::vector<std::string> argv{WhichTool("xdotool")};
    argv.insert(argv.end(), args.begin(), args.end());
    Process p;
    if (!p.Start(argv, {{"DISPLAY", name_}}, "/dev/null")) return false;
    return p.Wait(20) == 0;
  }

 private:
  static std::string WhichTool(const std::string& name) {
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
      if (access((std::string(dir) + name).c_str(), X_OK) == 0) return std::string(dir) + name;
    return name;
  }
  static std::string WhichXvfb() { return WhichTool("Xvfb"); }
  xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                              nullptr);
    const xcb_atom_t atom = r ? r->atom : XCB_ATOM_NONE;
    std::free(r);
    return atom;
  }
  std::string Property(xcb_window_t w, xcb_atom_t property) {
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(conn_, xcb_get_property(conn_, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                               nullptr);
    std::string value;
    if (r) value.assign(static_cast<const char*>(xcb_get_property_value(r)),
                        static_cast<std::size_t>(xcb_get_property_value_length(r)));
    std::free(r);
    return value;
  }

  Process server_;
  std::string name_;
  xcb_connection_t* conn_ = nullptr;
  xcb_window_t root_ = 0;
};

}  // namespace xsession
