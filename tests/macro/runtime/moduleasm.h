// A small assembler for compiled macro modules, for tests, the fuzz corpus
// and the benchmark: emit instructions and labels, declare constants, globals,
// exports, imports and events, and get the module file's bytes with a valid
// check sum. Knobs let a test damage one tag or count at a time.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "macro/common/moduleformat.h"
#include "macro/common/opcodes.h"

namespace testasm {

// The default mode lets a test write {"integer"} for an argument passed by value.
struct Arg {
  std::string Type;
  std::int32_t Mode = macro::kByValue;
};

// Shared by exports and imports. An export leaves Module empty, and an import has no use for
// Label, which Bytes() does not write for it. Both are filled by position, so the order of the
// fields matters.
struct Func {
  std::string Name, Module, Result;
  std::vector<Arg> Args;
  std::int32_t Label = 0;
};

// Collects code and tables in memory, and Bytes() lays them out as a file. Code refers to labels,
// constants and globals by the numbers that the declaring calls return. Bytes() is const and
// builds the file anew, so a test can change a field and call it again on the same object, as the
// search for an old-prefix name does.
class ModuleAsm {
 public:
  // --- code ---
  int NewLabel() {
    // -1 marks a label that has no place yet. It is written to the file like that if Place() is
    // never called.
    labels_.push_back(-1);
    return static_cast<int>(labels_.size()) - 1;
  }
  // Stores the byte offset of the next instruction. `label` has to be a number returned by
  // NewLabel(), since it is used as an index without a check.
  void Place(int label) { labels_[label] = static_cast<std::int32_t>(code_.size()); }
  int Here() { int l = NewLabel(); Place(l); return l; }
  std::int32_t Offset() const { return static_cast<std::int32_t>(code_.size()); }

  // An opcode takes one byte. The overloads with operands call this one, so an instruction is
  // counted once whatever its length.
  ModuleAsm& Op(macro::Opcode op) {
    code_.push_back(op);
    ++instructions_;
    return *this;
  }
  ModuleAsm& Op(macro::Opcode op, int a) {
    Op(op);
    Put16(a);
    return *this;
  }
  ModuleAsm& Op(macro::Opcode op, int a, int b) {
    Op(op);
    Put16(a);
    Put16(b);
    return *this;
  }
  // Raw bytes into the code stream (counted as one instruction per call).
  ModuleAsm& Raw(std::initializer_list<std::uint8_t> bytes) {
    // However many bytes are given, the count rises by one, so several instructions in one call
    // make the count differ from the code.
    code_.insert(code_.end(), bytes);
    ++instructions_;
    return *this;
  }
  // Records that the code from here on belongs to a source line.
  void Line(int line) { debug_.push_back({line, Offset()}); }

  // --- tables ---
  int ConstInt(std::int32_t v) { return AddConst(macro::kConstInt32, Le(v, 4)); }
  int ConstInt16(std::int16_t v) { return AddConst(macro::kConstInt16, Le(v, 2)); }
  int ConstDouble(double d) {
    // Copies the bits of the double unchanged. 2.5 is 0x4004000000000000 and is stored as six zero
    // bytes, then 04 40.
    std::uint64_t u;
    std::memcpy(&u, &d, 8);
    return AddConst(macro::kConstDouble, Le(static_cast<std::int64_t>(u), 8));
  }
  int ConstBool(bool b) { return AddConst(macro::kConstBool, {std::uint8_t(b ? 1 : 0)}); }
  int ConstString(const std::string& s) { return AddConst(macro::kConstString, Str(s)); }
  // Writes a type code without value bytes, for codes the other methods do not cover.
  int ConstOther(std::int32_t typeCode) { return AddConst(typeCode, {}); }

