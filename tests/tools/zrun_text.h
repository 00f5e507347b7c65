// The zrun programs' message forms, shared by zrun, zrun_full and zcompile.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/rtl/ansistring.h"

namespace zrun {

// One line: the message as its maker framed it, line breaks made spaces.
inline std::string OneLine(std::string_view ansi) {
  const std::string text = Utf8FromAnsi(ansi);
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      line += ' ';
    } else {
      line += text[i];
    }
  }
  return line;
}

// A compile error as the compile commands print it.
inline void PrintCompileError(int line, int column, std::string_view ansiMessage) {
  std::printf("error: %d:%d: %s\n", line, column, OneLine(ansiMessage).c_str());
  std::fflush(stdout);
}

}  // namespace zrun
