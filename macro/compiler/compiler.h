// Compiler: the object that compiles one macro source into one compiled
// module. It holds the source text and the lexer's position, every table of
// the compilation, the program parameters and the parser's state. One object
// serves one compilation and is then destroyed; it is never reset.
// Its members are spread over lexer.cpp, compiler.cpp (tables, error frames),
// pipeline.cpp, module.cpp, routines.cpp, statements.cpp, expressions.cpp,
// calls.cpp, names.cpp, emitter.cpp and modulewriter.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "macro/compiler/constlist.h"
#include "macro/compiler/debuginfolist.h"
#include "macro/compiler/droppedlocals.h"
#include "macro/compiler/eventlist.h"
#include "macro/compiler/funlist.h"
#include "macro/compiler/identlist.h"
#include "macro/compiler/idlabellist.h"
#include "macro/compiler/impexplist.h"
#include "macro/compiler/nameindex.h"
#include "macro/compiler/mres.h"
#include "macro/compiler/progcollect.h"
#include "macro/compiler/resconstlist.h"
#include "macro/compiler/token.h"
#include "macro/compiler/typelist.h"

class TComponent;
class TMemoryStream;
class TObjectList;
class TStream;
class MModuleList;

// Depth of the break and continue target stacks.
inline constexpr int kMaxJumpTargets = 50;

// Deepest nesting the parser follows: statements inside statements (blocks,
// bodies of if, while, for, switch) and expressions inside expressions
// (parentheses, arguments, indices) count together. Deeper source is refused
// with nesting_too_deep, so no source can exhaust the native stack.
inline constexpr int kMaxNestingDepth = 1000;

// Kinds of internal names (MakeInternalName).
enum TNameKind : int { nkVariable = 0, nkFunction = 1, nkEvent = 2, nkLabel = 3, nkComponent = 4 };

// A hash of a table's keys to their positions.
using WordPositions = NameIndex<int>;

// The tables the libraries fill, finished, with the hashes of their keys:
// every compile of a process that registers the same libraries can share one
// set (see RegisterCompilerLibraries). Nothing writes to them once made.
struct CompilerLibraryTables {
  std::shared_ptr<TResConstList> ResConsts;
  std::shared_ptr<TFunList> FunList;
  std::shared_ptr<TTypeList> Builders;
  std::shared_ptr<TTypeCastList> TypeTree;
  std::shared_ptr<TEventList> Events;
  std::shared_ptr<const WordPositions> ConstIndex, FunListIndex, TypeTreeIndex;
};

class Compiler {
 public:
  // `source` holds the whole source text (cp1251) and is read in place; it
  // must outlive the compiler. `output` receives the compiled module and may
  // be null. Neither stream is owned. Fills the keyword and operator tables.
  Compiler(TMemoryStream* source, TStream* output, const AnsiString& formFile, const AnsiString& systemDir,
           const AnsiString& userDir, const AnsiString& workDir);
  ~Compiler();
  Compiler(const Compiler&) = delete;
  Compiler& operator=(const Compiler&) = delete;

  // --- Tables set-up ------------------------------------------------------
  // Gives the compiler tables of its own holding the 46 keywords, then the 95
  // entries of the operator type table (the constructor shares the process's
  // finished copy instead).
  void InitKeywords();
  // Enters one keyword; a keyword already present keeps its place.
  void AddKeyword(const AnsiString& keyword, std::int32_t code);
  // Operator type entries "op_left_right" and "op__operand" -> result type
  // text, all named by type keyword codes (ECompilerError inter_ops in a
  // syntax frame for a code the keyword table lacks).
  void AddBinaryOpType(std::string_view op, std::int32_t resultCode, std::int32_t leftCode,
                       std::int32_t rightCode);
  void AddUnaryOpType(std::string_view op, std::int32_t resultCode, std::int32_t operandCode);
  // True while every library table (ResConsts, FunList, Builders, TypeTree,
  // Events) is empty: nothing was registered yet.
  bool LibraryTablesEmpty() const;
  // The library tables, for later compiles of the process to share.
  std::shared_ptr<const CompilerLibraryTables> LibraryTables() const;
  // Takes finished library tables in place of its own (empty) ones; they are
  // only read from then on, and the look-up indexes built with them are
  // shared as well.
  void UseLibraryTables(std::shared_ptr<const CompilerLibraryTables> tables);
  bool SharesLibraryTables() const noexcept { return library_tables_shared_; }
  // Frees every handler-name holder of Methods and empties the list.
  void FreeMethods();

