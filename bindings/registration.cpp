// The registration hubs, the named constants and the streamable classes.
// Order-sensitive: the libraries register in a fixed order in both hubs.
#include "bindings/registration.h"

#include <cstdint>
#include <memory>
#include <mutex>

#include "bindings/s_add.h"
#include "bindings/s_base.h"
#include "bindings/s_class.h"
#include "bindings/s_dacc.h"
#include "bindings/s_dctrl.h"
#include "bindings/s_extra.h"
#include "bindings/s_flash.h"
#include "bindings/s_qrep.h"
#include "bindings/s_ralib.h"
#include "bindings/s_rptobj.h"
#include "bindings/s_rview.h"
#include "bindings/s_rxawar.h"
#include "bindings/s_rxctrl.h"
#include "bindings/s_rxtool.h"
#include "bindings/s_std.h"
#include "bindings/s_utils.h"
#include "bindings/s_w31.h"
#include "bindings/s_w32.h"
#include "comps/controls/clrdbgrd.h"
#include "comps/controls/controlsreg.h"
#include "comps/controls/dbfldgrd.h"
#include "comps/controls/fmmacro.h"
#include "comps/controls/grdbgrid.h"
#include "comps/controls/lkdigit.h"
#include "comps/controls/lklabel.h"
#include "comps/controls/pddbgrid.h"
#include "comps/controls/qrdblook.h"
#include "comps/controls/rtnedit.h"
#include "comps/controls/rvbrw.h"
#include "comps/controls/zdbgrid.h"
#include "comps/tables/anlexec.h"
#include "comps/tables/anltable.h"
#include "comps/tables/backup.h"
#include "comps/tables/baltable.h"
#include "comps/tables/bslexec.h"
#include "comps/tables/fmminmax.h"
#include "comps/tables/glstable.h"
#include "comps/tables/groupby.h"
#include "comps/tables/grptable.h"
#include "comps/tables/mtable.h"
#include "comps/tables/pdtable.h"
#include "comps/tables/pquery.h"
#include "comps/tables/qrfuncs.h"
#include "comps/tables/sldexec.h"
#include "comps/tables/tables.h"
#include "comps/xmldata/xmlflds.h"
#include "comps/xmldata/xmlregister.h"
#include "macro/compiler/compiler.h"
#include "macro/compiler/eventlist.h"
#include "macro/compiler/funlist.h"
#include "macro/compiler/resconstlist.h"
#include "macro/compiler/token.h"
#include "macro/compiler/typelist.h"
#include "macro/forms/moduleform.h"
#include "macro/runtime/compilerhooks.h"
#include "macro/runtime/runner.h"
#include "macro/runtime/s_events.h"
#include "platform/db/batchmove.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/db/query.h"
#include "platform/db/rxquery.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/dbctrls/dbactns.h"
#include "platform/dbctrls/dbcgrids.h"
#include "platform/dbctrls/dbctrls.h"
#include "platform/dbctrls/dbctrlsreg.h"
#include "platform/dbctrls/dbgrids.h"
#include "platform/dbctrls/rxdbctrl.h"
#include "platform/packs/chart/chart.h"
#include "platform/packs/chart/series.h"
#include "platform/packs/chart/teengine.h"
#include "platform/packs/flash/flash.h"
#include "platform/packs/packclasses.h"
#include "platform/packs/ralib/rahtctrls.h"
#include "platform/packs/rx/curredit.h"
#include "platform/packs/rx/pagemngr.h"
#include "platform/packs/rx/placemnt.h"
#include "platform/packs/rx/rxcalc.h"
#include "platform/packs/rx/rxcombos.h"
#include "platform/packs/rx/strhlder.h"
#include "platform/packs/rx/tooledit.h"
#include "platform/qr/qrctrls.h"
#include "platform/qr/qrrichtx.h"
#include "platform/qr/quickrpt.h"
#include "platform/rtl/object.h"
#include "platform/rtl/streams.h"
#include "platform/rv/richview.h"
#include "platform/rv/rvitem.h"
#include "platform/rv/rvstyle.h"
#include "platform/rv/rvxml.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/checklst.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/controlbar.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/mask.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/readparent.h"
#include "platform/vcl/stdctrls.h"
#include "reports/dataobj.h"
#include "reports/rvholder.h"

