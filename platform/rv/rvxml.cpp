// Reading and writing XML pages through the XML tree: block elements (p,
// hr, table, pagebreak) at the top and in table cells, runs (t, a, img)
// inside paragraphs; styles by name or number of the viewer's sheet.
#include "platform/rv/rvxml.h"

#include <QByteArray>

#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"
#include "platform/rv/richview.h"
#include "platform/rv/rvstyle.h"
#include "platform/xml/xmltree.h"

namespace {

// Converts between a viewer's item list and an XML tree, in both directions. Loading parses the
// text into a tree, checks the root element, clears the document and lets one PageReader walk the
// tree and append items. Saving runs one PageWriter over the items to build a tree, which then
// goes to a file or a string. Both walkers call themselves again for table cells, since a cell
// holds items just as the document does. State that must last across the whole page, the pending
// page break and the picture counter, therefore lives in the walker and not in its calls.
struct PageReader {
  TRichViewXML& owner;
  TRVStyle* style;
  bool pendingPageBreak = false;

  // Resolves the style attribute: a number of 0 or more is taken as it is, other text is looked up
  // by name. "3" gives 3, while "Title" fails the conversion, becomes -1 and goes to the name
  // search. A missing attribute, an unknown name or a view without a style sheet gives def.
  int TextStyle(const TXMLTag& tag, int def) const {
    AnsiString v = tag.Attr()->Value("style");
    if (v.empty()) return def;
    int n = StrToIntDef(v, -1);
    if (n >= 0) return n;
    int found = style ? style->TextStyles()->FindStyleWithName(v) : -1;
    return found >= 0 ? found : def;
  }
  // Follows the same number-then-name order as TextStyle, with paragraph style 0 as the fallback.
  int ParaStyle(const TXMLTag& tag) const {
    AnsiString v = tag.Attr()->Value("para");
    if (v.empty()) return 0;
    int n = StrToIntDef(v, -1);
    if (n >= 0) return n;
    int found = style ? style->ParaStyles()->FindStyleWithName(v) : -1;
    return found >= 0 ? found : 0;
  }
  // Links without a style of their own need one that is marked Jump, so the lowest such index is
  // used. Without one the result is 0, an ordinary style number.
  int FirstJumpStyle() const {
    if (style)
      for (int i = 0; i < style->TextStyles()->Count(); ++i)
        if (style->TextStyles()->Items(i)->Jump) return i;
    return 0;
  }
  AnsiString TagOf(const TXMLTag& tag) const { return owner.LoadTags ? tag.Attr()->Value("tag") : AnsiString(); }

  // The caller passes the item count from before its element was read. If the element added
  // nothing, from equals ItemCount and the break stays pending for a later element; otherwise the
  // first new item takes it and the flag is cleared, so one break marks one item.
  void MarkBreak(TCustomRVData& data, int from) {
    if (pendingPageBreak && from < data.ItemCount()) {
      data.GetItem(from)->PageBreakBefore = true;
      pendingPageBreak = false;
    }
  }

  void Unknown(TXMLTag& tag, TCustomRVData& data) {
    if (owner.OnUnknownTag) owner.OnUnknownTag(&owner, &tag, &data);
  }

