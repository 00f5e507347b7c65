// MModule: one compiled macro module in memory. The constructor reads the
// module file, checks every section and the check sum before it builds
// anything from the file, then creates the global variables (and, for
// run-time modules, the form). Every load failure leaves as ELoadError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "macro/common/callback.h"
#include "macro/common/moduleformat.h"
#include "macro/runtime/decoded.h"
#include "macro/runtime/dispatchmap.h"
#include "macro/runtime/modulereader.h"
#include "platform/rtl/ansistring.h"
#include "platform/rtl/variant.h"

class Runner;
class TObject;
class TForm;
class TComponent;
class TFunList;
class TEventList;
class TImpExpList;
class TDebugInfoList;

// Listener a host may attach to a module (NotifyTarget).
class MModuleNotifyTarget {
 public:
  virtual ~MModuleNotifyTarget() = default;
  virtual void ModuleFormClosed(class MModule* module) = 0;
  virtual void ModuleShutdown(class MModule* module, TForm* form) = 0;
};

class MModule {
 public:
  // The run-time constructor: loads the module with its globals and form.
  MModule(const AnsiString& path, bool temporary, Runner* runner);
  // The interface constructor (a compiler's `uses`): exports and imports only,
  // no Runner, no form; the run-time tables are read and dropped.
  // With ignoreVersions (the compiler program's compile-all switch) a module
  // of another format version is read as well.
  static std::unique_ptr<MModule> MModuleForImport(const AnsiString& path, bool ignoreVersions = false);
  ~MModule();
  MModule(const MModule&) = delete;
  MModule& operator=(const MModule&) = delete;

  [[noreturn]] void RaiseLoadError(const AnsiString& message) const;
  // File name part of FileName ("REPORT.WZN").
  AnsiString GetFileName() const;
  // Source line of PC through the debug table; -1 without one.
  int GetCurrentLine() const;
  bool HasForm();
  void NotifyShutdown();

  // Code access for the virtual machine.
  void JumpToLabel(int n);
  std::uint8_t FetchByte() { return Code[static_cast<std::size_t>(PC++)]; }
  std::int16_t FetchInt16() {
    const std::int16_t v = macro::GetInt16LE(&Code[static_cast<std::size_t>(PC)]);
    PC += 2;
    return v;
  }
  bool PastCodeEnd() const { return PC > CodeSize; }
  const macro::ModuleHeader& HeaderFields() const { return header_; }

  // Binds the published events of `persistent` (the form or one of its
  // components) whose method code k is a position 1..size of Methods to the
  // module's handler named by Methods[k-1]: a TCompEvent of the event type's
  // adapter class, owned by `owner`, carries the event into the Runner.
  // Raises the load errors of unknown event types, missing handlers and
  // handlers of another event type. Codes outside Methods stay as they are.
  void BindFormEvents(TObject* persistent, TComponent* owner);

  // Installed by the form layer: loads the form file into `module.Form`, binds
  // its events and its component variables. Without it a module's form file is
  // not loaded.
  static std::function<void(MModule& module)> FormLoader;
  // Frees a form the FormLoader created.
  static std::function<void(MModule& module)> FormFreer;

  std::int32_t Tag = -1;
  bool Linking = false;
  bool InterfaceOnly = false;
  bool IgnoreVersions = false;  // interface reading only: skip the version test
  std::int32_t CodeSize = 0;
  // The instruction stream, followed by kCodePadding bytes of an opcode no
  // instruction has, so that running off the end is caught at the next fetch.
  std::vector<std::uint8_t> Code;
  static constexpr std::size_t kCodePadding = 8;
  static constexpr std::uint8_t kCodeEndMark = 0xFF;

  MModuleNotifyTarget* NotifyTarget = nullptr;
  TFunList* FunList = nullptr;
  AnsiString Keywords;
  AnsiString FileName;
  AnsiString FormFileName;
  AnsiString FormName;
  AnsiString HeaderName;
  std::int32_t PageMask = macro::kPageMaskUnread;
  bool Temporary = false;
  bool HasFormFile = false;
  TForm* Form = nullptr;
  std::uint8_t Prefix[macro::kOldPrefixSize] = {};
  macro::ModuleHeader::Block Header{};
  std::uint32_t CheckSum = 0;
  std::vector<Variant> Globals;               // GlobalCount + 1 slots; slot 0 unused
  std::vector<TObject*> GlobalObjects;        // the object of each object-typed slot
  std::vector<Variant> Constants;
  std::vector<AnsiString> ComponentNames;
  std::int32_t FormSlot = -1;
  std::unique_ptr<TEventList> Handlers;
  std::unique_ptr<TImpExpList> Imports;
  std::unique_ptr<TImpExpList> Exports;
  std::unique_ptr<TDebugInfoList> DebugLines;
  std::vector<bool> ComponentFlags;
  std::vector<std::int32_t> Labels;           // offsets as stored in the file
  // Label offsets for jumps; the loader refuses a file whose label lies outside
  // 0..CodeSize, so every target is an offset within the code or its end.
  std::vector<std::int32_t> LabelTargets;
  // Handler names of the form file's event properties, in reading order (a
  // name used twice appears twice); an event's method code k names entry k-1.
  std::vector<AnsiString> Methods;
  std::int32_t PC = 0;
  // New at every load and every freeing of the module's data (code, labels,
  // globals, constants), and never the same for two modules or two loads: the
  // interpreter compares it after a built-in call to know whether the tables
  // it holds are still this module's.
  std::uint32_t Serial = NewSerial();
  static std::uint32_t NewSerial() noexcept;
  Runner* runner = nullptr;
  bool IsLibrary = false;

