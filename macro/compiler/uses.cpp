// Entering a used module's exports as imported functions.
#include "macro/compiler/uses.h"

#include "macro/compiler/compiler.h"
#include "macro/compiler/impexplist.h"

// Each export is looked up under its decorated key before it is added, so a clash stops the import
// at that export, and this loop does not take back the ones entered earlier.
void ImportModuleExports(Compiler& compiler, const AnsiString& moduleName, const TImpExpList& exports) {
  for (int i = 0; i < exports.Count(); ++i) {
    const TImpExpItem& exp = *exports.Items(i);
    AnsiString key(1, '_');
    key += exp.FuncName;
    key += "_fn";
    // An export Foo is looked up as "_Foo_fn", but the message shows the plain Foo.
    if (compiler.FindIdent(key) != nullptr) compiler.SyntaxError(Mres::Fmt(Mres::var_already, {exp.FuncName}));
    TIdentListItem* item =
        compiler.AddFunction(key, exp.Address, fnImported, exp.FuncName, exp.ResultDesc.TypeName);
    item->ParamCount = exp.ParamCount;
    item->IsGlobal = 1;
    item->ModuleName = moduleName;
    // The second bound keeps p inside the parameter arrays whatever count the export carries.
    for (int p = 0; p < exp.ParamCount && p < kMaxParams; ++p) {
      const ArgType& from = exp.Params[static_cast<std::size_t>(p)];
      item->Params[static_cast<std::size_t>(p)] = ArgType(from.TypeName, from.Mode, from.VarName);
    }
  }
}