namespace {

// The library routines in registration order, S_utils first.
void RegisterBuiltins(TFunList* list, bool hostFunctions) {
  // Both hubs come through this function, which is what keeps the numbering of the built-ins equal
  // on the runner's and the compiler's side. A new library added here reaches both at once. Moving
  // a call shifts the numbers of the libraries around it, so anything that stored numbers under
  // the old order would no longer match.
  RegisterUtilityFunctions(list, hostFunctions);
  RegisterBaseBindings(list, hostFunctions);
  RegisterClassesBindings(list, hostFunctions);
  RegisterStandardBindings(list, hostFunctions);
  // The flag goes to every library so that the calls stay uniform, but a library may ignore it.
  // RegisterAdditionalBindings, for one, leaves the parameter unnamed and enters the same rows for
  // either value.
  RegisterAdditionalBindings(list, hostFunctions);
  RegisterWin32Bindings(list, hostFunctions);
  RegisterDataAccessBindings(list, hostFunctions);
  RegisterDataControlsBindings(list, hostFunctions);
  RegisterQReportBindings(list, hostFunctions);
  RegisterWin31Bindings(list, hostFunctions);
  RegisterRxToolsBindings(list, hostFunctions);
  RegisterRxControlsBindings(list, hostFunctions);
  RegisterRxDBAwareBindings(list, hostFunctions);
  RegisterExtraBindings(list, hostFunctions);
  RegisterReportObjectBindings(list, hostFunctions);
  RegisterRichViewBindings(list, hostFunctions);
  RegisterFlashBindings(list, hostFunctions);
  RegisterRALibBindings(list, hostFunctions);
}

}  // namespace

void RegisterRunnerLibraries(Runner* runner, bool hostFunctions) {
  // The class registry belongs to the process and not to this runner, so this call repeats for
  // each runner and relies on repeated registration having no effect.
  RegisterStreamableClasses();
  // Every program that runs macros runs reports, grid conditions and
  // calculated lookups: the system's report functions (IN, BETWEEN...) join
  // the evaluator's library here, once per process.
  registerAddQRFunctions();
  // These three tables belong to the runner and are filled afresh for each one, unlike the
  // compiler's, which are shared. Calling the hub twice for one runner therefore stops here on the
  // first duplicate built-in, before the event types and constants are touched.
  RegisterBuiltins(runner->FunList.get(), hostFunctions);
  // Event types and constants come from the same two routines that RegisterCompilerTables uses, so
  // a name added there is known both when a macro is compiled and when it runs.
  RegisterEventTypes(runner->EventTypes.get());
  RegisterConstants(runner->ResConsts.get());
  // Modules with a form file get their form when they load.
  InstallModuleFormLoader();
}

