// TSwitchList: the case labels of the switch statement being compiled, kept
// to refuse two cases with the same constant.
#pragma once

#include <cstdint>
#include <vector>

#include "macro/compiler/token.h"

struct TSwitchLabel {
  TToken CaseToken;                 // the case constant as lexed
  std::uint8_t CasePushOpcode = 0;  // the opcode that pushes it
  std::int32_t CaseConstIndex = 0;  // its index in the literal pool (or named-constant table)
  std::int32_t CaseLabel = 0;       // label at which the case's code starts
};

class TSwitchList {
 public:
  // Appends a case. A constant whose text form equals that of an earlier case
  // (whatever their types) raises ECompilerError(duplicate_case) with
  // HelpContext 1 and source position -1; the list stays as it was.
  void AddCase(const TToken& caseToken, std::uint8_t pushOpcode, std::int32_t labelIndex,
               std::int32_t constIndex);

  int Count() const noexcept { return static_cast<int>(items_.size()); }
  const TSwitchLabel& Items(int index) const;  // EListError outside the list
  void Clear() noexcept { items_.clear(); }

 private:
  std::vector<TSwitchLabel> items_;
};