  // A picture file named by the page: below the page's directory only.
  TGraphic* Picture(const TXMLTag& tag) {
    // Embedded data wins over src. The class attribute matters for embedded data alone, because a
    // file's class comes from its extension.
    AnsiString data = tag.Attr()->Value("data");
    AnsiString cls = tag.Attr()->Value("class", "TBitmap");
    // Holds the picture while it loads, so an exception from loading frees it. release() then
    // hands it to the caller.
    std::unique_ptr<TGraphic> g;
    auto make = [&](const AnsiString& name) {
      // The two common classes are resolved directly and other names through the class registry. A
      // name taken from the page may stand for something that is no picture, hence the TGraphic
      // check before an object is created.
      TClass c = name == "TBitmap" ? TBitmap::StaticClass() : name == "TJPEGImage" ? TJPEGImage::StaticClass() : GetClass(name);
      if (!c || !c->InheritsFrom(TGraphic::StaticClass()) || !c->CanCreate()) throw ERVXMLError("Unknown picture class " + name);
      g.reset(dynamic_cast<TGraphic*>(c->Create()));
      if (!g) throw ERVXMLError("Unknown picture class " + name);
    };
    if (!data.empty()) {
      QByteArray bytes = QByteArray::fromBase64(QByteArray(data.data(), static_cast<qsizetype>(data.size())));
      make(cls);
      TStringStream ss(AnsiString(bytes.constData(), static_cast<std::size_t>(bytes.size())));
      g->LoadFromStream(&ss);
      return g.release();
    }
    AnsiString src = tag.Attr()->Value("src");
    if (src.empty()) return nullptr;
    // Slashes are unified before the test below, which then has to look for a leading backslash
    // only. The search for ".." is a plain substring match, so a name such as "a..b.bmp" is
    // refused as well.
    for (char& ch : src)
      if (ch == '/') ch = '\\';
    if (src[0] == '\\' || src.find(':') != AnsiString::npos || src.find("..") != AnsiString::npos)
      throw ERVXMLError("Picture outside the page's folder: " + src);
    AnsiString file = owner.BaseFilePath() + src;
    // Raised before the file is opened, so the host can still put the file in place. The path is
    // passed as const and is used unchanged afterwards.
    if (owner.OnLoadResource) owner.OnLoadResource(&owner, file);
    // Upper case makes ".jpg" and ".JPG" equal. Extensions other than the two JPEG ones are loaded
    // as a bitmap.
    AnsiString ext = AnsiUpperCase(ExtractFileExt(file));
    make(ext == ".JPG" || ext == ".JPEG" ? "TJPEGImage" : "TBitmap");
    g->LoadFromFile(file);
    return g.release();
  }

  void Paragraph(TXMLTag& p, TCustomRVData& data) {
    int para = ParaStyle(p);
    int from = data.ItemCount();
    bool first = true;
    // Hands out the paragraph style once and -1 after that, where -1 continues the current
    // paragraph. Three runs in a paragraph of style 2 are added with 2, -1 and -1.
    auto next = [&]() {
      int r = first ? para : -1;
      first = false;
      return r;
    };
    // Without child elements the text of p itself is the single run. With children, only the
    // children are read.
    if (p.Items()->Count() == 0) {
      data.AddNL(p.Value, TextStyle(p, 0), next(), TagOf(p));
    } else {
      for (int i = 0; i < p.Items()->Count(); ++i) {
        TXMLTag& run = *p.Items()->Items(i);
        if (AnsiSameText(run.Name, "t")) {
          data.AddNL(run.Value, TextStyle(run, 0), next(), TagOf(run));
        } else if (AnsiSameText(run.Name, "a")) {
          data.AddNL(run.Value, TextStyle(run, FirstJumpStyle()), next(), TagOf(run));
        } else if (AnsiSameText(run.Name, "img")) {
          TGraphic* g = Picture(run);
          AnsiString name = run.Attr()->Value("alt");
          TRVVAlign va = AnsiSameText(run.Attr()->Value("valign"), "middle") ? rvvaMiddle : rvvaBaseline;
          // Leaves before next() is called, so a picture without a source does not use up the
          // paragraph start and the following run still opens the paragraph.
          if (!g) continue;
          if (run.Attr()->Value("hot") == "1") data.AddHotPicture(name, g, next(), va, TagOf(run));
          else data.AddPictureEx(name, g, next(), va, TagOf(run));
        } else {
          // The host's handler may or may not add items. Only a grown item count shows that the
          // paragraph has begun, so later runs continue it.
          int before = data.ItemCount();
          Unknown(run, data);
          if (data.ItemCount() > before) first = false;
        }
      }
      // No run produced an item, so an empty text item keeps the paragraph and its style in the
      // document.
      if (first) data.AddNL("", 0, para);
    }
    MarkBreak(data, from);
  }

