// Reader and writer of RVF documents (layout in docs/rv-format.md). All
// numbers little-endian; texts are a 32-bit length and cp1251 bytes.
#include "platform/rv/rvfile.h"

#include <cstdint>
#include <cstring>

#include "platform/rtl/object.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"
#include "platform/rv/rvstyle.h"
#include "platform/vcl/controls.h"

namespace {

// ReadItem refuses a table once depth reaches this value. The document starts at depth 0 and each
// table cell adds one, so tables may sit at depths 0 to 15, sixteen inside one another. The limit
// bounds the recursion through ReadData, ReadItem and ReadTableBody.
constexpr int kMaxDepth = 16;
// Header bits, telling which optional blocks stand between the header and the items. The blocks
// carry no marks of their own, so writer and reader must test the bits in the same order.
enum : std::uint16_t { kHasText = 1, kHasPara = 2, kHasBack = 4, kHasLayout = 8 };
// Paragraph styles carry extras (wrap, list, border); written only when a
// style has any, so documents without them keep their bytes.
constexpr std::uint16_t kHasParaExtras = 16;
// A background picture follows the background colour.
constexpr std::uint16_t kHasBackImage = 32;
// Bits of the flag byte in each item, separate from the header bits above. kCheckpoint also
// announces one more text after the tag.
enum : std::uint8_t { kSameAsPrev = 1, kPageBreak = 2, kCheckpoint = 4 };

// Appends values to `out` and never goes back to patch them, so counts and flags must be known
// before the data they describe is written.
class Writer {
 public:
  void U8(std::uint8_t v) { out.push_back(static_cast<char>(v)); }
  void U16(std::uint16_t v) {
    // Low byte first: 0x1234 goes out as 34 12.
    U8(v & 0xFF);
    U8(v >> 8);
  }
  void I32(std::int32_t v) {
    // Shifting is done on the unsigned value, so negative numbers keep their two's complement
    // bits: -1 becomes four FF bytes.
    auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) U8((u >> (8 * i)) & 0xFF);
  }
  // The length counts bytes and there is no terminator, so the same form can also carry binary
  // data such as a picture body with zero bytes in it.
  void Str(std::string_view s) {
    I32(static_cast<std::int32_t>(s.size()));
    out.append(s);
  }
  std::string out;
};

// Walks over a view of the caller's buffer, which must outlive the reader. Each read checks the
// remaining size before it moves `pos`, so `pos` never passes the end; the subtractions
// `bytes.size() - pos` rely on that.
class Reader {
 public:
  explicit Reader(std::string_view b) : bytes(b) {}
  // The offset reported is the current `pos`. When a value was read and then rejected, that is the
  // byte just after the value.
  [[noreturn]] void Fail(std::string_view why) const {
    throw ERVFError("Damaged RVF document: " + AnsiString(why) + " (offset " + IntToStr(static_cast<long long>(pos)) + ")");
  }
  void Need(std::size_t n) const {
    // Compares with what is left instead of computing pos + n, which could wrap around for a huge
    // n.
    if (bytes.size() - pos < n) Fail("unexpected end of data");
  }
  std::uint8_t U8() {
    Need(1);
    return static_cast<std::uint8_t>(bytes[pos++]);
  }
  std::uint16_t U16() {
    // The low byte is read in a statement of its own because C++ does not fix the order in which
    // the operands of | are evaluated; two U8 calls in one expression could swap the bytes.
    std::uint16_t lo = U8();
    return static_cast<std::uint16_t>(lo | (U8() << 8));
  }
  std::int32_t I32() {
    Need(4);
    std::uint32_t u = 0;
    // The inner cast to uint8_t matters where char is signed: a byte of 0x80 or more would
    // otherwise be sign-extended and spill ones into the higher bytes.
    for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[pos + i])) << (8 * i);
    pos += 4;
    return static_cast<std::int32_t>(u);
  }
  // A count of things of at least `minSize` bytes each.
  int Count(std::size_t minSize) {
    std::int32_t n = I32();
    // Rejects a count the remaining bytes cannot hold before any loop runs on it. With 40 bytes
    // left and a minSize of 17, a count of 2 passes (34 bytes) and 3 fails (51 bytes).
    if (n < 0 || static_cast<std::size_t>(n) * minSize > bytes.size() - pos) Fail("bad count");
    return n;
  }
  AnsiString Str() {
    std::int32_t n = I32();
    // Tested before the cast to size_t, which would turn a negative length into a huge one.
    if (n < 0) Fail("bad text length");
    Need(static_cast<std::size_t>(n));
    AnsiString s(bytes.substr(pos, static_cast<std::size_t>(n)));
    pos += static_cast<std::size_t>(n);
    return s;
  }
  // Both limits are inclusive. Callers also use it to check a number before casting it to an enum.
  int Range(int lo, int hi, std::string_view what) {
    int v = I32();
    if (v < lo || v > hi) Fail(AnsiString("bad ") + AnsiString(what));
    return v;
  }
  std::string_view bytes;
  std::size_t pos = 0;
};