  // --- Lexer --------------------------------------------------------------
  // The byte at the cursor, advancing by one; 0 without moving at the end.
  char ReadChar() noexcept;
  // What ReadChar would return, without moving.
  char PeekChar() const noexcept;
  // Moves the cursor back by n bytes, never below 0.
  void UnreadChars(int n) noexcept;
  static TToken MakeToken(std::int32_t code, const AnsiString& text, const Variant& value);
  // Reads the next token (skipping blanks and comments); raises the lexical
  // errors eofincom_err, eofinstring_err, bad_idname, bad_id and bad_hex.
  void NextToken(TToken& token) {
    // The parser peeks at the token in CurToken at every expression level
    // before reading it: that case returns here without a call.
    if (&token == &CurToken && last_token_.valid && last_token_.in_current && last_token_.start == Cursor &&
        current_token_start_ == Cursor && last_token_.words == WordTableSizes()) {
      Mark = Cursor;
      Cursor = last_token_.end;
      return;
    }
    NextTokenRead(token);
  }
  // The next token without consuming it (the cursor is restored; the mark
  // stays where that read left it).
  void PeekToken(TToken& token) {
    const std::int32_t saved = Cursor;
    NextToken(token);
    Cursor = saved;
  }

  // --- Positions and error frames -------------------------------------------
  // Brings the line counter to the cursor and returns it: 1 plus the number
  // of line feeds at positions 1 to the cursor inclusive.
  std::int32_t CurrentLine() noexcept;
  // The line an emitted instruction is recorded under: the line of the last
  // byte read. Unlike CurrentLine it does not count a line feed that is the
  // next unread byte, so the code a statement emits after reading the ";"
  // (or "}") that ends its line stays on that line.
  std::int32_t CodeLine() noexcept {
    std::int32_t line;
    if (Cursor >= line_span_lo_ && Cursor <= line_span_hi_) {
      LineSyncPos = Cursor;
      line = LineCounter;
    } else {
      line = CurrentLine();
    }
    return Cursor > 0 && Cursor < SourceLen && Source[Cursor] == '\n' ? line - 1 : line;
  }
  // Line and column of the mark.
  void GetErrorPlace(std::int32_t& line, std::int32_t& column) noexcept;
  // Raises ECompilerError in the syntax frame: synt_err with the line
  // (position: the cursor), or synt_err2 with line and column (position: the mark).
  [[noreturn]] void SyntaxError(std::string_view text, bool withColumn = false);
  // Raises ECompilerError in the build frame (build_err), position -1.
  [[noreturn]] void BuildError(std::string_view text);
  // Raises ECompilerError with the text unchanged, position -1.
  [[noreturn]] static void RaiseError(std::string_view text);

  // --- Compile pipeline (pipeline.cpp) ---------------------------------------
  // Parses the whole source, then proves that every forward declaration got
  // a body and every used label was placed (and, with a form, that every
  // handler the form names exists). Raises ECompilerError at the first error;
  // writes nothing.
  void Compile();
  // Lets go of what only parsing needs, once Compile has finished: the
  // source (which its owner may free then), the lexer's word cache and the
  // name look-up hashes (made again should a look-up ask). After it the
  // compiler writes its module and answers from its tables; it reads no
  // more source.
  void ReleaseParseState();
  // A source saved as UTF-8 is compiled from its cp1251 form when every
  // character has a code there; otherwise it is refused at the first one
  // without (never compiled into garbled strings).
  void TakeSourceEncoding();
  // program-file: ("program" program-params | "module") "{" uses var-section declarations "}" end
  void ParseProgram();
  // Each reads one token into CurToken and raises its message unless the
  // token is the expected one.
  void ExpectBegin();
  void ExpectEnd();
  void ExpectOpenParen();
  void ExpectCloseParen();
  void ExpectOpenBracket();
  void ExpectCloseBracket();
  void ExpectComma();
  void ExpectColon();
  void ExpectDelimiter();
  void ExpectEof();
  // Link check 1: a function entry still only declared (func_not_exists).
  void CheckFunctionBodies();
  // Link check 2: a label that was used but never placed (linker_error2,
  // or linker_error for the nameless main label of a program without main).
  void CheckLabels();

