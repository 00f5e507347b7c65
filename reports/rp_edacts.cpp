// The report window's font, colour and background commands: each asks with
// the toolkit's font or colour dialog and applies the answer as a style of
// the document's sheet (derived from the style at the caret).
#include "reports/rp_edacts.h"

#include <QClipboard>
#include <QColorDialog>
#include <QFontDialog>
#include <QGuiApplication>
#include <QImage>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextTable>

#include "platform/os/atomicfile.h"
#include "platform/os/paths.h"
#include "platform/rtl/sysutils.h"
#include "platform/rv/qtbridge_richview.h"
#include "platform/rv/richview.h"
#include "platform/rv/rvactions.h"
#include "platform/rv/rvfile.h"
#include "platform/rv/rvstyle.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/qtstring.h"
#include "reports/rp_propdlg.h"

namespace {

// TColor keeps red in the low byte and blue in the third, the reverse of the usual RGB order: pure
// red gives 0x0000FF and pure blue 0xFF0000. Alpha is dropped.
TColor FromQColor(const QColor& c) { return static_cast<TColor>((c.blue() << 16) | (c.green() << 8) | c.red()); }

// The dialog cannot show clNone, so it opens on white in that case. Cancel comes back as an
// invalid colour; the answer is then false and `chosen` keeps its value.
bool AskColor(TColor current, TColor& chosen) {
  const QColor c = QColorDialog::getColor(current == clNone ? QColor(Qt::white) : rv::ToQColor(current));
  if (!c.isValid()) return false;
  chosen = FromQColor(c);
  return true;
}

// Null without a sheet or when the caret's style number is out of range, so callers need a
// default. The pointer leads into the sheet itself: read through it only, and make changes through
// DeriveTextStyle, or all text in that style would change.
TFontInfo* CurFont(TRichViewEdit* e) {
  TRVStyle* sheet = e->Style();
  const int n = e->CurTextStyleNo();
  if (!sheet || n < 0 || n >= sheet->TextStyles()->Count()) return nullptr;
  return sheet->TextStyles()->Items(n);
}

QTextBrowser* W(TRichViewEdit* e) { return e->Impl().widget; }

// The cells the table commands work on: the selected ones, else the one at
// the caret. False outside a table.
bool CellRange(TRichViewEdit* e, QTextTable*& table, int& row, int& rows, int& col, int& cols) {
  // A complex selection is one that spans several cells. Text selected inside a single cell does
  // not count, so it falls through to the one-cell case below.
  QTextCursor c = W(e)->textCursor();
  table = c.currentTable();
  if (!table) return false;
  if (c.hasComplexSelection()) {
    c.selectedTableCells(&row, &rows, &col, &cols);
    return true;
  }
  const QTextTableCell cell = table->cellAt(c);
  row = cell.row();
  col = cell.column();
  rows = cols = 1;
  return true;
}

// Calls `change` on the format of the cells CellRange yields and does nothing outside a table. The
// shared edit block makes the whole change one undo step.
void ChangeCells(TRichViewEdit* e, const std::function<void(QTextTableCellFormat&)>& change) {
  QTextTable* t = nullptr;
  int row = 0, rows = 0, col = 0, cols = 0;
  if (!CellRange(e, t, row, rows, col, cols)) return;
  QTextCursor edit(W(e)->document());
  edit.beginEditBlock();
  for (int r = row; r < row + rows; ++r)
    for (int c = col; c < col + cols; ++c) {
      QTextTableCell cell = t->cellAt(r, c);
      if (!cell.isValid()) continue;
      // This is a copy of the cell's format, so settings that `change` leaves alone survive, and
      // nothing happens to the cell until setFormat below.
      QTextTableCellFormat f = cell.format().toTableCellFormat();
      change(f);
      cell.setFormat(f);
    }
  edit.endEditBlock();
}

// Selects cells (r0, c0) to (r1, c1) of the table.
void SelectCells(TRichViewEdit* e, QTextTable* t, int r0, int c0, int r1, int c1) {
  // The anchor goes into the first cell and the moving end into the last; Qt widens a selection
  // across cells to the rectangle between them. With the same cell at both ends, that cell's
  // contents are selected.
  QTextCursor c(W(e)->document());
  c.setPosition(t->cellAt(r0, c0).firstPosition());
  c.setPosition(t->cellAt(r1, c1).lastPosition(), QTextCursor::KeepAnchor);
  W(e)->setTextCursor(c);
}

}  // namespace