// ---------------------------------------------------------------------------
void WriteData(Writer& w, const TCustomRVData& data, TRVFOptions options);

// Must match ReadTableBody field for field. The row and column counts come first because the
// reader needs them to build the grid and to check spans and heading rows.
void WriteTableBody(Writer& w, const TRVTableItemInfo& t, TRVFOptions options) {
  w.I32(t.RowCount());
  w.I32(t.ColCount());
  // The order of this list is the file format: values are stored without names, so exchanging two
  // of them here alone would load each into the other's field.
  for (int v : {t.BestWidth, t.BorderWidth, static_cast<int>(t.BorderStyle), static_cast<int>(t.BorderColor),
                static_cast<int>(t.BorderLightColor), t.BorderHSpacing, t.BorderVSpacing, t.CellBorderWidth,
                static_cast<int>(t.CellBorderStyle), static_cast<int>(t.CellBorderColor),
                static_cast<int>(t.CellBorderLightColor), t.CellHSpacing, t.CellVSpacing, t.CellPadding,
                static_cast<int>(t.Color), t.HeadingRowCount})
    w.I32(v);
  for (int r = 0; r < t.RowCount(); ++r)
    for (int c = 0; c < t.ColCount(); ++c) {
      // A place may have no cell, for example where a merged neighbour covers it. It then takes a
      // single 0 byte and nothing else.
      const TRVTableCellData* cell = t.Cells(r, c);
      w.U8(cell ? 1 : 0);
      if (!cell) continue;
      w.I32(cell->ColSpan());
      w.I32(cell->RowSpan());
      w.I32(cell->BestWidth);
      w.I32(cell->BestHeight);
      w.I32(cell->Color);
      w.I32(cell->BorderColor);
      w.I32(cell->BorderLightColor);
      const TRVBooleanRect* b = cell->VisibleBorders();
      // One bit per side: a cell showing only its left and bottom borders writes 1 + 8 = 9.
      w.U8(static_cast<std::uint8_t>((b->Left ? 1 : 0) | (b->Top ? 2 : 0) | (b->Right ? 4 : 0) | (b->Bottom ? 8 : 0)));
      w.U8(static_cast<std::uint8_t>(cell->VAlign));
      // A cell holds items just as the document does, so its contents go out through the same
      // routine, nested tables included.
      WriteData(w, *cell, options);
    }
}

// Writes a head common to all kinds, then a tail that depends on StyleNo. A StyleNo of 0 or more
// is a text style index, while negative values name the kind of item. The tail has no length in
// front, so ReadItem must consume exactly the bytes written here.
void WriteItem(Writer& w, const TCustomRVItemInfo& item, TRVFOptions options) {
  w.I32(item.StyleNo);
  w.I32(item.ParaNo);
  w.U8(static_cast<std::uint8_t>((item.SameAsPrev ? kSameAsPrev : 0) | (item.PageBreakBefore ? kPageBreak : 0) |
                                 (item.HasCheckpoint ? kCheckpoint : 0)));
  w.Str(item.Text);
  w.Str(item.Tag);
  if (item.HasCheckpoint) w.Str(item.CheckpointName);
  // A text item is complete after the common head.
  if (item.StyleNo >= 0) return;
  switch (item.StyleNo) {
    case rvsBreak: {
      auto& b = static_cast<const TRVBreakItemInfo&>(item);
      w.U8(b.LineWidth);
      w.U8(static_cast<std::uint8_t>(b.BreakStyle));
      w.I32(b.Color);
      break;
    }
    case rvsPicture:
    case rvsHotPicture: {
      auto& g = static_cast<const TRVGraphicItemInfo&>(item);
      w.U8(static_cast<std::uint8_t>(g.VAlign));
      // Both texts are written in either case, so the layout stays the same. An empty class name
      // tells ReadItem that there is no picture to load.
      if (g.Image && options.Contains(rvfoSavePicturesBody)) {
        // The class name goes before the body because the reader must create the right graphic
        // object before it can load the data.
        w.Str(g.Image->ClassType()->Name);
        TMemoryStream ms;
        g.Image->SaveToStream(&ms);
        w.Str(std::string_view(ms.Memory(), static_cast<std::size_t>(ms.Size())));
      } else {
        w.Str("");
        w.Str("");
      }
      break;
    }
    case rvsBullet:
    case rvsHotspot: {
      auto& b = static_cast<const TRVBulletItemInfo&>(item);
      w.I32(b.ImageIndex);
      // A bullet writes 0 in the place of the hot image, which gives both kinds the same layout.
      w.I32(item.StyleNo == rvsHotspot ? static_cast<const TRVHotspotItemInfo&>(item).HotImageIndex : 0);
      break;
    }
    case rvsComponent: {
      auto& c = static_cast<const TRVControlItemInfo&>(item);
      w.U8(static_cast<std::uint8_t>(c.VAlign));
      // Just the control's class and name are stored, not its properties; ReadItem creates a new
      // control from the two.
      bool body = c.Control && options.Contains(rvfoSaveControlsBody);
      w.Str(body ? AnsiString(c.Control->ClassType()->Name) : AnsiString());
      w.Str(body ? c.Control->Name() : AnsiString());
      break;
    }
    case rvsTable:
      WriteTableBody(w, static_cast<const TRVTableItemInfo&>(item), options);
      break;
    default:
      break;
  }
}

