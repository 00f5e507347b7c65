// The compiler object: construction and destruction of its tables, the
// keyword and operator type tables, line and column of the source position,
// and the frames of the compile errors.
#include "macro/compiler/compiler.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <string>
#include <unordered_map>

#include "platform/rtl/classes.h"
#include "platform/rtl/component.h"
#include "platform/rtl/streams.h"

namespace {

struct KeywordDef {
  const char* Text;
  std::int32_t Code;
};

constexpr KeywordDef kKeywords[] = {
    // module structure
    {"program", kwProgram}, {"module", kwModule}, {"uses", kwUses}, {"form", kwForm}, {"var", kwVar},
    {"declare", kwDeclare}, {"func", kwFunc}, {"extfunc", kwExtfunc}, {"event", kwEvent}, {"main", kwMain},
    {"ref", kwRef},
    // statements
    {"if", kwIf}, {"else", kwElse}, {"while", kwWhile}, {"for", kwFor}, {"goto", kwGoto}, {"break", kwBreak},
    {"continue", kwContinue}, {"switch", kwSwitch}, {"case", kwCase}, {"default", kwDefault},
    {"return", kwReturn},
    // types
    {"integer", kwInteger}, {"float", kwFloat}, {"string", kwString}, {"bool", kwBool}, {"date", kwDate},
    {"variant", kwVariant},
    // literals
    {"true", kwTrue}, {"false", kwFalse}, {"null", kwNull},
    // word operators
    {"and", kwAnd}, {"or", kwOr}, {"not", kwNot}, {"xor", kwXor}, {"bitAnd", kwBitAnd}, {"bitOr", kwBitOr},
    {"shl", kwShl}, {"shr", kwShr}, {"rem", kwRem}, {"mod", kwMod},
    // program header words
    {"_macro", kwMacro}, {"_keywords", kwKeywords}, {"_filter", kwFilter}, {"_document", kwDocument},
    {"_menu", kwMenu},
};
static_assert(std::size(kKeywords) == kKeywordCount);

// One legal operand combination of an operator: result, left, right. Unary
// entries leave `Right` 0.
struct OpTypeDef {
  const char* Op;
  std::int32_t Result;
  std::int32_t Left;
  std::int32_t Right;
};

constexpr std::int32_t I = kwInteger, F = kwFloat, S = kwString, B = kwBool, D = kwDate, V = kwVariant;

constexpr OpTypeDef kBinaryOps[] = {
    {"+", I, I, I}, {"+", F, F, I}, {"+", F, I, F}, {"+", F, F, F}, {"+", S, S, S},
    {"+", D, D, I}, {"+", D, D, F}, {"+", D, D, D},
    {"-", I, I, I}, {"-", F, F, I}, {"-", F, I, F}, {"-", F, F, F}, {"-", S, S, S},
    {"-", D, D, I}, {"-", D, D, F}, {"-", D, D, D},
    {"*", I, I, I}, {"*", F, F, I}, {"*", F, I, F}, {"*", F, F, F},
    {"/", I, I, I}, {"/", F, F, I}, {"/", F, I, F}, {"/", F, F, F},
    {"rem", I, I, I},
    {"mod", I, I, I}, {"mod", I, F, I}, {"mod", I, I, F}, {"mod", I, F, F},
    {"shl", I, I, I}, {"shr", I, I, I}, {"bitAnd", I, I, I}, {"bitOr", I, I, I},
    {"and", B, B, B}, {"or", B, B, B},
    {"==", B, I, I}, {"==", B, F, I}, {"==", B, I, F}, {"==", B, F, F}, {"==", B, S, S}, {"==", B, B, B},
    {"==", B, D, D},
    {"!=", B, I, I}, {"!=", B, F, I}, {"!=", B, I, F}, {"!=", B, F, F}, {"!=", B, S, S}, {"!=", B, B, B},
    {"!=", B, D, D},
    {"<", B, I, I}, {"<", B, F, I}, {"<", B, I, F}, {"<", B, F, F}, {"<", B, S, S}, {"<", B, D, D},
    {">", B, I, I}, {">", B, F, I}, {">", B, I, F}, {">", B, F, F}, {">", B, S, S}, {">", B, D, D},
    {"<=", B, I, I}, {"<=", B, F, I}, {"<=", B, I, F}, {"<=", B, F, F}, {"<=", B, S, S}, {"<=", B, D, D},
    {">=", B, I, I}, {">=", B, F, I}, {">=", B, I, F}, {">=", B, F, F}, {">=", B, S, S}, {">=", B, D, D},
    // assignment: the target first
    {"=", I, I, I}, {"=", I, I, F}, {"=", F, F, I}, {"=", F, F, F}, {"=", S, S, S}, {"=", D, D, D},
    {"=", B, B, B},
    {"=", V, V, I}, {"=", V, V, F}, {"=", V, V, S}, {"=", V, V, D}, {"=", V, V, B}, {"=", V, V, V},
};

constexpr OpTypeDef kUnaryOps[] = {
    {"-", I, I, 0}, {"-", F, F, 0},
    {"++", I, I, 0}, {"++", F, F, 0}, {"++", D, D, 0},
    {"--", I, I, 0}, {"--", F, F, 0}, {"--", D, D, 0},
    {"not", B, B, 0},
};
static_assert(std::size(kBinaryOps) == 86 && std::size(kUnaryOps) == 9);
static_assert(std::size(kBinaryOps) + std::size(kUnaryOps) == kOperatorTypeCount);

// "\r\n" + text: the frames put the message on a line of its own.
AnsiString OnNewLine(std::string_view text) {
  AnsiString s = "\r\n";
  s += text;
  return s;
}

}  // namespace