  // --- Module structure (module.cpp) ------------------------------------------
  void ParseProgramParams();
  void ParseShortProgramParams();
  void ParseNamedProgramParams();
  void ParseKeywordList();
  // uses-clause: "uses" element { "," element } ";"   element: name | "form"
  void CompileUses();
  // var-section: { "var" (type-keyword var-list | class-name object-var-list) ";" }
  void CompileVarSection(bool global);
  void CompileVarList();
  void CompileObjectVarList();

  // The uses clause's module import and form declaration need the run time's
  // module loader and form reader, which this library does not link; whoever
  // provides them installs these. Without ImportModuleHook a used module is
  // not found (module_error around module_notexists); without DeclareFormHook
  // the form file cannot be read (bad_fm_format). CheckFormEventsHook runs as
  // the last link check when a form was declared (Form set).
  std::function<void(Compiler&, const AnsiString& moduleName)> ImportModuleHook;
  std::function<void(Compiler&)> DeclareFormHook;
  std::function<void(Compiler&)> CheckFormEventsHook;

  // --- Functions, events and main (routines.cpp) ----------------------------
  void CompileDeclarations();
  void CompileFunc(bool declareOnly);
  void CompileExtFunc(bool declareOnly);
  void CompileEvent();
  void CompileMain();

  // --- Statements (statements.cpp) ---------------------------------------------
  void CompileStatements();
  void CompileStatement();
  void CompileIf();
  void CompileWhile();
  void CompileFor();
  void CompileSwitch();
  void CompileBreak();
  void CompileContinue();
  void CompileGoto();
  void CompileLabel();
  void CompileReturn();

  // --- Expressions and type rules (expressions.cpp) ------------------------------
  // Each level compiles its operands, emits their code and returns the static
  // type name of the value the code leaves on the stack. The name is held by
  // the compiler's tables (or its own store of type names) and stays valid
  // for the whole compile.
  const AnsiString& CompileAssignment();
  const AnsiString& CompileOr();
  const AnsiString& CompileAnd();
  const AnsiString& CompileComparison();
  const AnsiString& CompileAdditive();
  const AnsiString& CompileMultiplicative();
  const AnsiString& CompileUnary();
  const AnsiString& CompilePrimary();
  // One constant, not emitted: its token (value text adjusted for negative
  // numbers and floats), push opcode (opPushConst or opPushNamedConst),
  // constant index; returns its type name.
  AnsiString CompileConstant(TToken& token, std::uint8_t& pushOpcode, std::int32_t& constIndex);
  // Operator type table look-ups (the result type, held by the table);
  // wrong_type when the combination is not legal.
  const AnsiString& BinaryOpType(std::string_view op, const AnsiString& left, const AnsiString& right);
  const AnsiString& UnaryOpType(std::string_view op, const AnsiString& operand);
  // Assignment between two tree types; wrong_cast (with column) when refused.
  AnsiString ClassAssignType(const AnsiString& left, const AnsiString& right);
  // The type must be exactly the keyword's type (type_exp otherwise).
  void RequireType(const AnsiString& typeName, std::int32_t keywordCode);
  // The type, or one of its ancestors in the type tree, must be `wanted`
  // (type_exp otherwise): arguments and returned values.
  void RequireAncestor(const AnsiString& typeName, const AnsiString& wanted);
  bool IsSimpleType(const AnsiString& typeName);
  bool IsTypeName(const AnsiString& typeName);
  // Keyword code of a type name ("integer" 1032 ... "variant" 1042); 0 for
  // any other name.
  static std::int32_t TypeCode(std::string_view typeName) noexcept;
  // Parent in the type tree; false for a root or a name the tree lacks.
  bool TypeParent(const AnsiString& typeName, AnsiString& parent);

  // --- Calls, methods and properties (calls.cpp) -------------------------------
  // The identifier in CurToken as an operand: variable, array element, module
  // or imported call, built-in call, then any member chain (the type name as
  // the expression levels return it).
  const AnsiString& CompileName();