namespace {

// Every registration of the compiler's side, into the compiler's own tables.
void RegisterCompilerTables(Compiler* compiler, bool hostFunctions) {
  // The first three calls mirror RegisterRunnerLibraries; the builder classes and the type tree
  // exist on the compiler's side only. A duplicate name leaves by exception with the earlier
  // tables already filled and nothing rolled back, so a caller that needs all or nothing has to
  // work on a throwaway compiler, as SharedCompilerTables does.
  RegisterBuiltins(compiler->FunList.get(), hostFunctions);
  RegisterEventTypes(compiler->Events.get());
  RegisterConstants(compiler->ResConsts.get());
  // The builder classes and the type tree have no counterpart in the runner, so their order is no
  // part of the numbering that both sides must share.
  RegisterBuilderClasses(compiler->Builders.get());
  RegisterTypeTree(compiler->TypeTree.get());
}

// The finished tables of each host-functions setting, made by the first
// compile of the process that asks for them. The registrations always give
// the same tables, however many names the libraries enter, so every later
// compile shares them instead of registering again.
std::shared_ptr<const CompilerLibraryTables> SharedCompilerTables(bool hostFunctions) {
  // One mutex covers both slots and is held during the whole registration, so compiles starting at
  // the same moment on other threads wait and then find the finished tables. It is not recursive:
  // nothing reached from RegisterCompilerTables may call back into this function on the same
  // thread.
  static std::mutex mutex;
  // The slots live until the process ends, so the tables outlast each compiler that uses them. The
  // const element type keeps users from changing through this pointer what other compilers are
  // reading.
  static std::shared_ptr<const CompilerLibraryTables> tables[2];
  const std::lock_guard<std::mutex> lock(mutex);
  // A reference, so that the assignment below fills the static slot and not a copy. With
  // hostFunctions true this is tables[1], with false tables[0]; the two settings never share a
  // result, and a process that uses only one setting builds only one.
  auto& slot = tables[hostFunctions ? 1 : 0];
  if (!slot) {
    // Declared before the compiler that is given its address, so it is also destroyed after it.
    TMemoryStream none;
    // This compiler compiles nothing. It only provides empty tables to register into and is gone
    // at the end of the block, so what LibraryTables hands over has to stay valid without it.
    Compiler maker(&none, nullptr, AnsiString(), AnsiString(), AnsiString(), AnsiString());
    // An exception here also releases the mutex on its way out, and the half-filled tables go away
    // with the maker. The next call then starts again from empty tables and does not meet leftover
    // names as duplicates.
    RegisterCompilerTables(&maker, hostFunctions);  // a failure leaves the slot empty
    // Assigned only after all five registrations have succeeded, so a filled slot always means
    // complete tables.
    slot = maker.LibraryTables();
  }
  // The returned pointer is copied out of the slot while the lock is still held, since the guard
  // is released only after the return value has been made.
  return slot;
}

}  // namespace

// Three cases follow. The first compiler created with the flag true finds its tables empty and
// causes the one registration for that setting; the second one takes the finished tables at once.
// Calling the hub again for a compiler that already shares them goes to the middle branch and
// raises the duplicate error. A compiler that was given names of its own beforehand takes the last
// branch and pays for a full registration.
void RegisterCompilerLibraries(Compiler* compiler, bool hostFunctions) {
  // Runs before the tables are looked at, so the component classes are registered even when the
  // registration below fails.
  RegisterStreamableClasses();
  // The emptiness test must come first: sharing replaces the compiler's tables as a whole, which
  // is possible only while there are no names in them to lose.
  if (compiler->LibraryTablesEmpty()) {
    compiler->UseLibraryTables(SharedCompilerTables(hostFunctions));
  } else if (compiler->SharesLibraryTables()) {
    // Registered already: a second registration fails on its first name, as
    // it always did, and the shared tables are never written to.
    TMemoryStream none;
    // The scratch compiler starts with empty tables of its own, so the duplicate error can be
    // produced without touching the tables that other compilers are using.
    Compiler scratch(&none, nullptr, AnsiString(), AnsiString(), AnsiString(), AnsiString());
    // The first pass succeeds and puts the names in place; the second meets the first built-in
    // again and throws. Both passes are needed, because a single one on empty tables would raise
    // nothing and the repeated call would pass unnoticed.
    RegisterCompilerTables(&scratch, hostFunctions);
    RegisterCompilerTables(&scratch, hostFunctions);
  } else {
    // Names registered before: the libraries join them in the compiler's
    // own tables.
    RegisterCompilerTables(compiler, hostFunctions);
  }
  // "uses" finds imported modules and "form" reads the form file beside the source.
  InstallModuleFormLoader();
  // Takes the compiler itself, so it is needed for each one, also when the tables were shared and
  // nothing was registered. A registration that throws never gets here, which leaves such a
  // compiler without its hooks.
  InstallCompilerHooks(*compiler);
}