// Used for the whole document and for every table cell, so both have the same form: a count, then
// the items.
void WriteData(Writer& w, const TCustomRVData& data, TRVFOptions options) {
  w.I32(data.ItemCount());
  for (int i = 0; i < data.ItemCount(); ++i) WriteItem(w, *data.GetItem(i), options);
}

// ---------------------------------------------------------------------------
struct ReadContext {
  // A reference, so all nested calls move the same position forward.
  Reader& r;
  TRVFOptions options;
};

void ReadData(ReadContext& ctx, TCustomRVData& data, int depth);

// Fills `t`, which ReadItem creates with no rows or columns. `depth` is the level of the table
// itself; the contents of its cells are read one level deeper.
void ReadTableBody(ReadContext& ctx, TRVTableItemInfo& t, int depth) {
  Reader& r = ctx.r;
  int rows = r.Range(0, 100000, "row count");
  int cols = r.Range(0, 10000, "column count");
  // Every place takes at least one byte.
  if (static_cast<long long>(rows) * cols > static_cast<long long>(r.bytes.size() - r.pos)) r.Fail("table too large");
  // Gives `t` a grid of the size just read by copying the cells of an empty table. This must come
  // before the loop below, which addresses places by row and column.
  TRVTableItemInfo fresh(rows, cols, t.Owner());
  t.CopyCellsFrom(fresh);
  t.BestWidth = r.I32();
  t.BorderWidth = r.Range(0, 1000, "border width");
  t.BorderStyle = static_cast<TRVTableBorderStyle>(r.Range(0, 4, "border style"));
  t.BorderColor = r.I32();
  t.BorderLightColor = r.I32();
  t.BorderHSpacing = r.Range(-1000, 1000, "spacing");
  t.BorderVSpacing = r.Range(-1000, 1000, "spacing");
  t.CellBorderWidth = r.Range(0, 1000, "border width");
  t.CellBorderStyle = static_cast<TRVTableBorderStyle>(r.Range(0, 4, "border style"));
  t.CellBorderColor = r.I32();
  t.CellBorderLightColor = r.I32();
  t.CellHSpacing = r.Range(-1000, 1000, "spacing");
  t.CellVSpacing = r.Range(-1000, 1000, "spacing");
  t.CellPadding = r.Range(0, 1000, "padding");
  t.Color = r.I32();
  t.HeadingRowCount = r.Range(0, rows, "heading rows");
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < cols; ++col) {
      std::uint8_t present = r.U8();
      if (present > 1) r.Fail("bad cell flag");
      // The place must be set up before Cells is asked for its cell, and an absent one ends here,
      // just as the writer stopped after its 0 byte.
      t.SetCellPresent(row, col, present == 1);
      if (!present) continue;
      TRVTableCellData* cell = t.Cells(row, col);
      // A span may not pass the edge of the grid: in a table of 5 columns, a cell in column 3 can
      // span at most 5 - 3 = 2.
      int colSpan = r.Range(1, cols - col, "column span");
      int rowSpan = r.Range(1, rows - row, "row span");
      t.SetSpans(row, col, colSpan, rowSpan);
      cell->BestWidth = r.I32();
      cell->BestHeight = r.I32();
      cell->Color = r.I32();
      cell->BorderColor = r.I32();
      cell->BorderLightColor = r.I32();
      std::uint8_t b = r.U8();
      cell->VisibleBorders()->Left = b & 1;
      cell->VisibleBorders()->Top = b & 2;
      cell->VisibleBorders()->Right = b & 4;
      cell->VisibleBorders()->Bottom = b & 8;
      std::uint8_t va = r.U8();
      if (va > rvcBottom) r.Fail("bad cell alignment");
      cell->VAlign = static_cast<TRVCellVAlign>(va);
      // The one place where the depth grows.
      ReadData(ctx, *cell, depth + 1);
    }
  // Waits until the whole grid is read, because a span can cover places that come later in the
  // file.
  if (!t.CheckSpans()) r.Fail("merged cells overlap or leave gaps");
}