  // A global variable; `elements` 0 for a plain variable. Returns its slot.
  int Global(const std::string& name, const std::string& type, std::int32_t elements = 0,
             bool component = false) {
    // The slot is computed before the entry is added: the first global finds an empty list and
    // gets 0 + 1 = 1, the same number as the size returned afterwards.
    globals_.push_back({name, type, component, elements, static_cast<std::int32_t>(globals_.size()) + 1});
    return static_cast<int>(globals_.size());
  }
  void Export(const std::string& name, const std::string& result, std::vector<Arg> args, int label) {
    // `label` is a label number from Here() or NewLabel(), not a code offset.
    exports_.push_back({name, "", result, std::move(args), label});
  }
  void Import(const std::string& name, const std::string& module, const std::string& result,
              std::vector<Arg> args) {
    imports_.push_back({name, module, result, std::move(args), 0});
  }
  void Event(const std::string& name, const std::string& type, int label) {
    events_.push_back({name, type, label});
  }

  // --- header and optional sections ---
  std::int32_t Version = macro::kModuleVersion;
  std::int32_t FunctionCount = 0;
  std::int32_t PageMask = macro::kAllPages;
  std::string ModuleName;
  bool Library = false;
  bool Debug = false;  // also set by Line()
  std::string FormFile;             // empty: no form
  std::string KeywordSection;       // non-empty: write a keywords section
  std::vector<std::pair<std::string, std::string>> Misc;  // non-empty: write a misc section
  bool OldPrefix = false;

  // --- damage knobs ---
  std::map<std::string, std::string> TagReplace;  // tag text -> text written instead
  std::map<std::string, int> CountDelta;           // section name -> added to its body count
  // The keys are the names given to HD() in Bytes(), such as "exports" or "codesize". A key that
  // is not used there has no effect.
  std::map<std::string, int> HeaderDelta;          // header field offset name -> added
  std::vector<std::uint8_t> Trailer;               // bytes appended after the last section

  // Global entries as written; tests may edit them before Bytes().
  struct GlobalEntry {
    std::string Name, Type;
    bool Component;
    std::int32_t Elements, Slot;
  };
  std::vector<GlobalEntry>& Globals() { return globals_; }
  std::vector<std::int32_t>& Labels() { return labels_; }