// Only the blank is replaced. A percent sign already there stays as it is, so "a b%20c" becomes
// "a%20b%20c" and a second pass changes nothing.
AnsiString HyperlinkTarget(const AnsiString& target) {
  AnsiString out;
  for (char ch : target) {
    if (ch == ' ') out += "%20";
    else out += ch;
  }
  return out;
}

int DeriveTextStyle(TRichViewEdit* e, const std::function<void(TFontInfo&)>& change) {
  TRVStyle* sheet = e->Style();
  if (!sheet || sheet->TextStyles()->Count() == 0) return -1;
  TFontInfos* list = sheet->TextStyles();
  int base = e->CurTextStyleNo();
  // A caret without a valid style number starts from the first style; the count check above
  // guarantees there is one.
  if (base < 0 || base >= list->Count()) base = 0;
  // The change is made on a copy outside the sheet, because the base style may be in use by other
  // text that must keep its look.
  TFontInfos scratch;
  TFontInfo* want = scratch.Add();
  want->Assign(list->Items(base));
  change(*want);
  int found = -1;
  // Reusing an equal style keeps the sheet from growing each time the same font or colour is
  // chosen; the first match wins.
  for (int i = 0; i < list->Count() && found < 0; ++i)
    if (list->Items(i)->SameAs(*want)) found = i;
  if (found < 0) {
    list->Add()->Assign(want);
    found = list->Count() - 1;
  }
  e->ApplyTextStyle(found);
  return found;
}

