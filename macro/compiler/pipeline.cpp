// The compile pipeline: the phases of a compile, the top level of a source
// (header, "{", uses, global variables, routines, "}"), the expect
// operations of the parser, and the link checks that run after parsing.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "macro/compiler/compiler.h"
#include "platform/rtl/utf8.h"

void Compiler::Compile() {
  TakeSourceEncoding();
  ParseProgram();
  CheckFunctionBodies();
  CheckLabels();
  if (Form != nullptr && CheckFormEventsHook) CheckFormEventsHook(*this);
}

namespace {

bool IsAscii(std::string_view bytes) noexcept {
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  std::uint64_t high = 0;
  for (; n >= 32; p += 32, n -= 32) {
    std::uint64_t w[4];
    std::memcpy(w, p, 32);
    high |= w[0] | w[1] | w[2] | w[3];
    if ((high & 0x8080808080808080ull) != 0) return false;
  }
  for (; n > 0; ++p, --n) high |= static_cast<unsigned char>(*p);
  return (high & 0x8080808080808080ull) == 0;
}

}  // namespace

void Compiler::TakeSourceEncoding() {
  const std::string_view bytes(Source, static_cast<std::size_t>(SourceLen));
  // Plain ASCII without a byte-order mark (most sources) is the same text
  // either way: found eight bytes at a time, without decoding.
  if (!bytes.starts_with("\xEF\xBB\xBF") && IsAscii(bytes)) return;
  if (!LooksLikeUtf8(bytes)) return;
  const Utf8ToAnsiResult result = AnsiFromUtf8Strict(bytes, ConvertedSource);
  if (!result.Ok) {
    // Line and column (in characters) of the offending one, in the file as saved.
    std::int32_t line = 1, column = 1;
    for (std::size_t i = bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0; i < result.Offset; ++i) {
      const auto c = static_cast<unsigned char>(bytes[i]);
      if (c == '\n') {
        ++line;
        column = 1;
      } else if ((c & 0xC0) != 0x80) {
        ++column;
      }
    }
    AnsiString text = "\r\n";  // the frame puts the message on a line of its own
    if (result.CodePoint == 0) {
      text += Mres::utf8_malformed;
    } else {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(result.CodePoint));
      text += Mres::Fmt(Mres::utf8_nocode, {code, code});
    }
    ECompilerError error(Mres::Fmt(Mres::synt_err2, {std::to_string(line), std::to_string(column), text}),
                         static_cast<std::int32_t>(result.Offset));
    error.Line = line;
    error.Column = column;
    throw error;
  }
  Source = ConvertedSource.data();
  SourceLen = static_cast<std::int32_t>(ConvertedSource.size());
}

// program-file: ("program" program-params | "module") "{" [uses-clause]
//               var-section declarations "}" end-of-text
void Compiler::ParseProgram() {
  // The identifier table is filled unsorted while parsing and sorted once
  // when parsing ends, also when it ends with an error. The parser's look-up
  // hashes go first: the sort's own memory does not add to theirs.
  struct SortWhenDone {
    Compiler& compiler;
    ~SortWhenDone() {
      compiler.ForgetLookups();
      compiler.Idents->SetSorted(true);
    }
  } sortWhenDone{*this};
  Idents->SetSorted(false);
  Next();
  if (CurToken.Code == kwProgram) {
    mainLabel = JumpLabels->NewLabel();
    JumpLabels->MarkUsed(mainLabel);
    EnterScope({});
    ParseProgramParams();
  } else if (CurToken.Code == kwModule) {
    IsModule = true;
    EnterScope({});
  } else {
    SyntaxError(Mres::bad_prog);
  }
  ExpectBegin();
  NextSlot = 1;
  GlobalArrayElements = 0;
  CompileUses();
  CompileVarSection(true);
  CompileDeclarations();
  ExpectEnd();
  ExpectEof();
}

