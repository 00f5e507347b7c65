// A small library of built-ins for the compiler's tests, the compile tool and
// the compile benchmark: a few functions, methods and properties (read-only
// and writable, indexed and two-index), two event types and two named
// constants, registered the way the real libraries register theirs, plus a
// harness that compiles a source and renders its instructions as text.
#pragma once

#include <memory>
#include <string>

#include "macro/compiler/compiler.h"
#include "platform/rtl/streams.h"

namespace testlib {

// Registers the type tree, the builder classes and the built-ins below.
//   functions: Print(variant) __VOID__, Max(integer, integer) integer,
//     StrLen(string) integer, Swap(ref variant, ref variant) __VOID__,
//     IncBy(ref integer, integer) __VOID__, ToObject(string, TObject) TObject,
//     GetList() TStrings, Today() date
//   methods: TStrings.Add(string) integer, TStrings.Clear() __VOID__,
//     string.Upper() string, variant.IsEmpty() bool
//   properties: TStrings.Count integer (read-only), TStrings.Text string,
//     TStrings.Strings[integer] string, TStrings.Values[string] string
//     (read-only), TComponent.Name string, TComponent.Owner TComponent
//     (read-only), TRVTableItemInfo.Cells[integer][integer] TRVTableCellData
//   event types: TNotifyEvent(TObject), TCloseQueryEvent(TObject, ref bool)
//   named constants: clRed integer 255, zkTemp string "zkTemp"
void Register(Compiler& compiler);

// Index of a built-in in the compiler's table (-1 when absent).
int BuiltinIndex(const Compiler& compiler, const AnsiString& name);

// A compiler over a source text with the test library registered.
struct Compilation {
  explicit Compilation(const std::string& utf8Source);
  // Over the source bytes as they stand, without conversion to cp1251.
  struct RawBytes {};
  Compilation(const std::string& bytes, RawBytes);
  TStringStream Source;
  TMemoryStream Output;
  Compiler compiler;

  // Compiles; returns "" on success, else the error's message in UTF-8.
  std::string Compile();
  // Set by Compile when it failed.
  int ErrorLine = 0, ErrorColumn = 0, ErrorPos = 0, ErrorHelp = 0;
  std::string RawError;  // the framed message, cp1251 -> UTF-8, unchanged
};

// The instructions from address `from` (inclusive) to `to` (exclusive; -1
// for the end) as text: one instruction per item, items joined by "; ".
// opPushConst shows its constant ("push 5", "push -2.5", "push 'x'",
// "push true"); other instructions their name without "op" and operands;
// a label placed at an instruction's address precedes it ("L3: Nop"), and
// labels placed at the end address close the listing ("L4:").
std::string Listing(const Compiler& compiler, int from = 0, int to = -1);
// The instructions of main's body: after its opEnter, before its final opHalt.
std::string MainListing(const Compiler& compiler);

// The inner message of a framed compile error (after the line break, without
// the closing full stop), UTF-8.
std::string InnerMessage(const std::string& framed);

}  // namespace testlib