Compiler::Compiler(TMemoryStream* source, TStream* output, const AnsiString& formFile,
                   const AnsiString& systemDir, const AnsiString& userDir, const AnsiString& workDir)
    : Compiler(source, output, formFile, systemDir, userDir, workDir, OwnTables{}) {
  // The keyword and operator tables are the same for every compile: made
  // once per process (thread-safe) and shared, with their hashes.
  struct KeywordTables {
    std::shared_ptr<TIdentList> keywords, opTypes;
    std::shared_ptr<const WordPositions> keywordIndex, opTypeIndex;
  };
  static const KeywordTables shared = [] {
    Compiler maker(nullptr, nullptr, AnsiString(), AnsiString(), AnsiString(), AnsiString(), OwnTables{});
    maker.InitKeywords();
    return KeywordTables{maker.Keywords, maker.OpTypes, IndexTable(*maker.Keywords), IndexTable(*maker.OpTypes)};
  }();
  Keywords = shared.keywords;
  OpTypes = shared.opTypes;
  keyword_index_ = {Keywords->Count(), shared.keywordIndex};
  optype_index_ = {OpTypes->Count(), shared.opTypeIndex};
  keyword_tables_shared_ = true;
}

Compiler::Compiler(TMemoryStream* source, TStream* output, const AnsiString& formFile,
                   const AnsiString& systemDir, const AnsiString& userDir, const AnsiString& workDir, OwnTables)
    : SysDir(systemDir), UserDir(userDir), WorkDir(workDir), FormFile(formFile), OutStream(output) {
  Keywords = std::make_shared<TIdentList>();
  ResConsts = std::make_shared<TResConstList>();
  LabelNames = std::make_unique<TIdentList>();
  JumpLabels = std::make_unique<TIDLabelList>();
  Idents = std::make_unique<TIdentList>();
  Consts = std::make_unique<TConstList>();
  OpTypes = std::make_shared<TIdentList>();
  Prog = std::make_unique<TProgCollect>();
  FunList = std::make_shared<TFunList>();
  Builders = std::make_shared<TTypeList>();
  TypeTree = std::make_shared<TTypeCastList>();
  Methods = std::make_unique<TObjectList>(true);
  Events = std::make_shared<TEventList>();
  Imports = std::make_unique<TImpExpList>();
  DebugInfo = std::make_unique<TDebugInfoList>();

  if (source != nullptr) {
    Source = source->Memory();
    SourceLen = static_cast<std::int32_t>(source->Size());
  }
}

Compiler::~Compiler() {
  // Tables first, in the order they were made; the form last.
  Keywords.reset();
  ResConsts.reset();
  LabelNames.reset();
  JumpLabels.reset();
  Idents.reset();
  Consts.reset();
  OpTypes.reset();
  Prog.reset();
  FunList.reset();
  Builders.reset();
  TypeTree.reset();
  if (Methods) FreeMethods();
  Methods.reset();
  Events.reset();
  Imports.reset();
  UsedModules.reset();
  DebugInfo.reset();
  Form.reset();
}

void Compiler::ReleaseParseState() {
  Source = nullptr;
  given_back_ = 0;
  SourceLen = 0;
  Cursor = 0;
  Mark = 0;
  LineCounter = 1;
  LineSyncPos = 0;
  line_span_lo_ = 1;
  line_span_hi_ = 0;
  AnsiString().swap(ConvertedSource);
  dropped_locals_ = {};
  revived_locals_ = {};
  last_token_.valid = false;
  last_token_.token = TToken{};
  current_token_start_ = -1;
  ForgetLookups();
}

void Compiler::ForgetLookups() {
  word_cache_ = {};
  word_cache_sizes_ = -1;
  // FindIdent indexes the table afresh when asked (the count no longer agrees).
  ident_index_ = {};
  ident_indexed_count_ = -1;
  resolved_names_ = {};
  ++scope_stamp_;
  ++global_stamp_;
}