  void Table(TXMLTag& t, TCustomRVData& data, int depth) {
    // The outermost table has depth 0 and each cell adds 1, so 17 levels are read and the next one
    // is refused. This bounds the recursion between Table and Blocks.
    if (depth > 16) throw ERVXMLError("Tables nested too deep");
    int rows = 0, cols = 0;
    // The first pass only measures, because AddTable needs the final size. The column count is the
    // widest sum of colspans in a row: rows with spans 2+1 and 1+1 give 3 columns. Places covered
    // by a rowspan from above are not counted for the row below.
    for (int i = 0; i < t.Items()->Count(); ++i) {
      TXMLTag& tr = *t.Items()->Items(i);
      if (!AnsiSameText(tr.Name, "tr")) continue;
      ++rows;
      int span = 0;
      for (int j = 0; j < tr.Items()->Count(); ++j)
        if (AnsiSameText(tr.Items()->Items(j)->Name, "td")) span += std::max(1, StrToIntDef(tr.Items()->Items(j)->Attr()->Value("colspan"), 1));
      cols = std::max(cols, span);
    }
    // The upper limits apply before the table and the grid of taken places are allocated.
    if (rows == 0 || cols == 0 || rows > 10000 || cols > 1000) throw ERVXMLError("A table without rows or cells");
    int from = data.ItemCount();
    TRVTableItemInfo* table = data.AddTable(rows, cols);
    table->BorderWidth = StrToIntDef(t.Attr()->Value("border"), 0);
    // A missing cellborder falls back to the table border just read, so the order of these two
    // lines matters.
    table->CellBorderWidth = StrToIntDef(t.Attr()->Value("cellborder"), table->BorderWidth);
    table->BorderStyle = rvtbColor;
    table->CellBorderStyle = rvtbColor;
    table->CellPadding = StrToIntDef(t.Attr()->Value("cellpadding"), table->CellPadding);
    table->BestWidth = StrToIntDef(t.Attr()->Value("width"), 0);
    table->Tag = TagOf(t);
    // Places taken by merged cells from rows above.
    std::vector<std::vector<bool>> taken(static_cast<std::size_t>(rows), std::vector<bool>(static_cast<std::size_t>(cols)));
    int r = 0;
    for (int i = 0; i < t.Items()->Count(); ++i) {
      TXMLTag& tr = *t.Items()->Items(i);
      if (!AnsiSameText(tr.Name, "tr")) continue;
      int c = 0;
      for (int j = 0; j < tr.Items()->Count(); ++j) {
        TXMLTag& td = *tr.Items()->Items(j);
        if (!AnsiSameText(td.Name, "td")) continue;
        while (c < cols && taken[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]) ++c;
        // Reached when the skipping above has run past the last column, so the row has no free
        // place left for this cell.
        if (c >= cols) throw ERVXMLError("Too many cells in a table row");
        int cs = std::max(1, StrToIntDef(td.Attr()->Value("colspan"), 1));
        int rs = std::max(1, StrToIntDef(td.Attr()->Value("rowspan"), 1));
        // Spans are cut to the grid: a colspan of 5 at column 2 of 4 columns becomes 2. This keeps
        // the marking loop below inside taken.
        cs = std::min(cs, cols - c);
        rs = std::min(rs, rows - r);
        for (int rr = r; rr < r + rs; ++rr)
          for (int cc = c; cc < c + cs; ++cc) {
            // A cell starts at a free place, but its span can still run into a rowspan from an
            // earlier row. For example, a colspan of 2 at column 0 collides when column 1 is
            // already covered from above.
            if (taken[static_cast<std::size_t>(rr)][static_cast<std::size_t>(cc)]) throw ERVXMLError("Merged table cells overlap");
            taken[static_cast<std::size_t>(rr)][static_cast<std::size_t>(cc)] = true;
          }
        // MergeCells takes the column span before the row span. Merging comes first so that
        // Cells(r, c) then returns the cell that is to be filled.
        if (cs > 1 || rs > 1) table->MergeCells(r, c, cs, rs);
        TRVTableCellData* cell = table->Cells(r, c);
        cell->BestWidth = StrToIntDef(td.Attr()->Value("width"), 0);
        AnsiString color = td.Attr()->Value("color");
        if (!color.empty()) cell->Color = StrToIntDef(color, clNone);
        // A cell with bare text gets one text item, and its own style and para attributes apply.
        // With child elements the cell is read like a small page.
        if (td.Items()->Count() == 0 && !td.Value.empty()) cell->AddNL(td.Value, TextStyle(td, 0), ParaStyle(td));
        else Blocks(td, *cell, depth + 1);
        // Each cell ends up with at least one item, even if its elements added none.
        if (cell->ItemCount() == 0) cell->AddNL("", 0, 0);
        c += cs;
      }
      ++r;
    }
    // Places no cell claimed stay single empty cells.
    for (int rr = 0; rr < rows; ++rr)
      for (int cc = 0; cc < cols; ++cc)
        if (TRVTableCellData* cell = table->Cells(rr, cc); cell && cell->ItemCount() == 0) cell->AddNL("", 0, 0);
    MarkBreak(data, from);
  }