// The counterpart of WriteItem. The caller gets ownership of the finished item; if Fail throws
// midway, the unique_ptr in use frees the partly built one. `owner` is needed for tables alone.
std::unique_ptr<TCustomRVItemInfo> ReadItem(ReadContext& ctx, TCustomRVData& owner, int depth) {
  Reader& r = ctx.r;
  int styleNo = r.I32();
  int paraNo = r.Range(0, 1 << 20, "paragraph style");
  std::uint8_t flags = r.U8();
  // Any other bit, such as 8, is refused: it could mean data this reader would not know to
  // consume.
  if (flags & ~(kSameAsPrev | kPageBreak | kCheckpoint)) r.Fail("bad item flags");
  // Text, tag and checkpoint come before the kind-specific data, when no item exists yet, so they
  // wait in locals until the end of the function.
  AnsiString text = r.Str();
  AnsiString tag = r.Str();
  AnsiString checkpoint;
  if (flags & kCheckpoint) checkpoint = r.Str();
  std::unique_ptr<TCustomRVItemInfo> item;
  if (styleNo >= 0) {
    if (styleNo > (1 << 20)) r.Fail("bad text style");
    item = std::make_unique<TRVTextItemInfo>(styleNo);
  } else {
    switch (styleNo) {
      case rvsBreak: {
        auto b = std::make_unique<TRVBreakItemInfo>();
        b->LineWidth = r.U8();
        std::uint8_t bs = r.U8();
        if (bs > rvbs3d) r.Fail("bad break style");
        b->BreakStyle = static_cast<TRVBreakStyle>(bs);
        b->Color = r.I32();
        item = std::move(b);
        break;
      }
      case rvsPicture:
      case rvsHotPicture: {
        std::unique_ptr<TRVGraphicItemInfo> g;
        if (styleNo == rvsPicture) g = std::make_unique<TRVGraphicItemInfo>();
        else g = std::make_unique<TRVHotGraphicItemInfo>();
        std::uint8_t va = r.U8();
        if (va > rvvaMiddle) r.Fail("bad picture alignment");
        g->VAlign = static_cast<TRVVAlign>(va);
        // Both texts are consumed before the class is looked up, so the position is right for the
        // next item even when the picture is skipped.
        AnsiString cls = r.Str();
        AnsiString body = r.Str();
        if (!cls.empty()) {
          // The two common classes are named directly; other names go through GetClass, which may
          // find nothing.
          TClass c = cls == "TBitmap" ? TBitmap::StaticClass() : cls == "TJPEGImage" ? TJPEGImage::StaticClass() : GetClass(cls);
          if (!c || !c->InheritsFrom(TGraphic::StaticClass()) || !c->CanCreate()) {
            // With rvfoIgnoreUnknownPicFmt the item is kept without an image, and the rest of the
            // document still loads.
            if (!ctx.options.Contains(rvfoIgnoreUnknownPicFmt)) r.Fail("unknown picture class " + cls);
          } else {
            // `obj` owns the new graphic while it loads, so an exception from LoadFromStream does
            // not leak it.
            std::unique_ptr<TObject> obj(c->Create());
            auto* graphic = dynamic_cast<TGraphic*>(obj.get());
            if (!graphic) r.Fail("unknown picture class " + cls);
            try {
              TStringStream ss(body);
              graphic->LoadFromStream(&ss);
            } catch (const Exception& e) {
              // Loading errors are thrown again as ERVFError, so callers see one kind of error,
              // with the offset added.
              r.Fail("picture: " + e.Message);
            }
            // Ownership passes from `obj` to the item. Without the release, both would delete the
            // same object.
            obj.release();
            g->Image.reset(graphic);
          }
        }
        item = std::move(g);
        break;
      }
      case rvsBullet:
      case rvsHotspot: {
        std::unique_ptr<TRVBulletItemInfo> b;
        if (styleNo == rvsBullet) b = std::make_unique<TRVBulletItemInfo>();
        else b = std::make_unique<TRVHotspotItemInfo>();
        b->ImageIndex = r.I32();
        // Read for bullets too, to step over the 0 that WriteItem puts there, but kept only for
        // hotspots.
        int hot = r.I32();
        if (auto* h = dynamic_cast<TRVHotspotItemInfo*>(b.get())) h->HotImageIndex = hot;
        item = std::move(b);
        break;
      }
      case rvsComponent: {
        auto c = std::make_unique<TRVControlItemInfo>();
        std::uint8_t va = r.U8();
        if (va > rvvaMiddle) r.Fail("bad control alignment");
        c->VAlign = static_cast<TRVVAlign>(va);
        AnsiString cls = r.Str();
        AnsiString name = r.Str();
        if (!cls.empty()) {
          TClass k = GetClass(cls);
          if (k && k->InheritsFrom(TControl::StaticClass()) && k->CanCreate()) {
            auto* control = dynamic_cast<TControl*>(k->Create());
            if (control) {
              // A name that SetName refuses does not spoil the document: the exception is
              // swallowed and the control is kept.
              try {
                control->SetName(name);
              } catch (const Exception&) {
              }
              c->Control = control;
            }
          } else if (!ctx.options.Contains(rvfoIgnoreUnknownCtrls)) {
            r.Fail("unknown control class " + cls);
          }
        }
        item = std::move(c);
        break;
      }
      case rvsTable: {
        // Checked before the table is created or any of its cells are read.
        if (depth >= kMaxDepth) r.Fail("tables nested too deep");
        auto t = std::make_unique<TRVTableItemInfo>(0, 0, &owner);
        ReadTableBody(ctx, *t, depth);
        item = std::move(t);
        break;
      }
      default:
        // Items store no total length, so an unknown kind cannot be skipped and reading has to
        // stop.
        r.Fail("unknown item kind " + IntToStr(styleNo));
    }
  }
  // `item` is set here for every kind, since the default branch above throws.
  item->ParaNo = paraNo;
  item->SameAsPrev = flags & kSameAsPrev;
  item->PageBreakBefore = flags & kPageBreak;
  item->Text = std::move(text);
  item->Tag = std::move(tag);
  item->HasCheckpoint = flags & kCheckpoint;
  item->CheckpointName = std::move(checkpoint);
  return item;
}