void Compiler::FreeMethods() { Methods->Clear(); }

bool Compiler::LibraryTablesEmpty() const {
  return ResConsts->Count() == 0 && FunList->Count() == 0 && Builders->Count() == 0 && TypeTree->Count() == 0 &&
         Events->Count() == 0;
}

std::shared_ptr<const CompilerLibraryTables> Compiler::LibraryTables() const {
  auto tables = std::make_shared<CompilerLibraryTables>();
  tables->ResConsts = ResConsts;
  tables->FunList = FunList;
  tables->Builders = Builders;
  tables->TypeTree = TypeTree;
  tables->Events = Events;
  tables->ConstIndex = IndexTable(*ResConsts);
  tables->FunListIndex = IndexTable(*FunList);
  tables->TypeTreeIndex = IndexTable(*TypeTree);
  return tables;
}

void Compiler::UseLibraryTables(std::shared_ptr<const CompilerLibraryTables> tables) {
  ResConsts = tables->ResConsts;
  FunList = tables->FunList;
  Builders = tables->Builders;
  TypeTree = tables->TypeTree;
  Events = tables->Events;
  const_index_ = {ResConsts->Count(), tables->ConstIndex};
  funlist_index_ = {FunList->Count(), tables->FunListIndex};
  typetree_index_ = {TypeTree->Count(), tables->TypeTreeIndex};
  library_tables_shared_ = true;
  last_token_.valid = false;
  word_cache_sizes_ = -1;
  simple_tree_count_ = -1;
}

void Compiler::OwnKeywordTables() {
  if (keyword_tables_shared_) InitKeywords();
}

void Compiler::AddKeyword(const AnsiString& keyword, std::int32_t code) {
  OwnKeywordTables();
  int index;
  if (Keywords->Find(keyword, index)) return;
  Keywords->Add(keyword, code);
}

void Compiler::InitKeywords() {
  keyword_tables_shared_ = false;
  Keywords = std::make_shared<TIdentList>();
  OpTypes = std::make_shared<TIdentList>();
  keyword_index_ = {};
  optype_index_ = {};
  optype_memo_count_ = -1;
  last_token_.valid = false;
  word_cache_sizes_ = -1;
  for (const KeywordDef& k : kKeywords) AddKeyword(k.Text, k.Code);
  // The operator entries name their types through the keyword table, so the
  // keywords come first.
  // The entries are filed as AddBinaryOpType and AddUnaryOpType file them,
  // with each type keyword's text found once: the first entry of the table
  // with that code, as KeywordText finds it (a scan of the table per
  // operand was a fifth of a small compile's start).
  std::unordered_map<std::int32_t, AnsiString> texts;
  for (int i = 0; i < Keywords->Count(); ++i) texts.try_emplace(Keywords->Items(i)->Number, Keywords->Strings(i));
  const auto text = [&](std::int32_t code) -> const AnsiString& {
    const auto found = texts.find(code);
    if (found == texts.end()) SyntaxError(Mres::inter_ops);
    return found->second;
  };
  const auto add = [&](AnsiString key, std::int32_t resultCode) {
    const AnsiString& result = text(resultCode);
    const int index = OpTypes->Add(key, resultCode);
    OpTypes->Items(index)->TypeDesc = ArgType(result);
  };
  for (const OpTypeDef& o : kBinaryOps) {
    AnsiString key(o.Op);
    key += '_';
    key += text(o.Left);
    key += '_';
    key += text(o.Right);
    add(std::move(key), o.Result);
  }
  for (const OpTypeDef& o : kUnaryOps) {
    AnsiString key(o.Op);
    key += "__";
    key += text(o.Left);
    add(std::move(key), o.Result);
  }
}

AnsiString Compiler::KeywordText(std::int32_t code) {
  AnsiString text;
  if (!Keywords->NameOfNumber(code, text)) SyntaxError(Mres::inter_ops);
  return text;
}

void Compiler::AddBinaryOpType(std::string_view op, std::int32_t resultCode, std::int32_t leftCode,
                               std::int32_t rightCode) {
  OwnKeywordTables();
  AnsiString key(op);
  key += '_';
  key += KeywordText(leftCode);
  key += '_';
  key += KeywordText(rightCode);
  const AnsiString result = KeywordText(resultCode);
  const int index = OpTypes->Add(key, resultCode);
  OpTypes->Items(index)->TypeDesc = ArgType(result);
}

void Compiler::AddUnaryOpType(std::string_view op, std::int32_t resultCode, std::int32_t operandCode) {
  OwnKeywordTables();
  AnsiString key(op);
  key += "__";
  key += KeywordText(operandCode);
  const AnsiString result = KeywordText(resultCode);
  const int index = OpTypes->Add(key, resultCode);
  OpTypes->Items(index)->TypeDesc = ArgType(result);
}