// ---------------------------------------------------------------------------
// Named constants.

namespace {

// One row of a constant table. The tables are built at compile time and the name points to a
// string literal, so nothing here has to be freed.
struct IntConst {
  const char* Name;
  // Signed and 32 bits wide. The colour 0x80000000 has the top bit set and therefore needs the
  // explicit cast in the table; it is held as -2147483648.
  std::int32_t Value;
};

// Families held as one-byte signed values; all other integers are 32-bit.
struct ByteConst {
  // The struct is kept apart from IntConst because the C++ type of Value picks the Variant
  // constructor in AddBytes. Merging the two would turn these constants into 32-bit values.
  const char* Name;
  // Explicitly signed: the item styles go down to -11, and whether plain char can hold negative
  // numbers depends on the platform. The largest value in use is 63, well below the limit of 127.
  signed char Value;
};

// These constants are strings whose value is their own name: zkTemp stands for the text "zkTemp".
// RegisterConstants enters them first.
constexpr const char* kDatabaseNames[] = {"zkPrimDocs", "zkTemp", "zkShared"};

// The integers are split into several arrays only because the one-byte families sit between them
// in the registration order; a new constant has to go into the array that matches its place. Two
// kinds of family are mixed here. Plain enumerations hold one value at a time, and their values
// need not follow the order of the list: taCenter is 2 and taRightJustify is 1. Flag families such
// as ixx, fss and mbb use powers of two and can be added: fssBold + fssUnderline is 1 + 4 = 5,
// mbbYes + mbbNo is 3. Some names share a value, such as clGray and clDkGray, so a value does not
// lead back to one name.
constexpr IntConst kIntegersBeforeItemStyles[] = {
    // text alignment
    {"taLeftJustify", 0},
    {"taCenter", 2},
    {"taRightJustify", 1},
    // field types
    {"ftUnknown", 0},
    {"ftString", 1},
    {"ftSmallint", 2},
    {"ftInteger", 3},
    {"ftWord", 4},
    {"ftBoolean", 5},
    {"ftFloat", 6},
    {"ftCurrency", 7},
    {"ftBCD", 8},
    {"ftDate", 9},
    {"ftTime", 10},
    {"ftDateTime", 11},
    {"ftAutoInc", 14},
    {"ftMemo", 16},
    // table types
    {"ttDefault", 0},
    {"ttParadox", 1},
    {"ttDBase", 2},
    {"ttFoxPro", 3},
    {"ttASCII", 4},
    // filter options
    {"fooCaseInsensitive", 1},
    {"fooNoPartialCompare", 2},
    // index options
    {"ixxPrimary", 1},
    {"ixxUnique", 2},
    {"ixxDescending", 4},
    {"ixxCaseInsensitive", 8},
    {"ixxExpression", 16},
    {"ixxNonMaintained", 32},
    // colours (0x00BBGGRR)
    {"clAqua", 0xFFFF00},
    {"clBlack", 0},
    {"clBlue", 0xFF0000},
    {"clDkGray", 0x808080},
    {"clFuchsia", 0xFF00FF},
    {"clGray", 0x808080},
    {"clGreen", 0x008000},
    {"clLime", 0x00FF00},
    {"clLtGray", 0xC0C0C0},
    {"clMaroon", 0x000080},
    {"clNavy", 0x800000},
    {"clOlive", 0x008080},
    {"clPurple", 0x800080},
    {"clRed", 0x0000FF},
    {"clSilver", 0xC0C0C0},
    {"clTeal", 0x808000},
    {"clWhite", 0xFFFFFF},
    {"clYellow", 0x00FFFF},
    {"clTeeColor", static_cast<std::int32_t>(0x80000000u)},
    // font pitch
    {"fpDefault", 0},
    {"fpFixed", 2},
    {"fpVariable", 1},
    // font styles
    {"fssBold", 1},
    {"fssItalic", 2},
    {"fssUnderline", 4},
    {"fssStrikeOut", 8},
    // modal results
    {"mrNone", 0},
    {"mrOk", 1},
    {"mrCancel", 2},
    {"mrAbort", 3},
    {"mrRetry", 4},
    {"mrIgnore", 5},
    {"mrYes", 6},
    {"mrNo", 7},
    {"mrAll", 8},
    // check box states
    {"cbUnchecked", 0},
    {"cbChecked", 1},
    {"cbGrayed", 2},
    // record status
    {"rsUnmodified", 0},
    {"rsModified", 1},
    {"rsInserted", 2},
    {"rsDeleted", 3},
    // list text kinds
    {"ltCommaList", 1},
    {"ltSemiColonList", 2},
    {"ltSColonCommaList", 3},
    // locate options
    {"looCaseInsensitive", 1},
    {"looPartialKey", 2},
    // message box kinds
    {"mtWarning", 0},
    {"mtError", 1},
    {"mtInformation", 2},
    {"mtConfirmation", 3},
    {"mtCustom", 4},
    // message box buttons
    {"mbbYes", 1},
    {"mbbNo", 2},
    {"mbbOK", 4},
    {"mbbCancel", 8},
    {"mbbAbort", 16},
    {"mbbRetry", 32},
    {"mbbIgnore", 64},
    {"mbbAll", 128},
    {"mbbNoToAll", 256},
    {"mbbYesToAll", 512},
    {"mbbHelp", 1024},
    // float formats
    {"ffGeneral", 0},
    {"ffExponent", 1},
    {"ffFixed", 2},
    {"ffNumber", 3},
    {"ffCurrency", 4},
    // batch move modes
    {"batAppend", 0},
    {"batUpdate", 1},
    {"batAppendUpdate", 2},
    {"batDelete", 3},
    {"batCopy", 4},
    // table check results
    {"pcNoError", 0},
    {"pcWrongFormat", 1},
    {"pcCorruptedIndex", 2},
    {"pcWrongStructure", 3},
    {"pcMissingIndex", 4},
    {"pcUserDefBase", 100},
    // grid text fitting
    {"gfShowAsIs", 0},
    {"gfRightAndCut", 1},
    {"gfRightAndFill", 2},
    {"gfLeftAndCut", 3},
    // compression methods
    {"coNone", 0},
    {"coRLE", 1},
    {"coLZH", 2},
    {"coLZH5", 4},
    // duplicates handling
    {"dupIgnore", 0},
    {"dupError", 2},
    {"dupAccept", 1},
    // label positions
    {"lpAbove", 0},
    {"lpLeft", 1},
    // field grid editors
    {"ctDBEdit", 0},
    {"ctDBComboBox", 1},
    // directory kinds
    {"dcMainPath", 0},
    {"dcDataDir", 1},
    {"dcMacroDir", 2},
    {"dcMediaDir", 3},
    {"dcReportDir", 4},
    {"dcTempDir", 5},
    {"dcSystemDir", 6},
    {"dcSysMacDir", 7},
    {"dcUsersDir", 8},
    {"dcUserDir", 9},
    {"dcUserMacDir", 10},
    {"dcModuleDir", 11},
    {"dcReportWorkDir", 12},
    // rich-text border styles
    {"rvbsLine", 0},
    {"rvbsRectangle", 1},
    {"rvbs3d", 2},
    // rich-text vertical alignment
    {"rvvaBaseline", 0},
    {"rvvaMiddle", 1},
};

// Negative throughout and not sorted by value, since the rows keep the registration order.
constexpr ByteConst kItemStyles[] = {
    {"rvsBreak", -1},       {"rvsPicture", -3},     {"rvsHotspot", -4},    {"rvsComponent", -5}, {"rvsBullet", -6},
    {"rvsHotPicture", -10}, {"rvsListMarker", -11}, {"rvsCheckpoint", -2}, {"rvsBack", -7},
};

// Ordinary 32-bit constants again, entered between the two one-byte families. Each group is a
// plain enumeration counting from 0, so these values are not meant to be added together.
constexpr IntConst kIntegersBeforeAttributes[] = {
    // rich-text table borders
    {"rvtbRaised", 0},
    {"rvtbLowered", 1},
    {"rvtbColor", 2},
    {"rvtbRaisedColor", 3},
    {"rvtbLoweredColor", 4},
    // page orientation
    {"poPortrait", 0},
    {"poLandscape", 1},
    // window states
    {"wsNormal", 0},
    {"wsMinimized", 1},
    {"wsMaximized", 2},
};

// Single bits that can be combined: a read-only hidden file has 1 + 2 = 3. faAnyFile is the sum of
// the other six, 1 + 2 + 4 + 8 + 16 + 32 = 63, and has to be changed with them.
constexpr ByteConst kFileAttributes[] = {
    {"faReadOnly", 1},   {"faHidden", 2},   {"faSysFile", 4},  {"faVolumeID", 8},
    {"faDirectory", 16}, {"faArchive", 32}, {"faAnyFile", 63},
};

// Bits again, so that one integer can name several parts: xttFieldDefs + xttData is 1 + 16 = 17,
// and all six together give 63.
constexpr IntConst kXmlParts[] = {
    {"xttFieldDefs", 1}, {"xttFieldProperties", 2}, {"xttFieldConstraints", 4},
    {"xttLongDefs", 8},  {"xttData", 16},           {"xttIndexDefs", 32},
};

// Taking the array by reference lets the compiler deduce N, so a table can grow without a count
// being kept beside it. Passing a plain pointer would lose the length, and the range loop would
// not compile.
template <std::size_t N>
void AddIntegers(TResConstList* list, const IntConst (&table)[N]) {
  // The rows are entered in table order, so the order inside each array is part of the
  // registration order too.
  for (const IntConst& c : table) list->AddConst(c.Name, kwInteger, Variant::FromInteger(c.Value));
}

// The same loop for the one-byte tables; only the way the Variant is made differs.
template <std::size_t N>
void AddBytes(TResConstList* list, const ByteConst (&table)[N]) {
  // The macro language sees kwInteger here as well. Only the Variant inside differs, because it is
  // built straight from a signed char and not through FromInteger.
  for (const ByteConst& c : table) list->AddConst(c.Name, kwInteger, Variant(c.Value));
}

}  // namespace