// Adds items to the end of `data` without clearing it. Callers pass an empty scratch document or a
// newly made cell.
void ReadData(ReadContext& ctx, TCustomRVData& data, int depth) {
  // An item takes at least 17 bytes (style, paragraph, flags, two lengths).
  int n = ctx.r.Count(17);
  for (int i = 0; i < n; ++i) {
    auto item = ReadItem(ctx, data, depth);
    // The first item of a document or cell has no item before it to continue, so a flag stored
    // there is dropped.
    if (i == 0) item->SameAsPrev = false;
    // Noted before the item is moved away, then set again on the inserted item, so the flag from
    // the file holds whatever InsertItem does with it.
    bool same = item->SameAsPrev;
    auto* raw = data.InsertItem(data.ItemCount(), std::move(item));
    raw->SameAsPrev = same;
  }
}

void WriteFont(Writer& w, const TFontInfo& f) {
  w.Str(f.StyleName);
  w.Str(f.FontName);
  w.I32(f.Size);
  // Bits above the font's four styles: 16 overline, 32 all capitals.
  w.U8(static_cast<std::uint8_t>(f.Style.Mask() | (f.Overline ? 16 : 0) | (f.AllCaps ? 32 : 0)));
  w.I32(f.Color);
  w.I32(f.BackColor);
  w.I32(f.HoverColor);
  w.I32(f.HoverBackColor);
  w.U8(f.Jump ? 1 : 0);
  w.I32(f.Charset);
}

void ReadFont(Reader& r, TFontInfo& f) {
  f.StyleName = r.Str();
  f.FontName = r.Str();
  f.Size = r.Range(1, 1638, "font size");
  std::uint8_t style = r.U8();
  // 63 is the sum of all bits WriteFont can set: 15 for the four font styles, 16 and 32. A value
  // of 17, for instance, gives the first font style plus overline.
  if (style > 63) r.Fail("bad font style");
  f.Style = TFontStyles::FromMask(style & 15);
  f.Overline = (style & 16) != 0;
  f.AllCaps = (style & 32) != 0;
  f.Color = r.I32();
  f.BackColor = r.I32();
  f.HoverColor = r.I32();
  f.HoverBackColor = r.I32();
  f.Jump = r.U8() != 0;
  f.Charset = r.I32();
}

void WritePara(Writer& w, const TParaInfo& p) {
  w.Str(p.StyleName);
  w.U8(static_cast<std::uint8_t>(p.Alignment));
  for (int v : {p.SpaceBefore, p.SpaceAfter, p.LeftIndent, p.RightIndent, p.FirstIndent, p.LineSpacing,
                static_cast<int>(p.BackColor)})
    w.I32(v);
}