  void Blocks(TXMLTag& parent, TCustomRVData& data, int depth) {
    for (int i = 0; i < parent.Items()->Count(); ++i) {
      TXMLTag& tag = *parent.Items()->Items(i);
      if (AnsiSameText(tag.Name, "p")) {
        Paragraph(tag, data);
      } else if (AnsiSameText(tag.Name, "hr")) {
        int from = data.ItemCount();
        // The width is held between 1 and 255 because it is stored in an unsigned char; 300 would
        // otherwise wrap to 44.
        data.AddBreakEx(static_cast<unsigned char>(std::clamp(StrToIntDef(tag.Attr()->Value("width"), 1), 1, 255)),
                        rvbsLine, StrToIntDef(tag.Attr()->Value("color"), clNone), TagOf(tag));
        MarkBreak(data, from);
      } else if (AnsiSameText(tag.Name, "table")) {
        Table(tag, data, depth);
      } else if (AnsiSameText(tag.Name, "pagebreak")) {
        // Adds no item. The flag waits for the next element that does.
        pendingPageBreak = true;
      } else {
        int from = data.ItemCount();
        Unknown(tag, data);
        MarkBreak(data, from);
      }
    }
  }
};

// ---------------------------------------------------------------------------
struct PageWriter {
  TRichViewXML& owner;
  AnsiString fileName;  // for pictures saved beside the page
  // Counts over the whole page, nested cells included, so picture file names do not repeat within
  // a page.
  int pictures = 0;

  // Writes the items from first up to but not including last into one p element. An item that is
  // neither text nor a picture with an image adds no element.
  void Runs(TXMLTag& p, const TCustomRVData& data, int first, int last) {
    const TRVStyle* style = data.GetRVStyle();
    for (int i = first; i < last; ++i) {
      const TCustomRVItemInfo* item = data.GetItem(i);
      if (item->StyleNo >= 0) {
        // The range check comes before Items, so a style number beyond the sheet is written as
        // plain text.
        bool jump = style && item->StyleNo < style->TextStyles()->Count() && style->TextStyles()->Items(item->StyleNo)->Jump;
        TXMLTag* run = p.Items()->Add(jump ? "a" : "t");
        run->Attr()->Add("style", IntToStr(item->StyleNo));
        if (!item->Tag.empty()) run->Attr()->Add("tag", item->Tag);
        run->Value = item->Text;
      } else if (auto* g = dynamic_cast<const TRVGraphicItemInfo*>(item); g && g->Image) {
        TXMLTag* img = p.Items()->Add("img");
        if (!item->Text.empty()) img->Attr()->Add("alt", item->Text);
        AnsiString cls = g->Image->ClassType()->Name;
        if (owner.SaveImagesToFiles && !fileName.empty()) {
          AnsiString ext = cls == "TJPEGImage" ? ".jpg" : ".bmp";
          // Saving "book.xml" names the first JPEG picture "book_1.jpg". Only the bare name goes
          // into src, because the reader puts the page's directory in front of it.
          AnsiString name = ChangeFileExt(ExtractFileName(fileName), "") + "_" + IntToStr(++pictures) + ext;
          g->Image->SaveToFile(ExtractFilePath(fileName) + name);
          img->Attr()->Add("src", name);
        } else {
          TMemoryStream ms;
          g->Image->SaveToStream(&ms);
          QByteArray b64 = QByteArray(ms.Memory(), static_cast<qsizetype>(ms.Size())).toBase64();
          // Embedded data has no extension to tell its type, so the class name is stored for the
          // reader to create the right object.
          img->Attr()->Add("class", cls);
          img->Attr()->Add("data", AnsiString(b64.constData(), static_cast<std::size_t>(b64.size())));
        }
        if (item->StyleNo == rvsHotPicture) img->Attr()->Add("hot", "1");
        if (g->VAlign == rvvaMiddle) img->Attr()->Add("valign", "middle");
        if (!item->Tag.empty()) img->Attr()->Add("tag", item->Tag);
      }
    }
  }

