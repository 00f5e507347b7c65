// The compiled module writer: prefix, 308-byte header and the tagged
// sections in file order, every byte after the prefix passed through the
// check sum. Byte format: docs/module-file.md, constants from
// macro/common/moduleformat.h (shared with the loader).
#include <cstring>

#include "macro/common/moduleformat.h"
#include "macro/compiler/checksum.h"
#include "macro/compiler/compiler.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysconst.h"

using namespace macro;

namespace {

bool IsGlobalVariable(const TIdentListItem& item) {
  return (item.IdKind == ikVariable || item.IdKind == ikArray) && item.IsGlobal != 0;
}
bool IsExport(const TIdentListItem& item) { return item.IdKind == ikFunction && item.FuncKind == fnExported; }
bool IsHandler(const TIdentListItem& item) { return item.IdKind == ikEventHandler; }

// The file name part of a path given in either separator style.
AnsiString FilePart(const AnsiString& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == AnsiString::npos ? path : path.substr(slash + 1);
}

}  // namespace

void Compiler::WriteModule(bool debug) {
  // Nothing compiled: nothing written. A compiler made without an output
  // stream (to read its tables only) has nowhere to write.
  if (Prog->Count() == 0 || OutStream == nullptr) return;
  debug_ = debug;
  module_start_ = static_cast<std::size_t>(OutStream->Position());
  module_bytes_.clear();
  module_bytes_.reserve(static_cast<std::size_t>(Prog->CodeSize()) * 2 + 4096);
  CheckSum = kModuleCrcSeed;
  // The prefix goes first as a placeholder; its check sum is known only at the end.
  WriteModulePrefix();
  WriteModuleHeader();
  WriteFormNameSection();
  if (NamedParams) WriteMiscSection();
  WriteExportSection();
  WriteImportSection();
  WriteLabelSection();
  WriteEventSection();
  WriteConstSection();
  WriteGlobalSection();
  WriteCodeSection();
  if (debug) WriteDebugSection();
  OutStream->WriteBuffer(module_bytes_.data(), static_cast<int>(module_bytes_.size()));
  module_bytes_.clear();
  module_bytes_.shrink_to_fit();
  OutStream->Seek(static_cast<std::int64_t>(module_start_), soBeginning);
  WriteModulePrefix();
  OutStream->Seek(0, soEnd);
}

void Compiler::WriteModulePrefix() {
  // Magic, check sum, int32 0, straight to the stream: the prefix never
  // takes part in the check sum.
  std::uint8_t prefix[kPrefixSize] = {};
  std::memcpy(prefix, kModuleMagic, sizeof kModuleMagic);
  PutInt32LE(prefix + kPrefixCrcOffset, static_cast<std::int32_t>(CheckSum));
  OutStream->WriteBuffer(prefix, static_cast<int>(kPrefixSize));
}

void Compiler::WriteModuleHeader() {
  ModuleHeader header;
  header.Version = kModuleVersion;
  header.FunctionCount = FunList->Count();
  header.Notice = kNoticeText;
  header.ModuleName = MacroName;
  header.Flags = (IsModule ? kFlagLibrary : 0) | (debug_ ? kFlagDebug : 0);
  header.PageMask = MacroFilter;
  for (int i = 0; i < Idents->Count(); ++i) {
    const TIdentListItem& item = *Idents->Items(i);
    if (IsGlobalVariable(item)) ++header.GlobalCount;
    if (IsExport(item)) ++header.ExportCount;
    if (IsHandler(item)) ++header.EventCount;
  }
  header.ImportCount = Imports->Count();
  header.ConstCount = Consts->Count();
  header.LabelCount = JumpLabels->Count();
  header.InstructionCount = Prog->Count();
  header.CodeSize = Prog->CodeSize();
  const ModuleHeader::Block block = header.Encode();
  WriteBytes(block.data(), block.size());
}

void Compiler::WriteFormNameSection() {
  WriteString(tag::FormNameStart);
  if (Form != nullptr) {
    WriteByte(1);
    WriteString(FilePart(FormFile));
  } else {
    WriteByte(0);
  }
  WriteString(tag::FormNameEnd);
}