void Compiler::GiveBackRead() {
#if defined(__linux__) && defined(MADV_DONTNEED)
  // Between declarations the parser reads only forward from the mark; error
  // places and line counts look back over the current line, the line breaks
  // before it and the line before those.
  constexpr std::int32_t kStep = 128 * 1024;  // given back in steps of at least this
  constexpr std::int32_t kLookBack = 64 * 1024;  // the farthest the keep point is searched back
  if (!GiveBackReadText || Source == nullptr) return;
  std::int32_t keep = std::min({Mark, Cursor, LineSyncPos, SourceLen - 1});
  if (keep - given_back_ < 2 * kStep) return;
  const std::int32_t floor = std::max(given_back_, keep - kLookBack);
  auto lineBreak = [this](std::int32_t p) { return Source[p] == '\n' || Source[p] == '\r'; };
  // To the line break before the mark's line, over the run of line breaks
  // before it, then to the line break before that line.
  while (keep > floor && !lineBreak(keep)) --keep;
  while (keep > floor && lineBreak(keep)) --keep;
  while (keep > floor && !lineBreak(keep)) --keep;
  if (keep <= floor) return;  // a line longer than the search: nothing this time
  const long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0) return;
  const auto base = reinterpret_cast<std::uintptr_t>(Source);
  const std::uintptr_t from = (base + static_cast<std::uintptr_t>(given_back_) + page - 1) / page * page;
  const std::uintptr_t to = (base + static_cast<std::uintptr_t>(keep)) / page * page - page;
  if (to <= from || to - from < static_cast<std::uintptr_t>(kStep)) return;
  if (::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED) == 0)
    given_back_ = static_cast<std::int32_t>(to - base);
#endif
}

void Compiler::ExpectBegin() {
  Next();
  if (CurToken.Code != '{') SyntaxError(Mres::begin_expected);
}

void Compiler::ExpectEnd() {
  Next();
  if (CurToken.Code != '}') SyntaxError(Mres::end_expected);
}

void Compiler::ExpectOpenParen() {
  Next();
  if (CurToken.Code != '(') SyntaxError(Mres::need_opbr);
}

void Compiler::ExpectCloseParen() {
  Next();
  if (CurToken.Code != ')') SyntaxError(Mres::need_clbr);
}

void Compiler::ExpectOpenBracket() {
  Next();
  if (CurToken.Code != '[') SyntaxError(Mres::need_opsq, true);
}

void Compiler::ExpectCloseBracket() {
  Next();
  if (CurToken.Code != ']') SyntaxError(Mres::need_clsq);
}

void Compiler::ExpectComma() {
  Next();
  if (CurToken.Code != ',') SyntaxError(Mres::comma_expected, true);
}

void Compiler::ExpectColon() {
  Next();
  if (CurToken.Code != ':') SyntaxError(Mres::points_expected, true);
}

void Compiler::ExpectDelimiter() {
  Next();
  if (CurToken.Code != ';') SyntaxError(Mres::delimeter_expected, true);
}

void Compiler::ExpectEof() {
  Next();
  if (CurToken.Code != tokEnd) SyntaxError(Mres::eof_expected);
}

void Compiler::CheckFunctionBodies() {
  for (int i = 0; i < Idents->Count(); ++i) {
    const TIdentListItem* item = Idents->Items(i);
    if (item->IdKind == ikFunction && item->FuncKind == fnDeclared)
      BuildError(Mres::Fmt(Mres::func_not_exists, {item->FullName}));
  }
}

void Compiler::CheckLabels() {
  for (int i = 0; i < JumpLabels->Count(); ++i) {
    const TIDLabelItem& label = JumpLabels->Items(i);
    if (label.Used == 0 || label.Placed != 0) continue;
    AnsiString name;
    if (LabelNames->NameOfNumber(i, name)) BuildError(Mres::Fmt(Mres::linker_error2, {name}));
    // Only the main label of a program has no name: a program without main.
    SyntaxError(Mres::linker_error);
  }
}