  // --- Internal names, parameter lists (names.cpp) -------------------------------
  AnsiString MakeInternalName(const AnsiString& name, int kind) const;
  // Scope prefix "_" at module level, "_" + routine + "_" inside a routine.
  void EnterScope(std::string_view routine);
  // Resolves a name used in an expression: local, global, function, event
  // handler, form component, in that order; null when none has the name.
  TIdentListItem* FindIdentifier(const AnsiString& name);
  // The entry filed under an internal name, or null. While a source is
  // parsed the identifier table is kept unsorted (it is sorted when parsing
  // ends), so code that runs inside Compile looks names up here and files
  // them with the Add* operations below, never through Idents directly.
  TIdentListItem* FindIdent(const AnsiString& key);
  TIdentListItem* AddVariable(const AnsiString& key, std::int32_t slot, bool global, bool formComponent,
                              const AnsiString& typeName);
  TIdentListItem* AddArray(const AnsiString& key, std::int32_t slot, bool global, std::int32_t highIndex,
                           const AnsiString& elementType);
  TIdentListItem* AddFunction(const AnsiString& key, std::int32_t entryLabel, std::uint8_t funcKind,
                              const AnsiString& sourceName, const AnsiString& resultType);
  TIdentListItem* AddEvent(const AnsiString& key, std::int32_t entryLabel, const AnsiString& handlerName,
                           const AnsiString& eventType);
  // parameter-list: { parameter [","] } up to ")" (left unread)
  void CompileParamList(TIdentListItem* entry, bool prototype);
  // parameter: type ["ref"] name
  void CompileParam(TIdentListItem* entry, int number, bool prototype);

  // --- Code emission (emitter.cpp) ------------------------------------------------
  // Append one instruction and record the current source line for its address.
  // An operand outside the signed 16-bit range is refused (the instruction
  // could not carry it).
  void EmitNoOperand(std::uint8_t opcode);
  void EmitOneOperand(std::uint8_t opcode, std::int32_t operand);
  void EmitTwoOperands(std::uint8_t opcode, std::int32_t operand1, std::int32_t operand2);
  std::uint8_t DefaultValueOpcode(const AnsiString& typeName);
  std::uint8_t NewArrayOpcode(const AnsiString& elementType);
  static std::int32_t HexValue(std::string_view digits) noexcept;
  // Turns the last emitted load into its reference form (lvalue_exp otherwise).
  void MakeLValue();
  void EmitRefParamLoads();
  void EmitRefParamStores();
  void ClearJumpTargets() noexcept;
  void PushBreakTarget(std::int32_t label);
  void PushContinueTarget(std::int32_t label);
  void PopBreakTarget() noexcept;
  void PopContinueTarget() noexcept;
  std::int32_t BreakTarget();
  std::int32_t ContinueTarget();
  // Label helpers: a new label placed at the current code size, and placing
  // an existing one there.
  std::int32_t NewLabelHere();
  void PlaceLabelHere(std::int32_t label);

  // --- Compiled module file (modulewriter.cpp) --------------------------------------
  // Writes the module to OutStream from its current position (nothing when
  // no instruction was emitted, or without a stream). `debug` adds the line
  // table. A stream failure raises the stream's exception; a text too long
  // for a string item raises EWriteError.
  void WriteModule(bool debug);
  void WriteModulePrefix();
  void WriteModuleHeader();
  void WriteFormNameSection();
  void WriteMiscSection();
  void WriteExportSection();
  void WriteImportSection();
  void WriteLabelSection();
  void WriteEventSection();
  void WriteConstSection();
  void WriteGlobalSection();
  void WriteCodeSection();
  void WriteDebugSection();
  // Primitive writers: each passes its bytes through the check sum.
  void WriteBytes(const void* data, std::size_t size);
  void WriteByte(std::uint8_t value);
  void WriteInt16(std::int16_t value);
  void WriteInt32(std::int32_t value);
  void WriteDouble(double value);
  void WriteString(std::string_view text);
  std::uint32_t CheckSum = 0;  // the check-sum register of the module being written

  // --- Directories and files ----------------------------------------------
  AnsiString SysDir;    // third place searched for used modules
  AnsiString UserDir;   // second place searched
  AnsiString WorkDir;   // the source's directory; first place searched
  AnsiString FormFile;  // the form file that belongs to the source
  std::unique_ptr<TComponent> Form;  // the module's form once read; owned
  TStream* OutStream = nullptr;      // not owned; may be null