  std::vector<std::uint8_t> Bytes() const {
    // Debug alone gives a debug section with no entries. The header flag and the section both
    // follow this value, so they agree.
    const bool debug = Debug || !debug_.empty();
    std::vector<std::uint8_t> body;
    macro::ModuleHeader h;
    h.Version = Version;
    h.FunctionCount = FunctionCount;
    h.ModuleName = ModuleName;
    h.Flags = (Library ? macro::kFlagLibrary : 0) | (debug ? macro::kFlagDebug : 0);
    h.PageMask = PageMask;
    // Each count is written twice, here in the header and later in its section, with separate
    // deltas. This lets a test make the two disagree.
    h.ExportCount = static_cast<std::int32_t>(exports_.size()) + HD("exports");
    h.ImportCount = static_cast<std::int32_t>(imports_.size()) + HD("imports");
    h.EventCount = static_cast<std::int32_t>(events_.size()) + HD("events");
    h.ConstCount = static_cast<std::int32_t>(consts_.size()) + HD("consts");
    h.LabelCount = static_cast<std::int32_t>(labels_.size()) + HD("labels");
    h.GlobalCount = static_cast<std::int32_t>(globals_.size()) + HD("globals");
    h.InstructionCount = instructions_ + HD("instructions");
    h.CodeSize = static_cast<std::int32_t>(code_.size()) + HD("codesize");
    auto block = h.Encode();
    body.insert(body.end(), block.begin(), block.end());

    auto put = [&](const std::vector<std::uint8_t>& v) { body.insert(body.end(), v.begin(), v.end()); };
    auto tag = [&](std::string_view t) {
      // The replacement is found by the tag's text, and its length is written to suit, so a
      // replaced tag is still a well-formed string.
      auto it = TagReplace.find(std::string(t));
      put(Str(it == TagReplace.end() ? std::string(t) : it->second));
    };
    auto count = [&](const char* section, std::size_t n) { put(Le(static_cast<std::int32_t>(n) + CD(section), 4)); };

    tag(macro::tag::FormNameStart);
    // The flag byte tells whether a form name follows before the end tag.
    body.push_back(FormFile.empty() ? 0 : 1);
    if (!FormFile.empty()) put(Str(FormFile));
    tag(macro::tag::FormNameEnd);
    if (!KeywordSection.empty()) {
      tag(macro::tag::KeywordStart);
      put(Str(KeywordSection));
      tag(macro::tag::KeywordEnd);
    }
    if (!Misc.empty()) {
      tag(macro::tag::MiscStart);
      count("misc", Misc.size());
      for (auto& [k, v] : Misc) {
        put(Str(k));
        put(Str(v));
      }
      tag(macro::tag::MiscEnd);
    }
    tag(macro::tag::ExportStart);
    count("exports", exports_.size());
    for (auto& f : exports_) {
      put(Str(f.Name));
      put(Str(f.Result));
      put(Le(static_cast<std::int32_t>(f.Args.size()), 4));
      for (auto& a : f.Args) {
        put(Str(a.Type));
        put(Le(a.Mode, 4));
      }
      put(Le(f.Label, 4));
    }
    tag(macro::tag::ExportEnd);
    tag(macro::tag::ImportStart);
    count("imports", imports_.size());
    for (auto& f : imports_) {
      put(Str(f.Name));
      put(Str(f.Module));
      // Imports have the module name between name and result, and no label after the arguments,
      // unlike the exports above.
      put(Str(f.Result));
      put(Le(static_cast<std::int32_t>(f.Args.size()), 4));
      for (auto& a : f.Args) {
        put(Str(a.Type));
        put(Le(a.Mode, 4));
      }
    }
    tag(macro::tag::ImportEnd);
    tag(macro::tag::LabelStart);
    count("labels", labels_.size());
    // Labels are written as byte offsets into the code. Their position in this list is the number
    // that exports and events refer to.
    for (auto l : labels_) put(Le(l, 4));
    tag(macro::tag::LabelEnd);
    tag(macro::tag::EventStart);
    count("events", events_.size());
    for (auto& e : events_) {
      put(Str(e.Name));
      put(Str(e.Type));
      put(Le(e.Label, 4));
    }
    tag(macro::tag::EventEnd);
    tag(macro::tag::ConstStart);
    count("consts", consts_.size());
    // AddConst() has already encoded type code and value, so the bytes are copied as they are.
    for (auto& c : consts_) put(c);
    tag(macro::tag::ConstEnd);
    tag(macro::tag::GVarStart);
    count("globals", globals_.size());
    for (auto& g : globals_) {
      put(Str(g.Name));
      put(Str(g.Type));
      body.push_back(g.Component ? 1 : 0);
      put(Le(g.Elements, 4));
      put(Le(g.Slot, 4));
    }
    tag(macro::tag::GVarEnd);
    tag(macro::tag::BinCodeStart);
    put(Le(instructions_ + CD("instructions"), 4));
    put(Le(static_cast<std::int32_t>(code_.size()) + CD("codesize"), 4));
    put(code_);
    tag(macro::tag::BinCodeEnd);
    if (debug) {
      tag(macro::tag::DebugStart);
      count("debug", debug_.size());
      for (auto [line, off] : debug_) {
        put(Le(line, 4));
        put(Le(off, 4));
      }
      tag(macro::tag::DebugEnd);
    }
    // Added before the sum is computed, so trailing bytes alone do not make the sum wrong.
    put(Trailer);

    // Covers the header block and the sections but not the prefix, where the sum itself is stored.
    const std::uint32_t crc = macro::CrcUpdate(macro::kModuleCrcSeed, body.data(), body.size());
    std::vector<std::uint8_t> file;
    if (OldPrefix) {
      file = Le(macro::kOldPrefixMark, 4);
      file.resize(macro::kOldPrefixSize, 0);
    } else {
      // Eleven bytes: the three letters, then zeros into which the sum is written next.
      file = {'Z', 'O', 'T', 0, 0, 0, 0, 0, 0, 0, 0};
    }
    macro::PutInt32LE(&file[macro::kPrefixCrcOffset], static_cast<std::int32_t>(crc));
    // The older prefix's leading int32 shares byte 3 with the check sum: the
    // mark wins, so such a file keeps its sum only when the low byte is 0.
    if (OldPrefix) macro::PutInt32LE(file.data(), macro::kOldPrefixMark);
    file.insert(file.end(), body.begin(), body.end());
    return file;
  }