// ---------------------------------------------------------------------------
// Positions and error frames.

std::int32_t Compiler::CurrentLine() noexcept {
  // Most calls land on the line of the call before (the parser asks at every
  // emitted instruction): inside that stretch the count stands.
  if (Cursor >= line_span_lo_ && Cursor <= line_span_hi_) {
    LineSyncPos = Cursor;
    return LineCounter;
  }
  // Forward past the stretch (whose end is the byte before a line feed):
  // one line at a time, each stretch found with one search.
  if (Cursor > line_span_hi_ && line_span_lo_ <= line_span_hi_) {
    do {
      const std::int32_t feed = line_span_hi_ + 1;
      ++LineCounter;
      line_span_lo_ = feed;
      const void* next =
          feed + 1 < SourceLen ? std::memchr(Source + feed + 1, '\n', static_cast<std::size_t>(SourceLen - feed - 1))
                               : nullptr;
      line_span_hi_ = next != nullptr ? static_cast<std::int32_t>(static_cast<const char*>(next) - Source) - 1 : INT32_MAX;
    } while (Cursor > line_span_hi_);
    LineSyncPos = Cursor;
    return LineCounter;
  }
  // The line feeds between the last place counted and the cursor, counted
  // over the part of that range inside the text.
  auto lineFeeds = [this](std::int32_t from, std::int32_t to) -> std::int32_t {  // bytes from..to
    from = std::max(from, 0);
    to = std::min(to, SourceLen - 1);
    if (from > to) return 0;
    return static_cast<std::int32_t>(std::count(Source + from, Source + to + 1, '\n'));
  };
  if (LineSyncPos < Cursor) LineCounter += lineFeeds(LineSyncPos + 1, Cursor);
  else if (LineSyncPos > Cursor) LineCounter -= lineFeeds(Cursor + 1, LineSyncPos);
  LineSyncPos = Cursor;
  // The stretch around the cursor with the same count: from the line feed
  // at or before it (counted from position 1; none: from the start) to the
  // byte before the next one (none: to the end and beyond).
  const std::int32_t last = std::min(Cursor, SourceLen - 1);
  line_span_lo_ = INT32_MIN;
  if (last >= 1) {
    const void* before = memrchr(Source + 1, '\n', static_cast<std::size_t>(last));
    if (before != nullptr) line_span_lo_ = static_cast<std::int32_t>(static_cast<const char*>(before) - Source);
  }
  line_span_hi_ = INT32_MAX;
  if (last + 1 < SourceLen) {
    const void* next = std::memchr(Source + last + 1, '\n', static_cast<std::size_t>(SourceLen - last - 1));
    if (next != nullptr) line_span_hi_ = static_cast<std::int32_t>(static_cast<const char*>(next) - Source) - 1;
  }
  return LineCounter;
}

Compiler::NestingLevel::NestingLevel(Compiler& compiler) : compiler_(compiler) {
  if (compiler_.NestingDepth >= kMaxNestingDepth)
    compiler_.SyntaxError(Mres::Fmt(Mres::nesting_too_deep, {std::to_string(kMaxNestingDepth)}));
  ++compiler_.NestingDepth;
}


void Compiler::GetErrorPlace(std::int32_t& line, std::int32_t& column) noexcept {
  auto at = [this](std::int32_t p) -> char { return p >= 0 && p < SourceLen ? Source[p] : '\0'; };
  line = CurrentLine();
  std::int32_t p = Mark;
  while ((at(p) == '\r' || at(p) == '\n') && p > 0) --p;
  const std::int32_t k = Mark - p;
  while (p > 0 && at(p) != '\r' && at(p) != '\n') --p;
  column = Mark - p - k;
}

void Compiler::SyntaxError(std::string_view text, bool withColumn) {
  const std::int32_t line = CurrentLine();
  if (!withColumn) {
    ECompilerError error(Mres::Fmt(Mres::synt_err, {std::to_string(line), OnNewLine(text)}), Cursor);
    error.Line = line;
    throw error;
  }
  std::int32_t errorLine, column;
  GetErrorPlace(errorLine, column);
  ECompilerError error(
      Mres::Fmt(Mres::synt_err2, {std::to_string(errorLine), std::to_string(column), OnNewLine(text)}), Mark);
  error.Line = errorLine;
  error.Column = column;
  throw error;
}

void Compiler::BuildError(std::string_view text) {
  throw ECompilerError(Mres::Fmt(Mres::build_err, {OnNewLine(text)}));
}

void Compiler::RaiseError(std::string_view text) { throw ECompilerError(AnsiString(text)); }