void Compiler::WriteMiscSection() {
  WriteString(tag::MiscStart);
  WriteInt32(3);
  const std::pair<std::int32_t, const AnsiString*> pairs[] = {
      {kwKeywords, &MacroKeywords}, {kwDocument, &MacroDocument}, {kwMenu, &MacroMenu}};
  for (const auto& [code, value] : pairs) {
    WriteString(KeywordText(code));
    WriteString(*value);
  }
  WriteString(tag::MiscEnd);
}

void Compiler::WriteExportSection() {
  WriteString(tag::ExportStart);
  std::int32_t count = 0;
  for (int i = 0; i < Idents->Count(); ++i) count += IsExport(*Idents->Items(i)) ? 1 : 0;
  WriteInt32(count);
  for (int i = 0; i < Idents->Count(); ++i) {
    const TIdentListItem& item = *Idents->Items(i);
    if (!IsExport(item)) continue;
    WriteString(item.FullName);
    WriteString(item.TypeDesc.TypeName);
    WriteInt32(item.ParamCount);
    for (int p = 0; p < item.ParamCount; ++p) {
      WriteString(item.Params[static_cast<std::size_t>(p)].TypeName);
      WriteInt32(item.Params[static_cast<std::size_t>(p)].Mode);
    }
    WriteInt32(item.Number);
  }
  WriteString(tag::ExportEnd);
}

void Compiler::WriteImportSection() {
  WriteString(tag::ImportStart);
  WriteInt32(Imports->Count());
  for (int i = 0; i < Imports->Count(); ++i) {
    const TImpExpItem& item = *Imports->Items(i);
    WriteString(item.FuncName);
    WriteString(item.ModuleName);
    WriteString(item.ResultDesc.TypeName);
    WriteInt32(item.ParamCount);
    for (int p = 0; p < item.ParamCount; ++p) {
      WriteString(item.Params[static_cast<std::size_t>(p)].TypeName);
      WriteInt32(item.Params[static_cast<std::size_t>(p)].Mode);
    }
  }
  WriteString(tag::ImportEnd);
}

void Compiler::WriteLabelSection() {
  WriteString(tag::LabelStart);
  WriteInt32(JumpLabels->Count());
  for (int i = 0; i < JumpLabels->Count(); ++i) WriteInt32(JumpLabels->Items(i).Position);
  WriteString(tag::LabelEnd);
}

void Compiler::WriteEventSection() {
  WriteString(tag::EventStart);
  std::int32_t count = 0;
  for (int i = 0; i < Idents->Count(); ++i) count += IsHandler(*Idents->Items(i)) ? 1 : 0;
  WriteInt32(count);
  for (int i = 0; i < Idents->Count(); ++i) {
    const TIdentListItem& item = *Idents->Items(i);
    if (!IsHandler(item)) continue;
    WriteString(item.FullName);
    WriteString(item.EventTypeName);
    WriteInt32(item.Number);
  }
  WriteString(tag::EventEnd);
}

void Compiler::WriteConstSection() {
  WriteString(tag::ConstStart);
  WriteInt32(Consts->Count());
  for (int i = 0; i < Consts->Count(); ++i) {
    const Variant& value = Consts->Items(i).ConstValue;
    const std::int32_t code = value.Type();
    WriteInt32(code);
    switch (code) {
      case kConstInt16: WriteInt16(value.VSmallint()); break;
      case kConstInt32: WriteInt32(value.VInteger()); break;
      case kConstDouble: WriteDouble(value.VDouble()); break;
      case kConstBool: WriteByte(value.VBoolean() ? 1 : 0); break;
      case kConstString: WriteString(value.VString()); break;
      default: break;  // loads as an empty value
    }
  }
  WriteString(tag::ConstEnd);
}