  static std::vector<std::uint8_t> Str(const std::string& s) {
    std::vector<std::uint8_t> v(2 + s.size());
    // The length is a signed 16-bit number, so a string has to stay below 32768 bytes. "kw"
    // becomes 02 00 6B 77.
    macro::PutInt16LE(v.data(), static_cast<std::int16_t>(s.size()));
    if (!s.empty()) std::memcpy(v.data() + 2, s.data(), s.size());
    return v;
  }
  static std::vector<std::uint8_t> Le(std::int64_t v, int bytes) {
    std::vector<std::uint8_t> out;
    // Low byte first. The value is sign-extended to 64 bits beforehand, so negative numbers keep
    // their two's complement form: -3 in two bytes is FD FF.
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i)));
    return out;
  }
  // Recomputes the stored check sum of a (possibly edited) file.
  static void FixCrc(std::vector<std::uint8_t>& file) {
    // The first four bytes tell the two prefixes apart, so the file must have at least a full
    // prefix.
    const std::size_t prefix =
        macro::GetInt32LE(file.data()) == macro::kOldPrefixMark ? macro::kOldPrefixSize : macro::kPrefixSize;
    const std::uint32_t crc = macro::CrcUpdate(macro::kModuleCrcSeed, file.data() + prefix, file.size() - prefix);
    macro::PutInt32LE(&file[macro::kPrefixCrcOffset], static_cast<std::int32_t>(crc));
  }

 private:
  struct EventEntry {
    std::string Name, Type;
    std::int32_t Label;
  };
  int AddConst(std::int32_t code, std::vector<std::uint8_t> value) {
    // A constant is its int32 type code followed by the value. Indexes start at 0, unlike the
    // slots of Global().
    auto v = Le(code, 4);
    v.insert(v.end(), value.begin(), value.end());
    consts_.push_back(std::move(v));
    return static_cast<int>(consts_.size()) - 1;
  }
  void Put16(int v) {
    // Keeps the low 16 bits, low byte first: 258 becomes 02 01, and -1 becomes FF FF.
    code_.push_back(static_cast<std::uint8_t>(v & 0xFF));
    code_.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  }
  int CD(const char* s) const {
    // Uses find() because operator[] would insert the key, which a const method cannot do. An
    // absent key means no change.
    auto it = CountDelta.find(s);
    return it == CountDelta.end() ? 0 : it->second;
  }
  int HD(const char* s) const {
    auto it = HeaderDelta.find(s);
    return it == HeaderDelta.end() ? 0 : it->second;
  }

  std::vector<std::uint8_t> code_;
  // Counted while emitting, since the bytes in code_ do not show where an instruction starts.
  std::int32_t instructions_ = 0;
  std::vector<std::int32_t> labels_;
  std::vector<std::vector<std::uint8_t>> consts_;
  std::vector<GlobalEntry> globals_;
  std::vector<Func> exports_, imports_;
  std::vector<EventEntry> events_;
  // Pairs of source line and code offset, in the order of the Line() calls.
  std::vector<std::pair<std::int32_t, std::int32_t>> debug_;
};

}  // namespace testasm