// Creates the commands as named actions bound to `edit`. The handlers capture no editor but work
// on the one they are passed, and those that ask first change nothing when the user cancels.
void CreateReportEditorDialogActions(TComponent* owner, TRichViewEdit* edit) {
  auto add = [&](const char* name, std::function<void(TRichViewEdit*)> f) {
    auto* a = new TrvSimpleAction(owner, std::move(f));
    a->SetName(name);
    a->SetControl(edit);
  };
  add("rvActionFontEx1", [](TRichViewEdit* e) {
    TFontInfo* f = CurFont(e);
    // Without a valid style at the caret the dialog starts from Arial 10 with no attributes set.
    QFont font(QStringFromAnsi(f ? f->FontName : AnsiString("Arial")), f ? f->Size : 10);
    if (f) {
      font.setBold(f->Style.Contains(fsBold));
      font.setItalic(f->Style.Contains(fsItalic));
      font.setUnderline(f->Style.Contains(fsUnderline));
      font.setStrikeOut(f->Style.Contains(fsStrikeOut));
    }
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font);
    if (!ok) return;
    DeriveTextStyle(e, [&](TFontInfo& t) {
      t.FontName = AnsiFromQString(chosen.family());
      // Qt reports a point size of -1 for a font sized in pixels; the style then keeps its old
      // size.
      if (chosen.pointSize() > 0) t.Size = chosen.pointSize();
      // The set is built from empty, so attributes the user switched off disappear from the style
      // instead of being carried over.
      TFontStyles s;
      if (chosen.bold()) s.Include(fsBold);
      if (chosen.italic()) s.Include(fsItalic);
      if (chosen.underline()) s.Include(fsUnderline);
      if (chosen.strikeOut()) s.Include(fsStrikeOut);
      t.Style = s;
    });
  });
  add("rvActionFontColor1", [](TRichViewEdit* e) {
    TFontInfo* f = CurFont(e);
    TColor c = clNone;
    if (AskColor(f ? f->Color : clBlack, c)) DeriveTextStyle(e, [c](TFontInfo& t) { t.Color = c; });
  });
  add("rvActionFontBackColor1", [](TRichViewEdit* e) {
    TFontInfo* f = CurFont(e);
    TColor c = clNone;
    // Only the background colour differs from the caret's style in the derived one; font, size and
    // text colour come along from the base.
    if (AskColor(f ? f->BackColor : clNone, c)) DeriveTextStyle(e, [c](TFontInfo& t) { t.BackColor = c; });
  });
  // The dialog opens on white whatever colour the paragraph has now.
  add("rvActionParaColor1", [](TRichViewEdit* e) {
    TColor c = clNone;
    if (AskColor(clWhite, c)) e->ApplyParaChange([c](TParaInfo& p) { p.BackColor = c; });
  });
  add("rvActionPasteSpecial1", [](TRichViewEdit* e) {
    // The clipboard's plain text, in the style at the caret.
    const QString text = QGuiApplication::clipboard()->text();
    if (!text.isEmpty()) e->InsertText(AnsiFromQString(text));
  });
  add("rvActionFillColor1", [](TRichViewEdit* e) {
    TColor c = clNone;
    if (!AskColor(clWhite, c)) return;
    // Outside a table the same command colours the paragraph, just as rvActionParaColor1 does.
    if (!W(e)->textCursor().currentTable()) return e->ApplyParaChange([c](TParaInfo& p) { p.BackColor = c; });
    ChangeCells(e, [c](QTextTableCellFormat& f) {
      // The colour is stored twice, as Qt's background brush and as the TColor number in the
      // cell's own property. Both have to change together or they would disagree.
      f.setBackground(rv::ToQColor(c));
      f.setProperty(rv::kPropCellColor, static_cast<int>(c));
    });
  });
  add("rvActionReplace1", [](TRichViewEdit* e) {
    AnsiString what, with;
    // An empty search text ends the command like a cancel. The replacement below may be empty;
    // only cancel stops there.
    if (!InputQuery(AnsiFromUtf8("Заменить"), AnsiFromUtf8("Найти:"), what) || what.empty()) return;
    if (!InputQuery(AnsiFromUtf8("Заменить"), AnsiFromUtf8("Заменить на:"), with)) return;
    // A new cursor on a document stands at its beginning, so the search also covers text before
    // the user's caret.
    QTextCursor start(W(e)->document());
    W(e)->setTextCursor(start);
    while (e->SearchText(what, false, true)) e->InsertText(with);
  });
  add("rvActionInsertHyperlink1", [](TRichViewEdit* e) {
    // The selected text is offered as the link's text, and the user may edit it before the link is
    // made.
    AnsiString text = e->GetSelText(), target;
    if (!InputQuery(AnsiFromUtf8("Гиперссылка"), AnsiFromUtf8("Текст:"), text) || text.empty()) return;
    if (!InputQuery(AnsiFromUtf8("Гиперссылка"), AnsiFromUtf8("Адрес:"), target) || target.empty()) return;
    TRVStyle* sheet = e->Style();
    // An existing "Jump 1" style is used as it stands. Only when the sheet lacks one is a green
    // underlined jump style derived from the caret's style.
    int jump = sheet ? sheet->TextStyles()->FindStyleWithName("Jump 1") : -1;
    if (jump < 0)
      jump = DeriveTextStyle(e, [](TFontInfo& t) {
        t.StyleName = "Jump 1";
        t.Jump = true;
        t.Color = clGreen;
        t.Style.Include(fsUnderline);
      });
    // The link's text was taken from the selection and stands in for it, so the selection has to
    // go first or the words would appear twice.
    if (e->GetSelText().size()) e->DeleteSelection();
    e->InsertHotlink(text, jump, HyperlinkTarget(target));
  });
  add("rvActionColor1", [](TRichViewEdit* e) {
    TColor c = clNone;
    if (!AskColor(e->BackgroundColor(), c)) return;
    // The colour is written straight into the document's settings, so the new layout and the
    // modified mark have to be requested here.
    e->DocInfo.BackColor = c;
    e->Format();
    e->SetModified(true);
  });
}