  // The built-in routines this module's code has called, by table index
  // (vmsteps.h): valid while FunList's stamp (TFunList::Edits) is the one
  // they were read under, so FunList is the table they were read from and
  // has not changed since (an addition can move the entries after it).
  // Count is the table's number of entries then, 0 before the first. A
  // null entry is not read yet.
  struct RoutineCache {
    int Count = 0;
    std::uint64_t Edits = 0;
    std::vector<TFunCallback> Getters;
    std::vector<TFunCallback> Setters;
  };
  RoutineCache Routines;
  // The stamp (TFunList::Edits) of the table of built-ins the module's
  // rTextCall and rNumberCall records were made against: while FunList
  // has it, the index each record keeps still names the routine it was
  // made for.
  std::uint64_t TextCallEdits = 0;

  // The stack-depth proof of Code (below), for the loop's helpers.
  const std::vector<vmfuse::DepthAt>& StackDepths() const noexcept { return stackDepths_; }

 private:
  friend class Runner;
  // The instruction loop's dispatch map of Code (dispatchmap.h), made at the
  // module's first run.
  std::vector<std::uint8_t> dispatchMap_;
  // The jump table, then the decoded records, in one block (loopTables_).
  // By code position, two words: where each jump's label operand leads to
  // (dispatchmap.h), at the operand's position, as the distance from the
  // operand (kNoJumpTarget for none, execute.cpp), or at a decoded record's
  // start the record's distance in bytes from the entry itself; and at a
  // record's start, how far pc moves past it (vmdecode::StepsOf). Made with
  // the dispatch map.
  struct JumpEntry {
    std::int32_t target;
    std::int32_t steps;
  };
  // The stack depth at each instruction when the code shows that no
  // instruction reads a slot above sp (vmfuse::ProveStackDepths); empty when
  // it does not. Made with the dispatch map.
  std::vector<vmfuse::DepthAt> stackDepths_;
  // Where each import's module lies in the runner's list, found by name at
  // the import's first call (Runner::EnterImportFirst), and the import's
  // address in that module's code: valid while the list's generation and
  // this module's Serial are the ones stored with it.
  struct ImportTarget {
    std::uint32_t listGeneration = 0;
    std::uint32_t serial = 0;
    int index = -1;
    std::int32_t address = -1;
  };
  std::vector<ImportTarget> importTargets_;
  // The jump table's entries (a JumpEntry for each byte of Code), then the
  // decoded records of Code (decoded.h) as the loop reads them, each
  // condition record's leaves after it (vmdecode::LayOut), made with the
  // dispatch map; records only when the code passed the stack-depth proof.
  // A record lies after the table so that the loop finds it from its
  // entry, without the block's start.
  std::vector<std::byte> loopTables_;
  // The highest depth the proof found (ProveStackDepths' `deepest`): a lean
  // run keeps at least this many slots between its frame base and the
  // stack's limit, so that its steps need not test for room.
  std::int32_t stackRoom_ = 0;

  struct ImportTag {};
  MModule(ImportTag, const AnsiString& path, bool ignoreVersions);

  // A global variable entry as read, built after all checks passed.
  struct GlobalEntry {
    AnsiString Name, TypeName;
    bool Component = false;
    std::int32_t Elements = 0;
    std::int32_t Slot = 0;
  };

  void LoadFromFile(bool loadForm);
  void ReadSections();
  void ReadPrefix();
  void ReadHeader();
  void ReadOldHeader();
  void ReadFormNameSection();
  void ReadKeywordSection();
  void ReadMiscSection();
  void ReadExportSection();
  void ReadImportSection();
  void ReadLabelSection();
  void ReadEventSection();
  void ReadConstSection();
  void ReadGlobalSection();
  void ReadCodeSection();
  void ReadDebugSection();
  void CheckCRC();
  void BuildGlobals();
  void LoadForm();
  void FreeModuleData();

  // Section helpers: a tag that must be present, a count that must match.
  void ExpectTag(std::string_view tag, std::string_view error);
  std::int32_t ExpectCount(std::int32_t headerCount, std::string_view error);

  std::uint8_t ReadByte() { return in_.ReadByte(); }
  std::int16_t ReadInt16() { return in_.ReadInt16(); }
  std::int32_t ReadInt32() { return in_.ReadInt32(); }
  double ReadDouble() { return in_.ReadDouble(); }
  AnsiString ReadString() { return in_.ReadString(); }

  macro::ModuleHeader header_;
  std::vector<std::uint8_t> file_;  // the file's bytes while loading
  ModuleByteReader in_;
  std::size_t prefixSize_ = 0;
  std::vector<GlobalEntry> pendingGlobals_;
  std::vector<std::unique_ptr<TObject>> ownedObjects_;  // objects made for class-typed globals
};
