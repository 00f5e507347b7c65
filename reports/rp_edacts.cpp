// The report window's font, colour and background commands: each asks with
// the toolkit's font or colour dialog and applies the answer as a style of
// the document's sheet (derived from the style at the caret).
#include "reports/rp_edacts.h"

#include <QColorDialog>
#include <QFontDialog>

#include "platform/rv/richview.h"
#include "platform/rv/richview_p.h"
#include "platform/rv/rvactions.h"
#include "platform/rv/rvstyle.h"
#include "platform/vcl/qtstring.h"

namespace {

TColor FromQColor(const QColor& c) { return static_cast<TColor>((c.blue() << 16) | (c.green() << 8) | c.red()); }

bool AskColor(TColor current, TColor& chosen) {
  const QColor c = QColorDialog::getColor(current == clNone ? QColor(Qt::white) : rv::ToQColor(current));
  if (!c.isValid()) return false;
  chosen = FromQColor(c);
  return true;
}

TFontInfo* CurFont(TRichViewEdit* e) {
  TRVStyle* sheet = e->Style();
  const int n = e->CurTextStyleNo();
  if (!sheet || n < 0 || n >= sheet->TextStyles()->Count()) return nullptr;
  return sheet->TextStyles()->Items(n);
}

}  // namespace

int DeriveTextStyle(TRichViewEdit* e, const std::function<void(TFontInfo&)>& change) {
  TRVStyle* sheet = e->Style();
  if (!sheet || sheet->TextStyles()->Count() == 0) return -1;
  TFontInfos* list = sheet->TextStyles();
  int base = e->CurTextStyleNo();
  if (base < 0 || base >= list->Count()) base = 0;
  TFontInfos scratch;
  TFontInfo* want = scratch.Add();
  want->Assign(list->Items(base));
  change(*want);
  int found = -1;
  for (int i = 0; i < list->Count() && found < 0; ++i)
    if (list->Items(i)->SameAs(*want)) found = i;
  if (found < 0) {
    list->Add()->Assign(want);
    found = list->Count() - 1;
  }
  e->ApplyTextStyle(found);
  return found;
}

void CreateReportEditorDialogActions(TComponent* owner, TRichViewEdit* edit) {
  auto add = [&](const char* name, std::function<void(TRichViewEdit*)> f) {
    auto* a = new TrvSimpleAction(owner, std::move(f));
    a->SetName(name);
    a->SetControl(edit);
  };
  add("rvActionFontEx1", [](TRichViewEdit* e) {
    TFontInfo* f = CurFont(e);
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
      if (chosen.pointSize() > 0) t.Size = chosen.pointSize();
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
    if (AskColor(f ? f->BackColor : clNone, c)) DeriveTextStyle(e, [c](TFontInfo& t) { t.BackColor = c; });
  });
  add("rvActionColor1", [](TRichViewEdit* e) {
    TColor c = clNone;
    if (!AskColor(e->BackgroundColor(), c)) return;
    e->DocInfo.BackColor = c;
    e->Format();
    e->SetModified(true);
  });
}