void Compiler::WriteGlobalSection() {
  WriteString(tag::GVarStart);
  std::int32_t count = 0;
  for (int i = 0; i < Idents->Count(); ++i) count += IsGlobalVariable(*Idents->Items(i)) ? 1 : 0;
  WriteInt32(count);
  for (int i = 0; i < Idents->Count(); ++i) {
    const TIdentListItem& item = *Idents->Items(i);
    if (!IsGlobalVariable(item)) continue;
    WriteString(Idents->Strings(i));
    WriteString(item.TypeDesc.TypeName);
    WriteByte(item.IsFormComponent != 0 ? 1 : 0);
    // The element count of an array (its highest index + 1); 0 for a plain variable.
    WriteInt32(item.IdKind == ikArray ? item.ArraySize + 1 : kGlobalNotArray);
    WriteInt32(item.Number);
  }
  WriteString(tag::GVarEnd);
}

void Compiler::WriteCodeSection() {
  WriteString(tag::BinCodeStart);
  WriteInt32(Prog->Count());
  WriteInt32(Prog->CodeSize());
  // The instructions are encoded in place and summed in one pass. Each is
  // written whole (opcode and both operands) and the next one starts at its
  // size, so the sizes mixing cost no branches; 4 spare bytes take the last
  // one's unused operands and are cut off after.
  const std::size_t start = module_bytes_.size();
  module_bytes_.resize(start + static_cast<std::size_t>(Prog->CodeSize()) + 4);
  auto* out = reinterpret_cast<std::uint8_t*>(module_bytes_.data() + start);
  for (const TProgItem& item : Prog->All()) {
    out[0] = item.Opcode;
    PutInt16LE(out + 1, item.Operand1);
    PutInt16LE(out + 3, item.Operand2);
    out += 2 * item.PartCount - 1;  // 1, 3 or 5 bytes (Size())
  }
  module_bytes_.resize(start + static_cast<std::size_t>(Prog->CodeSize()));
  CheckSum = ModuleCrcUpdate(CheckSum, module_bytes_.data() + start, module_bytes_.size() - start);
  WriteString(tag::BinCodeEnd);
}

void Compiler::WriteDebugSection() {
  WriteString(tag::DebugStart);
  WriteInt32(DebugInfo->Count());
  const std::size_t start = module_bytes_.size();
  module_bytes_.resize(start + 8 * static_cast<std::size_t>(DebugInfo->Count()));
  auto* out = reinterpret_cast<std::uint8_t*>(module_bytes_.data() + start);
  for (const auto& [address, line] : DebugInfo->Pairs()) {
    PutInt32LE(out, line);
    PutInt32LE(out + 4, address);
    out += 8;
  }
  CheckSum = ModuleCrcUpdate(CheckSum, module_bytes_.data() + start, module_bytes_.size() - start);
  WriteString(tag::DebugEnd);
}

// ---------------------------------------------------------------------------
// Primitive writers. The module body collects in memory and reaches the
// stream in one write; the check sum sees every byte in file order.

void Compiler::WriteBytes(const void* data, std::size_t size) {
  CheckSum = ModuleCrcUpdate(CheckSum, data, size);
  module_bytes_.append(static_cast<const char*>(data), size);
}

void Compiler::WriteByte(std::uint8_t value) { WriteBytes(&value, 1); }

void Compiler::WriteInt16(std::int16_t value) {
  std::uint8_t b[2];
  PutInt16LE(b, value);
  WriteBytes(b, 2);
}

void Compiler::WriteInt32(std::int32_t value) {
  std::uint8_t b[4];
  PutInt32LE(b, value);
  WriteBytes(b, 4);
}

void Compiler::WriteDouble(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, 8);
  std::uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  WriteBytes(b, 8);
}

void Compiler::WriteString(std::string_view text) {
  // The length is a signed 16-bit number: a longer text cannot be stored.
  if (text.size() > kMaxStringBytes)
    throw EWriteError(AnsiString("String of ") + std::to_string(text.size()) +
                      " bytes is too long for a module file (at most 32767)");
  WriteInt16(static_cast<std::int16_t>(text.size()));
  WriteBytes(text.data(), text.size());
}
