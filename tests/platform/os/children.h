// Several processes at once for the tests of shared files: each child runs
// the same work, and every child must end in success.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

// Forks `count` children that run `work(index)` together and waits for them
// all; a child fails when `work` returns false or throws. Call it inside
// ASSERT_NO_FATAL_FAILURE so a failed fork ends the test.
inline void RunInChildren(int count, const std::function<bool(int)>& work) {
  std::vector<pid_t> children;
  for (int p = 0; p < count; ++p) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int failures = 0;
      try {
        if (!work(p)) failures = 1;
      } catch (...) {
        failures = 1;
      }
      _exit(failures);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}