  // --- Program parameters -------------------------------------------------
  AnsiString MacroName;      // display name (the module header's name)
  AnsiString MacroKeywords;  // keywords joined with ","
  AnsiString MacroDocument;
  AnsiString MacroMenu;
  std::int32_t MacroFilter = 255;  // page mask 1..255
  bool NamedParams = false;

  // --- Parse state --------------------------------------------------------
  bool IsModule = false;    // "module": no main function
  bool GlobalMode = false;  // variables being declared are module-level
  bool InMain = false;      // the body of main is being compiled
  std::int32_t NextSlot = 0;
  std::int64_t GlobalArrayElements = 0;  // elements of the module's global arrays so far
  AnsiString ScopePrefix;
  std::int32_t mainLabel = -1;
  TToken CurToken;                        // the token most recently read or peeked
  TIdentListItem* CurFunction = nullptr;  // the function whose body is being compiled
  std::array<std::int32_t, kMaxJumpTargets> BreakLabels{};
  std::int32_t BreakPos = -1;
  std::array<std::int32_t, kMaxJumpTargets> ContinueLabels{};
  std::int32_t ContinuePos = -1;

  // Current nesting of statements and expressions (kMaxNestingDepth).
  std::int32_t NestingDepth = 0;

  // --- Source reader --------------------------------------------------------
  const char* Source = nullptr;  // the source bytes, read in place
  AnsiString ConvertedSource;    // the cp1251 form of a UTF-8 source
  std::int32_t SourceLen = 0;
  std::int32_t Cursor = 0;       // next byte to read
  std::int32_t Mark = 0;         // the cursor when the current NextToken began
  std::int32_t LineCounter = 1;  // the line at LineSyncPos
  std::int32_t LineSyncPos = 0;

  // --- Tables (all owned) ------------------------------------------------------
  // Keywords and OpTypes are the process's finished tables, shared by every
  // compiler until AddKeyword or an Add*OpType gives this one its own.
  // ResConsts, FunList, Builders, TypeTree and Events are filled by the
  // registrations, or shared by UseLibraryTables. A compile only reads them.
  std::shared_ptr<TIdentList> Keywords;      // keyword -> code
  std::shared_ptr<TResConstList> ResConsts;  // named constants of the libraries
  std::unique_ptr<TIdentList> LabelNames;    // label name -> jump label index
  std::unique_ptr<TIDLabelList> JumpLabels;
  std::unique_ptr<TIdentList> Idents;        // the module's identifiers
  std::unique_ptr<TConstList> Consts;        // literal pool
  std::shared_ptr<TIdentList> OpTypes;       // operator type table
  std::unique_ptr<TProgCollect> Prog;        // instruction list
  std::shared_ptr<TFunList> FunList;         // built-in functions, methods, properties
  std::shared_ptr<TTypeList> Builders;       // builder classes
  std::shared_ptr<TTypeCastList> TypeTree;   // type tree
  std::unique_ptr<TObjectList> Methods;      // handler names the form file refers to (owned holders)
  std::shared_ptr<TEventList> Events;        // event types
  std::unique_ptr<TImpExpList> Imports;
  // The modules named in the uses clause. Set by whoever provides the module
  // loader (the run time); null until then.
  std::shared_ptr<MModuleList> UsedModules;
  std::unique_ptr<TDebugInfoList> DebugInfo; // address -> line
  // The emitters fill DebugInfo while this holds. A compile whose module is
  // written without its line table turns it off before Compile.
  bool RecordLines = true;
  // Whether the identifier table keeps the entries of a routine's parameters
  // and locals once its body is compiled (the compiler program's listing of
  // the table shows them). A compile that only writes its module turns it
  // off before Compile: each routine's entries then leave the table when it
  // ends, and only a compact record of each stays for the rest of the parse
  // (names are still found, and refused, exactly as with the entries kept).
  bool KeepLocalNames = true;
  // Whether the source's memory may be given back to the system behind the
  // parser as it reads on (its pages then read as zeros). Only for a caller
  // that owns the source and frees it after the compile, as
  // CompileSourceFile does: a large source is then not held whole to the
  // end of the parse. What the parser and its error places can still read
  // (the current line, the line before it and the line breaks between) is
  // never given back.
  bool GiveBackReadText = false;

 private:
  // Makes every table of its own, empty (the keyword tables too).
  struct OwnTables {};
  Compiler(TMemoryStream* source, TStream* output, const AnsiString& formFile, const AnsiString& systemDir,
           const AnsiString& userDir, const AnsiString& workDir, OwnTables);