  void Blocks(TXMLTag& parent, const TCustomRVData& data) {
    int i = 0;
    while (i < data.ItemCount()) {
      const TCustomRVItemInfo* item = data.GetItem(i);
      // Goes in front of the element it belongs to, as the reader carries the break forward to the
      // next item.
      if (item->PageBreakBefore) parent.Items()->Add("pagebreak");
      if (item->StyleNo == rvsBreak) {
        auto* b = static_cast<const TRVBreakItemInfo*>(item);
        TXMLTag* hr = parent.Items()->Add("hr");
        hr->Attr()->Add("width", IntToStr(b->LineWidth));
        if (b->Color != clNone) hr->Attr()->Add("color", IntToStr(b->Color));
        ++i;
        continue;
      }
      if (auto* t = dynamic_cast<const TRVTableItemInfo*>(item)) {
        TXMLTag* table = parent.Items()->Add("table");
        table->Attr()->Add("border", IntToStr(t->BorderWidth));
        table->Attr()->Add("cellborder", IntToStr(t->CellBorderWidth));
        table->Attr()->Add("cellpadding", IntToStr(t->CellPadding));
        if (t->BestWidth) table->Attr()->Add("width", IntToStr(t->BestWidth));
        for (int r = 0; r < t->RowCount(); ++r) {
          TXMLTag* tr = table->Items()->Add("tr");
          for (int c = 0; c < t->ColCount(); ++c) {
            const TRVTableCellData* cell = t->Cells(r, c);
            // A place without a cell of its own writes no td. On reading, the grid of taken places
            // moves the following cells back to their columns.
            if (!cell) continue;
            TXMLTag* td = tr->Items()->Add("td");
            if (cell->ColSpan() > 1) td->Attr()->Add("colspan", IntToStr(cell->ColSpan()));
            if (cell->RowSpan() > 1) td->Attr()->Add("rowspan", IntToStr(cell->RowSpan()));
            if (cell->BestWidth) td->Attr()->Add("width", IntToStr(cell->BestWidth));
            if (cell->Color != clNone) td->Attr()->Add("color", IntToStr(cell->Color));
            Blocks(*td, *cell);
          }
        }
        ++i;
        continue;
      }
      // Gathers one paragraph: the item at i and the followers marked SameAsPrev. If items 5 and 6
      // continue item 4, end becomes 7 and the loop goes on there. Tables and breaks end the run
      // because they are written as blocks of their own.
      int end = i + 1;
      while (end < data.ItemCount() && data.GetItem(end)->SameAsPrev && data.GetItem(end)->StyleNo != rvsTable &&
             data.GetItem(end)->StyleNo != rvsBreak)
        ++end;
      TXMLTag* p = parent.Items()->Add("p");
      p->Attr()->Add("para", IntToStr(item->ParaNo));
      Runs(*p, data, i, end);
      i = end;
    }
  }
};

}  // namespace