// The order of the tables is fixed and the same for runner and compiler. They add up to 3 + 142 +
// 9 + 10 + 7 + 6 = 177 names, the number given in the header, which has to follow when a row is
// added. A name that occurs twice raises the list's error at its second entry, with the earlier
// ones already in.
void RegisterConstants(TResConstList* list) {
  // The conversion to AnsiString makes the Variant hold a string and not a raw pointer.
  for (const char* name : kDatabaseNames) list->AddConst(name, kwString, Variant(AnsiString(name)));
  AddIntegers(list, kIntegersBeforeItemStyles);
  AddBytes(list, kItemStyles);
  AddIntegers(list, kIntegersBeforeAttributes);
  AddBytes(list, kFileAttributes);
  AddIntegers(list, kXmlParts);
}

// ---------------------------------------------------------------------------
// Streamable classes: the classes a macro form file may contain and a global
// variable may be created from, in their registration order. The component
// layers' own registrations follow and add the classes those layers hold
// besides (collections, items, actions of their own).

void RegisterStreamableClasses() {
  // Both hubs lead here, so this list runs again for each runner and compiler. A component class
  // left out of this list and of the registrations below cannot be created when a form file names
  // it.
  RegisterClasses({
      TForm::StaticClass(),
      TMainMenu::StaticClass(),
      TMenuItem::StaticClass(),
      TPopupMenu::StaticClass(),
      TLabel::StaticClass(),
      TEdit::StaticClass(),
      TMemo::StaticClass(),
      TButton::StaticClass(),
      TCheckBox::StaticClass(),
      TRadioButton::StaticClass(),
      TListBox::StaticClass(),
      TComboBox::StaticClass(),
      TGroupBox::StaticClass(),
      TRadioGroup::StaticClass(),
      TPanel::StaticClass(),
      TActionList::StaticClass(),
      TAction::StaticClass(),
      TDataSetCancel::StaticClass(),
      TDataSetDelete::StaticClass(),
      TDataSetEdit::StaticClass(),
      TDataSetFirst::StaticClass(),
      TDataSetInsert::StaticClass(),
      TDataSetLast::StaticClass(),
      TDataSetNext::StaticClass(),
      TDataSetPost::StaticClass(),
      TDataSetPrior::StaticClass(),
      TDataSetRefresh::StaticClass(),
      TMaskEdit::StaticClass(),
      TImage::StaticClass(),
      TShape::StaticClass(),
      TBevel::StaticClass(),
      TCheckListBox::StaticClass(),
      TSplitter::StaticClass(),
      TControlBar::StaticClass(),
      TPageControl::StaticClass(),
      TTabSheet::StaticClass(),
      TImageList::StaticClass(),
      TRichEdit::StaticClass(),
      TProgressBar::StaticClass(),
      TUpDown::StaticClass(),
      TDateTimePicker::StaticClass(),
      TMonthCalendar::StaticClass(),
      TStatusBar::StaticClass(),
      TStatusPanels::StaticClass(),
      TStatusPanel::StaticClass(),
      TToolBar::StaticClass(),
      TToolButton::StaticClass(),
      TDataSource::StaticClass(),
      TTable::StaticClass(),
      TQuery::StaticClass(),
      TBatchMove::StaticClass(),
      TDatabase::StaticClass(),
      TField::StaticClass(),
      TStringField::StaticClass(),
      TNumericField::StaticClass(),
      TIntegerField::StaticClass(),
      TDateTimeField::StaticClass(),
      TFloatField::StaticClass(),
      TBooleanField::StaticClass(),
      TDBGrid::StaticClass(),
      TDBNavigator::StaticClass(),
      TDBText::StaticClass(),
      TDBEdit::StaticClass(),
      TDBListBox::StaticClass(),
      TDBComboBox::StaticClass(),
      TDBCheckBox::StaticClass(),
      TDBRadioGroup::StaticClass(),
      TDBCtrlGrid::StaticClass(),
      TQuickRep::StaticClass(),
      TQRBand::StaticClass(),
      TQRLabel::StaticClass(),
      TQRShape::StaticClass(),
      TQRSubDetail::StaticClass(),
      TQRStringsBand::StaticClass(),
      TQRChildBand::StaticClass(),
      TQRGroup::StaticClass(),
      TQRSysData::StaticClass(),
      TQRDBText::StaticClass(),
      TQRExpr::StaticClass(),
      TQRMemo::StaticClass(),
      TQRExprMemo::StaticClass(),
      TQRRichText::StaticClass(),
      TQRDBRichText::StaticClass(),
      TQRImage::StaticClass(),
      TQRDBImage::StaticClass(),
      TQRCompositeReport::StaticClass(),
      TNotebook::StaticClass(),
      TzDBGrid::StaticClass(),
      TPdDBGrid::StaticClass(),
      TColorDBGrid::StaticClass(),
      TGroupBy::StaticClass(),
      TAnlExec::StaticClass(),
      TGrpTable::StaticClass(),
      TAnlTable::StaticClass(),
      TPDTable::StaticClass(),
      TGrpDBGrid::StaticClass(),
      TPQuery::StaticClass(),
      TFmMinMax::StaticClass(),
      TFmMacro::StaticClass(),
      TBslExec::StaticClass(),
      TQRDBLookupText::StaticClass(),
      TLookupLabel::StaticClass(),
      TBalTable::StaticClass(),
      TMTable::StaticClass(),
      TSldExec::StaticClass(),
      TQRCompositeReportEx::StaticClass(),
      TGlsTable::StaticClass(),
      TReturnEdit::StaticClass(),
      TReturnDBEdit::StaticClass(),
      TGrpDBText::StaticClass(),
      TBackUp::StaticClass(),
      TLookupDigit::StaticClass(),
      TQRDBLookupDigit::StaticClass(),
      TDBFieldGrid::StaticClass(),
      TRichViewBrowser::StaticClass(),
      TXMLFields::StaticClass(),
      TDataObject::StaticClass(),
      TRichViewHolder::StaticClass(),
      TRichView::StaticClass(),
      TRichViewEdit::StaticClass(),
      TRVStyle::StaticClass(),
      TRichViewRVData::StaticClass(),
      TRVTableCellData::StaticClass(),
      TRichViewXML::StaticClass(),
      TFlash::StaticClass(),
      TRxCalculator::StaticClass(),
      TPageManager::StaticClass(),
      TStrHolder::StaticClass(),
      TFormPlacement::StaticClass(),
      TFormStorage::StaticClass(),
      TComboEdit::StaticClass(),
      TFilenameEdit::StaticClass(),
      TDirectoryEdit::StaticClass(),
      TDateEdit::StaticClass(),
      TRxCalcEdit::StaticClass(),
      TCurrencyEdit::StaticClass(),
      TFontComboBox::StaticClass(),
      TColorComboBox::StaticClass(),
      TRxQuery::StaticClass(),
      TRxDBGrid::StaticClass(),
      TRxDBLookupList::StaticClass(),
      TRxDBLookupCombo::StaticClass(),
      TRxLookupEdit::StaticClass(),
      TDBDateEdit::StaticClass(),
      TRxDBCalcEdit::StaticClass(),
      TRxDBComboEdit::StaticClass(),
      TDBStatusLabel::StaticClass(),
      TRxDBComboBox::StaticClass(),
      TRAhtLabel::StaticClass(),
      TRAhtButton::StaticClass(),
      TChart::StaticClass(),
      TLineSeries::StaticClass(),
      TAreaSeries::StaticClass(),
      TPointSeries::StaticClass(),
      TBarSeries::StaticClass(),
      THorizBarSeries::StaticClass(),
      TPieSeries::StaticClass(),
      TFastLineSeries::StaticClass(),
      TChartShape::StaticClass(),
      TArrowSeries::StaticClass(),
      TGanttSeries::StaticClass(),
      TBubbleSeries::StaticClass(),
      TChartTitle::StaticClass(),
      TChartLegend::StaticClass(),
      TSeriesMarks::StaticClass(),
  });
  // From here on the layers add their own classes. One that is already in the list above may come
  // up again, since a repeated registration changes nothing.
  RegisterPackClasses();
  // A field read inside its data set's object (as the class library's
  // designer writes persistent fields) is one of that data set's fields.
  RegisterReadParent(TField::StaticClass(), [](TComponent* child, TComponent* parent) {
    // ObjectAs gives null when the parent is not a data set, and the field is then left unattached
    // without an error. The cast of the child is unchecked: it relies on this handler being
    // registered for TField, so it must not be reused for another class.
    if (auto* dataSet = ObjectAs<TDataSet>(parent)) static_cast<TField*>(child)->SetDataSet(dataSet);
  });
  // The report classes come after the read-parent rule and do not depend on it; that rule concerns
  // fields only.
  RegisterQRClasses();
  // The data grids, data-aware controls, dataset actions and RX data classes.
  RegisterDBControlClasses();
  // The remaining layers follow in fixed order. Keep new layers inside this function, so that
  // runner and compiler both get them.
  RegisterTableClasses();
  RegisterRichViewClasses();
  RegisterRichViewBrowserClasses();
  RegisterDataAwareControlClasses();
  RegisterXMLDataClasses();
}