void ReadPara(Reader& r, TParaInfo& p) {
  p.StyleName = r.Str();
  std::uint8_t a = r.U8();
  // Checked before the cast, so an enum value beyond the last known alignment never reaches the
  // style.
  if (a > rvaJustify) r.Fail("bad alignment");
  p.Alignment = static_cast<TRVAlignment>(a);
  p.SpaceBefore = r.Range(-10000, 10000, "spacing");
  p.SpaceAfter = r.Range(-10000, 10000, "spacing");
  p.LeftIndent = r.Range(-10000, 10000, "indent");
  p.RightIndent = r.Range(-10000, 10000, "indent");
  p.FirstIndent = r.Range(-10000, 10000, "indent");
  p.LineSpacing = r.Range(10, 1000, "line spacing");
  p.BackColor = r.I32();
}

// Once a single style has extras, RVFWrite calls this for every style in the list, so the reader
// can pair records with styles by index.
void WriteParaExtras(Writer& w, const TParaInfo& p) {
  w.U8(static_cast<std::uint8_t>((p.NoWrap ? 1 : 0)));
  w.U8(static_cast<std::uint8_t>(p.ListKind));
  w.I32(p.BorderWidth);
  w.I32(p.BorderColor);
  w.U8(static_cast<std::uint8_t>(p.BorderSides));
}

void ReadParaExtras(Reader& r, TParaInfo& p) {
  std::uint8_t options = r.U8();
  if (options > 1) r.Fail("bad paragraph options");
  p.NoWrap = options & 1;
  std::uint8_t list = r.U8();
  if (list > rvlNumber) r.Fail("bad list kind");
  p.ListKind = static_cast<TRVListKind>(list);
  p.BorderWidth = r.Range(0, 100, "border width");
  p.BorderColor = r.I32();
  std::uint8_t sides = r.U8();
  // Only the low four bits may be set.
  if (sides > 15) r.Fail("bad border sides");
  p.BorderSides = sides;
}

// Maps item style numbers through `map` (text or paragraph), recursing
// into table cells.
void MapStyles(TCustomRVData& data, const std::vector<int>* textMap, const std::vector<int>* paraMap) {
  for (int i = 0; i < data.ItemCount(); ++i) {
    TCustomRVItemInfo* item = data.GetItem(i);
    // Negative numbers are item kinds and stay as they are, as do numbers beyond the end of the
    // map. A null map leaves that sort of number alone altogether.
    if (textMap && item->StyleNo >= 0 && item->StyleNo < static_cast<int>(textMap->size()))
      item->StyleNo = (*textMap)[static_cast<std::size_t>(item->StyleNo)];
    if (paraMap && item->ParaNo >= 0 && item->ParaNo < static_cast<int>(paraMap->size()))
      item->ParaNo = (*paraMap)[static_cast<std::size_t>(item->ParaNo)];
    if (auto* t = dynamic_cast<TRVTableItemInfo*>(item))
      for (int r = 0; r < t->RowCount(); ++r)
        for (int c = 0; c < t->ColCount(); ++c)
          if (TRVTableCellData* cell = t->Cells(r, c)) MapStyles(*cell, textMap, paraMap);
  }
}

// Returns, for each loaded style, its index in `sheet`. Equal styles are reused and new ones go to
// the end, so existing indices stay valid. With a sheet of A, B and loaded styles B, C, the sheet
// becomes A, B, C and the map is 1, 2.
template <class List, class Info>
std::vector<int> Merge(List* sheet, const List& loaded) {
  std::vector<int> map;
  for (int i = 0; i < loaded.Count(); ++i) {
    const Info& s = *loaded.Items(i);
    int found = -1;
    // The search also covers styles added earlier in this same loop, so equal loaded styles end up
    // sharing one entry.
    for (int j = 0; j < sheet->Count() && found < 0; ++j)
      if (sheet->Items(j)->SameAs(s)) found = j;
    if (found < 0) {
      sheet->Add()->Assign(const_cast<Info*>(&s));
      found = sheet->Count() - 1;
    }
    map.push_back(found);
  }
  return map;
}

}  // namespace

