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
  CheckSum = kModuleCrcSeed;
  // The prefix goes first as a placeholder; its check sum is known only at the end.
  WriteModulePrefix();
  if (auto* memory = dynamic_cast<TMemoryStream*>(OutStream)) {
    // The body is measured first, then written in place: the module is held
    // once, in the stream, at its exact size.
    measuring_ = true;
    measured_ = 0;
    try {
      WriteSections();
    } catch (...) {
      measuring_ = false;
      throw;
    }
    measuring_ = false;
    const std::size_t end = module_start_ + kPrefixSize + measured_;
    if (static_cast<std::size_t>(memory->Size()) < end) memory->SetSize(static_cast<std::int64_t>(end));
    direct_ = memory->Memory() + module_start_ + kPrefixSize;
    WriteSections();
    direct_ = nullptr;
  } else {
    module_bytes_.clear();
    module_bytes_.reserve(static_cast<std::size_t>(Prog->CodeSize()) * 2 + 4096);
    WriteSections();
    OutStream->WriteBuffer(module_bytes_.data(), static_cast<int>(module_bytes_.size()));
    module_bytes_.clear();
    module_bytes_.shrink_to_fit();
  }
  OutStream->Seek(static_cast<std::int64_t>(module_start_), soBeginning);
  WriteModulePrefix();
  OutStream->Seek(0, soEnd);
}

void Compiler::WriteSections() {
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
  if (debug_) WriteDebugSection();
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
  // The list holds the code as the file carries it.
  Prog->ForEachCodeBlock([this](const char* bytes, std::size_t size) { WriteBytes(bytes, size); });
  WriteString(tag::BinCodeEnd);
}

void Compiler::WriteDebugSection() {
  WriteString(tag::DebugStart);
  WriteInt32(DebugInfo->Count());
  const std::size_t size = 8 * static_cast<std::size_t>(DebugInfo->Count());
  if (std::uint8_t* const start = ClaimBytes(size)) {
    std::uint8_t* out = start;
    for (const auto& [address, line] : DebugInfo->Pairs()) {
      PutInt32LE(out, line);
      PutInt32LE(out + 4, address);
      out += 8;
    }
    CheckSum = ModuleCrcUpdate(CheckSum, start, size);
  }
  WriteString(tag::DebugEnd);
}

// ---------------------------------------------------------------------------
// Primitive writers. The module body reaches the stream in one piece: in
// place in a memory stream, or collected and written at once; the check sum
// sees every byte in file order.

std::uint8_t* Compiler::ClaimBytes(std::size_t size) {
  if (measuring_) {
    measured_ += size;
    return nullptr;
  }
  if (direct_ != nullptr) {
    auto* out = reinterpret_cast<std::uint8_t*>(direct_);
    direct_ += size;
    return out;
  }
  const std::size_t start = module_bytes_.size();
  module_bytes_.resize(start + size);
  return reinterpret_cast<std::uint8_t*>(module_bytes_.data() + start);
}

void Compiler::WriteBytes(const void* data, std::size_t size) {
  if (std::uint8_t* const out = ClaimBytes(size)) {
    if (size != 0) std::memcpy(out, data, size);
    CheckSum = ModuleCrcUpdate(CheckSum, out, size);
  }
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