void CreateReportEditorTableActions(TComponent* owner, TRichViewEdit* edit) {
  auto add = [&](const char* name, std::function<void(TRichViewEdit*)> f) {
    auto* a = new TrvSimpleAction(owner, std::move(f));
    a->SetName(name);
    a->SetControl(edit);
  };
  add("rvActionTableDeleteTable1", [](TRichViewEdit* e) {
    // Removing all rows of a Qt text table removes the table itself.
    if (QTextTable* t = W(e)->textCursor().currentTable()) t->removeRows(0, t->rows());
  });
  add("rvActionTableSelectTable1", [](TRichViewEdit* e) {
    if (QTextTable* t = W(e)->textCursor().currentTable()) SelectCells(e, t, 0, 0, t->rows() - 1, t->columns() - 1);
  });
  add("rvActionTableSelectRows1", [](TRichViewEdit* e) {
    QTextTable* t = nullptr;
    int row = 0, rows = 0, col = 0, cols = 0;
    // Keeps the rows of the range and widens it to all columns: with rows 1 and 2 selected in a
    // table of four columns, the selection runs from (1, 0) to (2, 3).
    if (CellRange(e, t, row, rows, col, cols)) SelectCells(e, t, row, 0, row + rows - 1, t->columns() - 1);
  });
  add("rvActionTableSelectCols1", [](TRichViewEdit* e) {
    QTextTable* t = nullptr;
    int row = 0, rows = 0, col = 0, cols = 0;
    // The counterpart for columns: the range keeps its columns and is stretched from the first row
    // to the last.
    if (CellRange(e, t, row, rows, col, cols)) SelectCells(e, t, 0, col, t->rows() - 1, col + cols - 1);
  });
  add("rvActionTableSelectCell1", [](TRichViewEdit* e) {
    QTextTable* t = nullptr;
    int row = 0, rows = 0, col = 0, cols = 0;
    // With several cells selected, only the top left one of the range stays selected.
    if (CellRange(e, t, row, rows, col, cols)) SelectCells(e, t, row, col, row, col);
  });
  // Pairs each command with the same alignment in two forms: the number kept in the cell's
  // property and Qt's own value.
  struct VAlign {
    const char* name;
    TRVCellVAlign value;
    QTextCharFormat::VerticalAlignment qt;
  };
  for (const VAlign& v : {VAlign{"rvActionTableCellVAlignTop1", rvcTop, QTextCharFormat::AlignTop},
                          VAlign{"rvActionTableCellVAlignMiddle1", rvcMiddle, QTextCharFormat::AlignMiddle},
                          VAlign{"rvActionTableCellVAlignBottom1", rvcBottom, QTextCharFormat::AlignBottom},
                          VAlign{"rvActionTableCellVAlignDefault1", rvcVDefault, QTextCharFormat::AlignNormal}}) {
    // `v` is captured by value because the list it comes from is gone once the loop ends, while
    // the action runs much later.
    add(v.name, [v](TRichViewEdit* e) {
      ChangeCells(e, [v](QTextTableCellFormat& f) {
        f.setVerticalAlignment(v.qt);
        f.setProperty(rv::kPropCellVAlign, static_cast<int>(v.value));
      });
    });
  }
  // Visible borders of the cells: bit 1 left, 2 top, 4 right, 8 bottom.
  struct Border {
    const char* name;
    // The borders the command acts on, as a mask of the bits above.
    int bits;
    // True makes `bits` the complete new set of borders; false flips just those bits and leaves
    // the others.
    bool all;
  };
  for (const Border& b :
       {Border{"rvActionTableCellLeftBorder1", 1, false}, Border{"rvActionTableCellTopBorder1", 2, false},
        Border{"rvActionTableCellRightBorder1", 4, false}, Border{"rvActionTableCellBottomBorder1", 8, false},
        Border{"rvActionTableCellAllBorders1", 15, true}, Border{"rvActionTableCellNoBorders1", 0, true}}) {
    add(b.name, [b](TRichViewEdit* e) {
      ChangeCells(e, [b](QTextTableCellFormat& f) {
        // A cell without the property counts as having all four borders, 15. The left border
        // command turns 15 into 14 (15 ^ 1), and a second use turns 14 back into 15.
        const int now = f.hasProperty(rv::kPropCellBorders) ? f.property(rv::kPropCellBorders).toInt() : 15;
        f.setProperty(rv::kPropCellBorders, b.all ? b.bits : now ^ b.bits);
      });
    });
  }
}

// ---------------------------------------------------------------------------

std::function<bool(AnsiString&)> InsertFileAnswer;
// While this or InsertFileAnswer is empty, the matching command opens a real file dialog.
std::function<bool(AnsiString&)> BackgroundFileAnswer;
std::function<void(const AnsiString&)> EditorActionMessage;