std::string RVFWrite(const TCustomRVData& data, const TRVStyle* style, TRVFOptions options,
                     const TRVFDocumentInfo& info) {
  Writer w;
  w.out.append(kRVFMagic, 4);
  w.U16(kRVFVersion);
  std::uint16_t flags = 0;
  // A null style simply means no style blocks; the code below relies on these two and does not
  // test the pointer again.
  bool text = style && options.Contains(rvfoSaveTextStyles);
  bool para = style && options.Contains(rvfoSaveParaStyles);
  if (text) flags |= kHasText;
  if (para) flags |= kHasPara;
  if (options.Contains(rvfoSaveBack)) flags |= kHasBack;
  // Set only together with kHasBack, because RVFRead refuses a header with the image bit alone.
  if (options.Contains(rvfoSaveBack) && !info.BackImage.empty()) flags |= kHasBackImage;
  if (options.Contains(rvfoSaveLayout)) flags |= kHasLayout;
  if (para)
    for (int i = 0; i < style->ParaStyles()->Count(); ++i)
      if (style->ParaStyles()->Items(i)->HasExtras()) flags |= kHasParaExtras;
  w.U16(flags);
  if (text) {
    w.I32(style->TextStyles()->Count());
    for (int i = 0; i < style->TextStyles()->Count(); ++i) WriteFont(w, *style->TextStyles()->Items(i));
  }
  if (para) {
    w.I32(style->ParaStyles()->Count());
    for (int i = 0; i < style->ParaStyles()->Count(); ++i) WritePara(w, *style->ParaStyles()->Items(i));
    // The extras form a second run after all the basic records, not a part of each record.
    if (flags & kHasParaExtras)
      for (int i = 0; i < style->ParaStyles()->Count(); ++i) WriteParaExtras(w, *style->ParaStyles()->Items(i));
  }
  if (flags & kHasBack) w.I32(info.BackColor);
  if (flags & kHasBackImage) w.Str(info.BackImage);
  if (flags & kHasLayout) {
    // Margins are stored as whole hundredths of a millimetre. The cast cuts towards zero, so half
    // a unit is added away from zero first: 19.996 mm gives 1999.6 + 0.5 = 2000.1 and is stored as
    // 2000.
    for (double mm : {info.Layout.LeftMarginMM, info.Layout.TopMarginMM, info.Layout.RightMarginMM,
                      info.Layout.BottomMarginMM})
      w.I32(static_cast<std::int32_t>(mm * 100 + (mm >= 0 ? 0.5 : -0.5)));
    w.U8(info.Layout.Landscape ? 1 : 0);
  }
  WriteData(w, data, options);
  // `w.out` is a member, not a local variable, so without std::move the whole text would be
  // copied.
  return std::move(w.out);
}

// Parses everything into locals and a scratch document first, and changes the sheet, `data` and
// `info` only afterwards. A damaged file therefore throws while all three are still as they were.
// `style` and `info` may be null, and their part is then left out.
void RVFRead(std::string_view bytes, TCustomRVData& data, TRVStyle* style, TRVFReaderStyleMode textMode,
             TRVFReaderStyleMode paraMode, TRVFOptions options, TRVFDocumentInfo* info) {
  Reader r(bytes);
  // The fixed header is 4 bytes of magic, 2 of version and 2 of flags. Shorter input fails here,
  // before the magic is compared.
  r.Need(8);
  if (bytes.substr(0, 4) != std::string_view(kRVFMagic, 4)) r.Fail("not an RVF document");
  r.pos = 4;
  int version = r.U16();
  if (version < 1 || version > kRVFVersion) r.Fail("unsupported version " + IntToStr(version));
  std::uint16_t flags = r.U16();
  // An unknown bit could stand for a block this code cannot step over, which would shift
  // everything after it.
  if (flags & ~(kHasText | kHasPara | kHasBack | kHasLayout | kHasParaExtras | kHasBackImage))
    r.Fail("bad header flags");
  if ((flags & kHasBackImage) && !(flags & kHasBack)) r.Fail("bad header flags");
  if ((flags & kHasParaExtras) && !(flags & kHasPara)) r.Fail("bad header flags");
  TFontInfos texts;
  TParaInfos paras;
  // Style blocks are parsed even when the mode ignores them or there is no sheet, because the
  // items come after them.
  if (flags & kHasText) {
    int n = r.Count(30);
    for (int i = 0; i < n; ++i) ReadFont(r, *texts.Add());
  }
  if (flags & kHasPara) {
    // The smallest record is 33 bytes: 4 for the length of an empty name, 1 for alignment and 7 *
    // 4 = 28 for the numbers.
    int n = r.Count(33);
    for (int i = 0; i < n; ++i) ReadPara(r, *paras.Add());
    if (flags & kHasParaExtras)
      for (int i = 0; i < n; ++i) ReadParaExtras(r, *paras.Items(i));
  }
  TRVFDocumentInfo read;
  if (flags & kHasBack) read.BackColor = r.I32();
  if (flags & kHasBackImage) read.BackImage = r.Str();
  if (flags & kHasLayout) {
    // Back from hundredths to millimetres: 2540 becomes 25.4, and the upper limit of 100000 is
    // 1000 mm.
    read.Layout.LeftMarginMM = r.Range(0, 100000, "margin") / 100.0;
    read.Layout.TopMarginMM = r.Range(0, 100000, "margin") / 100.0;
    read.Layout.RightMarginMM = r.Range(0, 100000, "margin") / 100.0;
    read.Layout.BottomMarginMM = r.Range(0, 100000, "margin") / 100.0;
    read.Layout.Landscape = r.U8() != 0;
    read.Layout.Loaded = true;
  }
  TRVDocData scratch(style);
  // Taken from the target before any item is read, so both documents treat tags alike when
  // AppendFrom runs.
  scratch.SetTagsArePChars(data.TagsArePChars());
  ReadContext ctx{r, options};
  ReadData(ctx, scratch, 0);
  // Leftover bytes mean the contents did not match the counts and lengths, so the document is
  // refused as a whole.
  if (r.pos != bytes.size()) r.Fail("extra data after the document");

  // Styles reach the sheet only now that the whole document has been read.
  if (style) {
    std::vector<int> textMap, paraMap;
    bool mapText = false, mapPara = false;
    if (flags & kHasText) {
      // Here the sheet takes over the loaded list, so the numbers in the items already fit and no
      // map is needed. Ignoring the styles also leaves the numbers alone, and they then refer to
      // the sheet as it stands.
      if (textMode == rvf_sInsert) style->TextStyles()->Assign(&texts);
      else if (textMode != rvf_sIgnore) {
        textMap = Merge<TFontInfos, TFontInfo>(style->TextStyles(), texts);
        mapText = true;
      }
    }
    if (flags & kHasPara) {
      if (paraMode == rvf_sInsert) style->ParaStyles()->Assign(&paras);
      else if (paraMode != rvf_sIgnore) {
        paraMap = Merge<TParaInfos, TParaInfo>(style->ParaStyles(), paras);
        mapPara = true;
      }
    }
    // Runs after both merges and while the items are still in `scratch`, so `data` receives
    // numbers that already fit the sheet.
    if (mapText || mapPara) MapStyles(scratch, mapText ? &textMap : nullptr, mapPara ? &paraMap : nullptr);
  }
  data.Clear();
  data.AppendFrom(scratch);
  if (info) {
    // A field changes only if the caller asked for it and the file has the block; otherwise `info`
    // keeps its earlier value.
    if (options.Contains(rvfoLoadBack) && (flags & kHasBack)) {
      info->BackColor = read.BackColor;
      info->BackImage = read.BackImage;
    }
    if (options.Contains(rvfoLoadLayout) && (flags & kHasLayout)) info->Layout = read.Layout;
  }
}

