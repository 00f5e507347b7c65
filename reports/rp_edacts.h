// The report window's commands that ask through the toolkit's font and
// colour dialogs: font (rvActionFontEx1), text colour (rvActionFontColor1),
// text background colour (rvActionFontBackColor1) and the document's
// background colour (rvActionColor1).
#pragma once

#include <functional>

class TComponent;
class TRichViewEdit;
class TFontInfo;

void CreateReportEditorDialogActions(TComponent* owner, TRichViewEdit* edit);
// Applies at the caret the text style equal to the caret's with `change`
// applied (added to the sheet when it has none). The style's number, -1
// without a sheet.
int DeriveTextStyle(TRichViewEdit* edit, const std::function<void(TFontInfo&)>& change);