namespace {

void Say(const AnsiString& text) {
  if (EditorActionMessage) EditorActionMessage(text);
  else ShowMessage(text);
}

// The paragraph style at the caret (a copy), the first style when the caret
// has none.
bool CurPara(TRichViewEdit* e, TParaInfos& scratch, TParaInfo*& out) {
  TRVStyle* sheet = e->Style();
  if (!sheet || sheet->ParaStyles()->Count() == 0) return false;
  int n = e->CurParaStyleNo();
  if (n < 0 || n >= sheet->ParaStyles()->Count()) n = 0;
  // `out` points into `scratch`, so the caller has to keep `scratch` alive for as long as it uses
  // `out`. Being a copy, it can be edited without touching the sheet.
  out = scratch.Add();
  out->Assign(sheet->ParaStyles()->Items(n));
  return true;
}

// Runs a paragraph dialog on the caret's paragraph style and applies the answer.
void ParaDialog(TRichViewEdit* e, bool (*ask)(TParaInfo&)) {
  TParaInfos scratch;
  TParaInfo* p = nullptr;
  // The dialog edits the copy, so a cancel needs no undoing.
  if (!CurPara(e, scratch, p) || !ask(*p)) return;
  // The target takes over the whole edited copy, not only the settings the user changed in the
  // dialog.
  e->ApplyParaChange([p](TParaInfo& target) { target.Assign(p); });
}

// The list command: switches the caret's paragraphs to `kind`, or back to
// plain paragraphs when they already are of that kind.
void ToggleList(TRichViewEdit* e, TRVListKind kind) {
  TParaInfos scratch;
  TParaInfo* p = nullptr;
  if (!CurPara(e, scratch, p)) return;
  // The choice is made once, from the caret's paragraph. The bullet command on a numbered
  // paragraph gives bullets, and used again gives rvlNone.
  const TRVListKind want = p->ListKind == kind ? rvlNone : kind;
  e->ApplyParaChange([want](TParaInfo& t) { t.ListKind = want; });
}

}  // namespace

bool InsertFileAtCaret(TRichViewEdit* e, const AnsiString& fileName) {
  std::string bytes;
  if (!os::ReadNativeFile(os::NativePath(fileName), bytes)) return false;
  // The first four bytes decide the format, not the file's extension. A file shorter than that
  // compares unequal and is taken as text.
  if (bytes.compare(0, 4, kRVFMagic, 4) == 0) {
    // The file is read into a document of its own first, so a damaged one fails before
    // InsertDocument puts anything into the editor.
    TRVDocData data(e->Style());
    try {
      RVFRead(bytes, data, e->Style(), rvf_sInsertMerge, rvf_sInsertMerge, e->RVFOptions, nullptr);
    } catch (const ERVFError&) {
      return false;
    }
    e->InsertDocument(data);
  } else {
    // Plain text, one paragraph a line, in the style at the caret.
    AnsiString text;
    // Dropping CR leaves LF as the only line break, so "a\r\nb" goes in as "a\nb".
    for (char ch : bytes)
      if (ch != '\r') text += ch;
    e->InsertText(text);
  }
  e->SetModified(true);
  return true;
}

bool SetBackgroundPicture(TRichViewEdit* e, const AnsiString& fileName) {
  std::string bytes;
  // An empty name skips the reading and leaves `bytes` empty, which clears the picture below.
  if (!fileName.empty()) {
    if (!os::ReadNativeFile(os::NativePath(fileName), bytes)) return false;
    // The picture is decoded only to test it. What the document keeps is the file's own bytes, so
    // nothing is lost by encoding it again.
    if (QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size())).isNull())
      return false;
  }
  e->RVData();  // the edits into the items before the new layout
  // From here on nothing returns false: both checks come before the first change, so a bad file
  // leaves the old background in place.
  e->DocInfo.BackImage = std::move(bytes);
  e->Format();
  e->SetModified(true);
  return true;
}