  // A hash of a table's keys to their positions, so the lexer sorts words
  // without a collation search per word. It is rebuilt whenever the table's
  // size changed (the tables only grow, and an entry replaced in place keeps
  // its position), so it always answers as the table does.
  // A shared index (finished tables) is kept as long as the size agrees.
  struct WordIndex {
    int count = -1;
    std::shared_ptr<const WordPositions> positions;
    // Position of `word` in `table`, or -1.
    int Find(const TCSStringList& table, const AnsiString& word);
  };
 public:
  // The keys of a table with their positions.
  static std::shared_ptr<const WordPositions> IndexTable(const TCSStringList& table);

 private:
  // Replaces the shared keyword and operator tables by filled ones of its own.
  void OwnKeywordTables();
  bool keyword_tables_shared_ = false;
  bool library_tables_shared_ = false;

  // Counts one level of nesting for its lifetime; raises nesting_too_deep
  // past kMaxNestingDepth.
  class NestingLevel {
   public:
    explicit NestingLevel(Compiler& compiler);
    ~NestingLevel() { --compiler_.NestingDepth; }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;

   private:
    Compiler& compiler_;
  };

  AnsiString KeywordText(std::int32_t code);
  // Reads the next token into CurToken / peeks it into CurToken.
  void Next() { NextToken(CurToken); }
  const TToken& Peek() {
    PeekToken(CurToken);
    return CurToken;
  }
  // The body of an if, else, while or for: a block or one statement.
  void CompileBody();
  // Arguments of a module function, built-in or method, up to ")" (the
  // caller has read "("): type walk, reference form for by-reference ones.
  void CompileArguments(const ArgType* params, int count);
  void CompileBuiltinArguments(const TFunListItem& item, bool cast, AnsiString* castType);
  const AnsiString& CompileMembers(const AnsiString& objectType);
  // A type name kept for the rest of the compile (one copy per text).
  const AnsiString& KeepTypeName(const AnsiString& typeName);
  NameIndex<std::unique_ptr<AnsiString>> kept_type_names_;
  // A number token's value: 32-bit integer or, for the float form, a double.
  Variant IntegerValue(const AnsiString& digits);
  Variant FloatValue(const AnsiString& text);
  void CompileFunctionRoutine(bool exported, bool declareOnly);
  void CompileRoutineBody();
  TIdentListItem* FileItem(const AnsiString& key, std::unique_ptr<TIdentListItem> item);

  // NextToken beyond the case of the token already in CurToken.
  void NextTokenRead(TToken& token);
  // NextToken proper, from the cursor (the mark already set).
  void LexToken(TToken& token);
  // The sizes of the tables that sort words, added.
  int WordTableSizes() const noexcept { return Keywords->Size() + ResConsts->Size(); }
  // The last token NextToken read, where it started and ended, and the
  // sizes of the tables that sort words (a name registered since may read
  // differently now).
  struct {
    bool valid = false;
    std::int32_t start = 0;
    std::int32_t end = 0;
    int words = 0;
    // True: CurToken holds the token and `token` is not kept up to date (a
    // token read into CurToken is not copied until another token asks).
    bool in_current = false;
    TToken token;
  } last_token_;
  // Where the token CurToken holds was read from (-1: unknown).
  std::int32_t current_token_start_ = -1;
  // The words the lexer has read, each with its token code and value (one
  // shared value per word), valid while the sizes of the tables that sort
  // words stay those of word_cache_sizes_.
  struct LexedWord {
    std::int32_t Code = tokEnd;
    Variant Value;
  };
  NameIndex<LexedWord> word_cache_;
  int word_cache_sizes_ = -1;
  void ResetWordCache();
  // Frees the word cache and the name look-up hashes; each is made again
  // when next asked, with the same answers.
  void ForgetLookups();
  // The token of a word the cache lacks (raises the lexer's word errors).
  void ClassifyWord(std::string_view text, TToken& token);