ZOT_CLASS_INFO(TRichViewXML) {
  // Set through the setter, so that a view assigned by property also gets its free notification.
  c.Property("RichView", &TRichViewXML::RichView, &TRichViewXML::SetRichView);
  c.Property("RootElement", &TRichViewXML::RootElement);
  c.Property("Encoding", &TRichViewXML::Encoding);
  c.Property("LoadTags", &TRichViewXML::LoadTags);
  c.Property("SaveImagesToFiles", &TRichViewXML::SaveImagesToFiles);
  c.Property("SaveBackground", &TRichViewXML::SaveBackground);
  c.Property("LoadBackground", &TRichViewXML::LoadBackground);
  c.Property("BaseFilePath", &TRichViewXML::BaseFilePath, &TRichViewXML::SetBaseFilePath);
  c.Event("OnUnknownTag", &TRichViewXML::OnUnknownTag);
  c.Event("OnLoadResource", &TRichViewXML::OnLoadResource);
}

TRichViewXML::TRichViewXML(TComponent* owner) : TComponent(owner) {}
TRichViewXML::~TRichViewXML() = default;

// Keeps the free notification in step with the pointer, so that Notification can clear it when the
// view is destroyed first.
void TRichViewXML::SetRichView(TCustomRichView* value) {
  if (value == rich_view_) return;
  if (rich_view_) rich_view_->RemoveFreeNotification(this);
  rich_view_ = value;
  if (rich_view_) rich_view_->FreeNotification(this);
}

void TRichViewXML::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == rich_view_) rich_view_ = nullptr;
}

bool TRichViewXML::LoadFromFile(const AnsiString& fileName) {
  if (!rich_view_) throw ERVXMLError("No rich-text view to load the page into");
  TXMLTree tree(Encoding);
  tree.LoadFromFile(fileName);
  // Set after parsing, so a file that fails to parse keeps the previous path, and before LoadTree,
  // because Picture resolves src against it.
  base_path_ = ExtractFilePath(fileName);
  LoadTree(tree);
  return true;
}

// Leaves base_path_ alone: pictures named by the text are looked up below the last loaded page's
// directory or the one set by the host.
bool TRichViewXML::LoadFromString(const AnsiString& text) {
  if (!rich_view_) throw ERVXMLError("No rich-text view to load the page into");
  TXMLTree tree(Encoding);
  tree.LoadFromString(text);
  LoadTree(tree);
  return true;
}

void TRichViewXML::LoadTree(TXMLTree& tree) {
  // Checked before Clear, so a wrong root element leaves the current document as it was. Only the
  // first top-level element is read.
  if (tree.Items()->Count() == 0 || !AnsiSameText(tree.Items()->Items(0)->Name, RootElement))
    throw ERVXMLError("Not a page: the root element is not <" + RootElement + ">");
  TCustomRVData* data = rich_view_->RVData();
  data->Clear();
  PageReader reader{*this, rich_view_->Style()};
  reader.Blocks(*tree.Items()->Items(0), *data, 0);
  rich_view_->Format();
}

AnsiString TRichViewXML::SaveTree(const AnsiString& fileName, bool toFile) {
  if (!rich_view_) throw ERVXMLError("No rich-text view to save");
  TXMLTree tree(Encoding);
  TXMLTag* root = tree.Items()->Add(RootElement);
  // An empty file name makes the writer embed pictures even when SaveImagesToFiles is set, as a
  // string has no directory beside it.
  PageWriter writer{*this, toFile ? fileName : AnsiString()};
  writer.Blocks(*root, *rich_view_->RVData());
  if (toFile) {
    // Picture files have already been written by now, during writer.Blocks; the page that refers
    // to them comes last.
    tree.SaveToFile(fileName);
    return AnsiString();
  }
  return tree.SaveToString();
}

bool TRichViewXML::SaveToFile(const AnsiString& fileName) {
  SaveTree(fileName, true);
  return true;
}

AnsiString TRichViewXML::SaveToString() { return SaveTree(AnsiString(), false); }