void CreateReportEditorFormatActions(TComponent* owner, TRichViewEdit* edit) {
  auto add = [&](const char* name, std::function<void(TRichViewEdit*)> f) {
    auto* a = new TrvSimpleAction(owner, std::move(f));
    a->SetName(name);
    a->SetControl(edit);
  };
  add("rvActionFontOverline1", [](TRichViewEdit* e) {
    TFontInfo* f = CurFont(e);
    // A missing style counts as not overlined, so the command then switches overline on. The all
    // capitals command below follows the same rule.
    const bool on = !(f && f->Overline);
    DeriveTextStyle(e, [on](TFontInfo& t) { t.Overline = on; });
  });
  add("rvActionFontAllCaps1", [](TRichViewEdit* e) {
    TFontInfo* f = CurFont(e);
    const bool on = !(f && f->AllCaps);
    DeriveTextStyle(e, [on](TFontInfo& t) { t.AllCaps = on; });
  });
  add("rvActionParagraph1", [](TRichViewEdit* e) { ParaDialog(e, AskParagraph); });
  add("rvActionParaBorder1", [](TRichViewEdit* e) { ParaDialog(e, AskParaBorder); });
  add("rvActionParaList1", [](TRichViewEdit* e) {
    TParaInfos scratch;
    TParaInfo* p = nullptr;
    if (!CurPara(e, scratch, p)) return;
    TfmItemProps f(nullptr, AnsiFromUtf8("Маркеры и нумерация"));
    // The list kind doubles as the index of the choice, so the entries have to stay in the order
    // of TRVListKind, from rvlNone to rvlNumber.
    f.AddChoice("cbList", "Список", {"Нет", "Маркеры", "Нумерация"}, static_cast<int>(p->ListKind));
    if (!f.Execute()) return;
    const int k = f.ChoiceValue("cbList");
    // An answer outside the enumeration is dropped here, before the cast below could turn it into
    // an invalid list kind.
    if (k < rvlNone || k > rvlNumber) return;
    e->ApplyParaChange([k](TParaInfo& t) { t.ListKind = static_cast<TRVListKind>(k); });
  });
  add("rvActionParaBullets1", [](TRichViewEdit* e) { ToggleList(e, rvlBullet); });
  add("rvActionParaNumbering1", [](TRichViewEdit* e) { ToggleList(e, rvlNumber); });
  add("rvActionWordWrap1", [](TRichViewEdit* e) {
    TParaInfos scratch;
    TParaInfo* p = nullptr;
    if (!CurPara(e, scratch, p)) return;
    // The new value is worked out once from the caret's paragraph and then assigned, not flipped
    // again in the style being changed.
    const bool noWrap = !p->NoWrap;
    e->ApplyParaChange([noWrap](TParaInfo& t) { t.NoWrap = noWrap; });
  });
  add("rvActionItemProperties1", [](TRichViewEdit* e) {
    // The picture at the caret, else the table the caret is in.
    TRVVAlign v = rvvaBaseline;
    if (e->GetCurrentPictureVAlign(v)) {
      if (AskPictureProperties(v)) e->SetCurrentPictureVAlign(v);
      // Returns after a cancel too, so the table's dialog does not follow the picture's when the
      // picture stands in a cell.
      return;
    }
    // A temporary that carries the properties from the editor to the dialog and back; the table
    // itself changes only after the dialog is accepted.
    TRVTableItemInfo t(0, 0, nullptr);
    if (e->GetCurrentTableProperties(t) && AskTableProperties(t)) e->SetCurrentTableProperties(t);
  });
  add("rvActionTableProperties1", [](TRichViewEdit* e) {
    TRVTableItemInfo t(0, 0, nullptr);
    // Goes straight to the table, so its properties can be reached even with a picture at the
    // caret.
    if (e->GetCurrentTableProperties(t) && AskTableProperties(t)) e->SetCurrentTableProperties(t);
  });
  add("rvActionTableGrid1", [](TRichViewEdit* e) { e->SetShowGridLines(!e->ShowGridLines()); });
  add("rvActionBackground1", [](TRichViewEdit* e) {
    AnsiString file;
    if (BackgroundFileAnswer) {
      // A false answer is a cancel and ends the command without a message. An empty name with true
      // goes on and removes the picture.
      if (!BackgroundFileAnswer(file)) return;
    } else {
      TOpenDialog dialog(nullptr);
      dialog.Filter = AnsiFromUtf8("Рисунки (*.bmp;*.jpg;*.jpeg;*.png)|*.bmp;*.jpg;*.jpeg;*.png");
      if (!dialog.Execute()) return;
      file = dialog.FileName;
    }
    // Only a file that could not be used gets here with false, so the message names it; the
    // document is unchanged.
    if (!SetBackgroundPicture(e, file)) Say(AnsiFromUtf8("Не удалось открыть рисунок ") + file);
  });
  add("rvActionInsertFile1", [](TRichViewEdit* e) {
    AnsiString file;
    // Follows the same pattern as the background command: hook or dialog, silence on cancel, and a
    // message only when the insert itself fails.
    if (InsertFileAnswer) {
      if (!InsertFileAnswer(file)) return;
    } else {
      TOpenDialog dialog(nullptr);
      dialog.Filter = "RichView Files (*.rvf)|*.rvf|Text Files (*.txt)|*.txt|All Files (*.*)|*.*";
      if (!dialog.Execute()) return;
      file = dialog.FileName;
    }
    if (!InsertFileAtCaret(e, file)) Say(AnsiFromUtf8("Не удалось вставить файл ") + file);
  });
}