  // Operator entries of the simple types by operator and operand types: the
  // entry's position in OpTypes, -1 for none, kOpNotLooked before the first
  // look-up; valid while OpTypes keeps optype_memo_count_ entries.
  static constexpr int kMemoOps = 24;      // 20 binary operators, then 4 unary ones
  static constexpr int kMemoOperands = 7;  // the six simple types, then "no operand"
  static constexpr std::int16_t kOpNotLooked = -2;
  std::array<std::int16_t, kMemoOps * kMemoOperands * kMemoOperands> optype_memo_{};
  int optype_memo_count_ = -1;
  // The position of the operator entry of `op` over left and right (a
  // unary operator: right null): through the memo for simple types, else by
  // the entry's key; -1 when there is none.
  int OpTypeIndex(std::string_view op, const AnsiString& left, const AnsiString* right);
  // Whether the type tree holds a name; for the six simple type names the
  // answer is kept while the tree keeps simple_tree_count_ entries.
  bool InTypeTree(const AnsiString& typeName);
  std::array<bool, 6> simple_in_tree_{};
  int simple_tree_count_ = -1;

  WordIndex keyword_index_;
  WordIndex const_index_;
  WordIndex funlist_index_;
  WordIndex optype_index_;
  WordIndex typetree_index_;
  // The identifier table's keys -> items, kept by the Add* operations above
  // so name resolution costs a hash look-up instead of a collation search.
  NameIndex<TIdentListItem*> ident_index_;
  int ident_indexed_count_ = 0;
  // A routine's parameters and locals once it has ended, without
  // KeepLocalNames: what their entries held, by key. FindIdent makes an
  // entry from a record again (kept in revived_locals_) should a key be
  // asked for once more: a parameter of a handler named like a function
  // meets its locals' keys, and a name such as F_x meets F's local x.
  DroppedLocals dropped_locals_;
  std::vector<const AnsiString*> dropped_types_;  // TypeIndex -> type name (held by kept_type_names_)
  NameIndex<std::unique_ptr<TIdentListItem>> revived_locals_;
  // The table's size when the current routine's own names began (-1: they
  // stay in the table).
  int routine_names_start_ = -1;
  // A module-level answer of FindIdentifier is a routine's local (a name
  // such as F_x): dropping entries must forget the answers.
  bool global_found_local_ = false;
  // Gives back the source pages before what the parser can still read
  // (GiveBackReadText), once enough of them have been read.
  void GiveBackRead();
  std::int32_t given_back_ = 0;  // source bytes before this are given back
  // Called when a routine's entry is filed, before its parameters, and when
  // its body has been compiled: the entries filed in between leave the table.
  void BeginRoutineNames();
  void EndRoutineNames();
  // Names resolved by FindIdentifier: the local found in the scope (or
  // null) and, apart, the module-level answer (or null), each with the stamp
  // it was found under. The scope stamp moves on with the scope, both move on
  // when the index is rebuilt, and filing a key forgets the answers of just
  // the names whose look-up tries that key (ForgetResolved). Stamp 0: unknown.
  struct ResolvedName {
    std::uint32_t LocalStamp = 0;
    TIdentListItem* Local = nullptr;
    std::uint32_t GlobalStamp = 0;
    TIdentListItem* Global = nullptr;
  };
  NameIndex<ResolvedName> resolved_names_;
  std::uint32_t scope_stamp_ = 1;
  std::uint32_t global_stamp_ = 1;
  void ForgetResolved(std::string_view key);
  AnsiString key_buffer_;  // look-up keys are built here (names, operator entries, members)
  // The positions around LineSyncPos whose line is LineCounter too (empty
  // until the first count).
  std::int32_t line_span_lo_ = 1;
  std::int32_t line_span_hi_ = 0;
  bool debug_ = false;            // the module being written carries its line table
  std::size_t module_start_ = 0;  // stream position of the prefix being written
  std::string module_bytes_;      // the module body while it is written (a stream other than memory)
  // Writing into a memory stream: a first pass only counts the body's bytes
  // (and refuses what cannot be stored, before anything is written); the
  // second writes them in place in the stream, sized once.
  bool measuring_ = false;
  std::size_t measured_ = 0;
  char* direct_ = nullptr;
  void WriteSections();
  // Room for `size` bytes of the body, filled by the caller (null while
  // measuring); the check sum is the caller's.
  std::uint8_t* ClaimBytes(std::size_t size);
};

// Number of keywords and of operator type entries InitKeywords enters.
inline constexpr int kKeywordCount = 46;
inline constexpr int kOperatorTypeCount = 95;
