// The report window's commands that ask through the toolkit's font and
// colour dialogs: font (rvActionFontEx1), text colour (rvActionFontColor1),
// text background colour (rvActionFontBackColor1) and the document's
// background colour (rvActionColor1), paragraph background colour
// (rvActionParaColor1), fill colour of cells or paragraph (rvActionFillColor1),
// paste as text (rvActionPasteSpecial1), replace (rvActionReplace1) and
// hyperlinks (rvActionInsertHyperlink1); and the table commands that select cells,
// delete the table, align cells vertically and switch cell borders.
#pragma once

#include <functional>

#include "platform/rtl/ansistring.h"

class TComponent;
class TRichViewEdit;
class TFontInfo;
class TParaInfo;

void CreateReportEditorDialogActions(TComponent* owner, TRichViewEdit* edit);
// Overline and all capitals, the paragraph and border dialogs, lists,
// word wrap, object properties, file insert, table grid lines and table
// properties.
void CreateReportEditorFormatActions(TComponent* owner, TRichViewEdit* edit);
// When set, answers the insert-file command's open dialog (tests): false
// is cancel.
extern std::function<bool(AnsiString& fileName)> InsertFileAnswer;
// Likewise for the background picture command (an empty name with true
// removes the picture).
extern std::function<bool(AnsiString& fileName)> BackgroundFileAnswer;
// Sets the document's background picture from a picture file (BMP, JPEG,
// PNG); an empty name removes it. False (nothing changed) when the file
// cannot be read or is no picture.
bool SetBackgroundPicture(TRichViewEdit* edit, const AnsiString& fileName);
// When set, hears the format commands' messages instead of a message box.
extern std::function<void(const AnsiString& text)> EditorActionMessage;
// Inserts a file at the caret: an RVF document (its styles merged into the
// sheet), else the file's text. False (nothing inserted) when the file
// cannot be read or is a damaged RVF document.
bool InsertFileAtCaret(TRichViewEdit* edit, const AnsiString& fileName);
void CreateReportEditorTableActions(TComponent* owner, TRichViewEdit* edit);
// A hyperlink's target as the link's tag: blanks written as "%20".
AnsiString HyperlinkTarget(const AnsiString& target);
// Applies at the caret the text style equal to the caret's with `change`
// applied (added to the sheet when it has none). The style's number, -1
// without a sheet.
int DeriveTextStyle(TRichViewEdit* edit, const std::function<void(TFontInfo&)>& change);