// The result is a bare item record without magic, version or styles. RVFRead cannot open it, and
// its style numbers make sense only with the sheet they came from.
std::string RVFWriteTable(const TRVTableItemInfo& table, TRVFOptions options) {
  Writer w;
  WriteItem(w, table, options);
  return std::move(w.out);
}

// Reads with empty options, so an unknown picture or control class is an error here. `scratch`
// merely serves as owner while the item is parsed.
void RVFReadTable(std::string_view bytes, TRVTableItemInfo& table) {
  Reader r(bytes);
  TRVDocData scratch;
  ReadContext ctx{r, TRVFOptions()};
  auto item = ReadItem(ctx, scratch, 0);
  auto* t = dynamic_cast<TRVTableItemInfo*>(item.get());
  // ReadItem accepts any kind of item, so a well-formed record of something else has to be turned
  // away here.
  if (!t) r.Fail("not a table");
  table.Assign(t);
  // Cells are copied separately from the table's own fields, and must be copied at all because `t`
  // is destroyed with `item` on return.
  table.CopyCellsFrom(*t);
}

void TRVTableItemInfo::SaveToStream(TStream* stream) const {
  stream->WriteBytes(RVFWriteTable(*this, TRVFOptions() << rvfoSavePicturesBody << rvfoSaveControlsBody));
}

void TRVTableItemInfo::LoadFromStream(TStream* stream) {
  // No length is stored with the table, so everything ReadAll returns is taken as its data.
  AnsiString bytes = stream->ReadAll();
  RVFReadTable(bytes, *this);
}

// Makes an empty item of the given kind. A new kind has to be added here as well as in WriteItem
// and ReadItem, which have switches of their own. `owner` is used for tables alone.
std::unique_ptr<TCustomRVItemInfo> CreateRichViewItem(int styleNo, TCustomRVData* owner) {
  if (styleNo >= 0) return std::make_unique<TRVTextItemInfo>(styleNo);
  switch (styleNo) {
    case rvsBreak: return std::make_unique<TRVBreakItemInfo>();
    case rvsPicture: return std::make_unique<TRVGraphicItemInfo>();
    case rvsHotPicture: return std::make_unique<TRVHotGraphicItemInfo>();
    case rvsBullet: return std::make_unique<TRVBulletItemInfo>();
    case rvsHotspot: return std::make_unique<TRVHotspotItemInfo>();
    case rvsComponent: return std::make_unique<TRVControlItemInfo>();
    case rvsTable: return std::make_unique<TRVTableItemInfo>(0, 0, owner);
    default: throw ERichViewError("Unknown item kind " + IntToStr(styleNo));
  }
}
