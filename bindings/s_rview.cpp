// Macro bindings of the rich-text documents: a viewer's document data and
// its items, tables and cells, and the file operations of the viewer and of
// the XML component. The report generator's macro code fills documents
// through these names.
#include "bindings/s_rview.h"

#include <memory>

#include "bindings/bindkit.h"
#include "macro/compiler/funlist.h"
#include "platform/rtl/sysutils.h"
#include "platform/rv/richview.h"
#include "platform/rv/rvitem.h"
#include "platform/rv/rvxml.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/imglist.h"

using namespace bind;

namespace {

using Data = TCustomRVData;

// The item receives its own copy of the macro's picture: the graphic the
// macro names stays with whatever owns it (a picture, a form), so the
// document never frees an object it was only shown.
TGraphic* CopyOf(TGraphic* g) {
  // The new object is made from the runtime class of g, not from TGraphic, so a bitmap is copied
  // into a bitmap and an icon into an icon. This needs a real graphic in g, since its class is
  // asked for first.
  TObject* o = g->ClassType()->Create();
  // Create hands back a plain TObject, so the cast checks that it really is a graphic. From here
  // the unique_ptr owns the copy, and if Assign throws the half-made picture is freed.
  std::unique_ptr<TGraphic> copy(dynamic_cast<TGraphic*>(o));
  if (!copy) {
    // After a failed cast the unique_ptr holds null and would free nothing, so the object is
    // deleted by hand before the throw.
    delete o;
    ThrowBadCast();
  }
  copy->Assign(g);
  // Ownership leaves this function here. Each caller passes the pointer straight into an Add call
  // of the document, and nothing in this file frees it afterwards.
  return copy.release();
}

// Brings integer tags to the string form that the document's Add methods take: 42 becomes "42" and
// -1 becomes "-1". AddNLTag with 42 therefore makes the same call as AddNLTagStr with "42".
AnsiString IntTag(int tag) { return IntToStr(tag); }

// The Add methods write no result: the call yields the object reference.
void AddBreakEx(Data* d, std::uint8_t width, int style, int color) {
  // The macro names the style by number, and the cast only changes its type to the enum the
  // library expects. The width parameter is eight bits wide, so the values that reach this call
  // lie between 0 and 255.
  d->AddBreakEx(width, static_cast<TRVBreakStyle>(style), color);
}
// The Add wrappers come in threes: the plain one leaves the tag to the library's default, the Tag
// one turns an integer into text through IntTag, and the TagStr one passes a string as it is. A
// change to one of the three usually belongs in the other two as well.
void AddBreakExTag(Data* d, std::uint8_t width, int style, int color, int tag) {
  d->AddBreakEx(width, static_cast<TRVBreakStyle>(style), color, IntTag(tag));
}
void AddBreakExTagStr(Data* d, std::uint8_t width, int style, int color, AnsiString tag) {
  d->AddBreakEx(width, static_cast<TRVBreakStyle>(style), color, tag);
}
// The image list is passed on as the macro's own object, with no copy made, unlike the pictures
// further down that go through CopyOf.
void AddBulletEx(Data* d, AnsiString name, int image, TCustomImageList* list, int para) {
  d->AddBulletEx(name, image, list, para);
}
void AddBulletExTag(Data* d, AnsiString name, int image, TCustomImageList* list, int para, int tag) {
  d->AddBulletEx(name, image, list, para, IntTag(tag));
}
void AddBulletExTagStr(Data* d, AnsiString name, int image, TCustomImageList* list, int para, AnsiString tag) {
  d->AddBulletEx(name, image, list, para, tag);
}
// Both image numbers, the normal one and the hot one, go with the same list, so a hotspot cannot
// take its two pictures from different lists.
void AddHotspotEx(Data* d, AnsiString name, int image, int hot, TCustomImageList* list, int para) {
  d->AddHotspotEx(name, image, hot, list, para);
}
void AddHotspotExTag(Data* d, AnsiString name, int image, int hot, TCustomImageList* list, int para, int tag) {
  d->AddHotspotEx(name, image, hot, list, para, IntTag(tag));
}
void AddHotspotExTagStr(Data* d, AnsiString name, int image, int hot, TCustomImageList* list, int para,
                        AnsiString tag) {
  d->AddHotspotEx(name, image, hot, list, para, tag);
}
// One paragraph number goes with the whole text here, whereas AddTextNL below takes two.
void AddNL(Data* d, AnsiString text, int style, int para) { d->AddNL(text, style, para); }
void AddNLTag(Data* d, AnsiString text, int style, int para, int tag) { d->AddNL(text, style, para, IntTag(tag)); }
void AddNLTagStr(Data* d, AnsiString text, int style, int para, AnsiString tag) { d->AddNL(text, style, para, tag); }
// The text may hold several lines: the paragraph made from the first line gets the style number in
// first, and the later ones get other. With first 1 and other 2, a text of three lines uses
// paragraph styles 1, 2 and 2.
void AddTextNL(Data* d, AnsiString text, int style, int first, int other) { d->AddTextNL(text, style, first, other); }
void AddTextNLTag(Data* d, AnsiString text, int style, int first, int other, int tag) {
  d->AddTextNL(text, style, first, other, IntTag(tag));
}
void AddTextNLTagStr(Data* d, AnsiString text, int style, int first, int other, AnsiString tag) {
  d->AddTextNL(text, style, first, other, tag);
}
// CopyOf runs before the document is called, so a picture that cannot be copied raises its error
// with nothing added. Later changes to the macro's picture do not show in the document.
void AddPictureEx(Data* d, AnsiString name, TGraphic* g, int para, int align) {
  d->AddPictureEx(name, CopyOf(g), para, static_cast<TRVVAlign>(align));
}
void AddPictureExTag(Data* d, AnsiString name, TGraphic* g, int para, int align, int tag) {
  d->AddPictureEx(name, CopyOf(g), para, static_cast<TRVVAlign>(align), IntTag(tag));
}
void AddPictureExTagStr(Data* d, AnsiString name, TGraphic* g, int para, int align, AnsiString tag) {
  d->AddPictureEx(name, CopyOf(g), para, static_cast<TRVVAlign>(align), tag);
}
// Hot pictures follow the same ownership rule as AddPictureEx: the copy goes to the document, and
// the original stays with its owner.
void AddHotPicture(Data* d, AnsiString name, TGraphic* g, int para, int align) {
  d->AddHotPicture(name, CopyOf(g), para, static_cast<TRVVAlign>(align));
}
void AddHotPictureTag(Data* d, AnsiString name, TGraphic* g, int para, int align, int tag) {
  d->AddHotPicture(name, CopyOf(g), para, static_cast<TRVVAlign>(align), IntTag(tag));
}
void AddHotPictureTagStr(Data* d, AnsiString name, TGraphic* g, int para, int align, AnsiString tag) {
  d->AddHotPicture(name, CopyOf(g), para, static_cast<TRVVAlign>(align), tag);
}
// Rows come before columns. The macro gets no table back from this call; it fetches the table
// afterwards with GetLastItemAsTable, before it adds anything else, and then sets the fields and
// cells.
void AddTable(Data* d, int rows, int cols) { d->AddTable(rows, cols); }

// The last item; an empty document raises the list-index error.
TCustomRVItemInfo* LastItem(Data* d) { return d->GetItem(d->ItemCount() - 1); }
// A last item of another kind gives null instead of an error, so a macro can test the result. An
// empty document still raises, because LastItem asks for index 0 - 1 = -1 before the cast is
// reached.
TRVTableItemInfo* LastItemAsTable(Data* d) { return dynamic_cast<TRVTableItemInfo*>(LastItem(d)); }

// The file operations: false, with the error kept through the host, when
// the file cannot be read or written.
void LoadRVF(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  // The last argument is the number of macro parameters and has to agree with the parameter list
  // in this method's row, here the single "string".
  Call c(stack, sp, x, 1);
  TCustomRichView* view = c.Self<TCustomRichView>();
  // False can come from two places: the viewer's own result, passed on by Return, or the fallback
  // value when the load throws. The viewer is fetched before Guard, so an error in getting it is
  // not turned into false.
  c.Guard([&] { c.Return(view->LoadRVF(c.Str(0))); }, Variant(false));
}
void SaveRVF(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 2);
  TCustomRichView* view = c.Self<TCustomRichView>();
  // Arguments are numbered from 0 in the order of the row's "string,bool": the file name is 0 and
  // the flag handed to the viewer is 1.
  c.Guard([&] { c.Return(view->SaveRVF(c.Str(0), c.Bool(1))); }, Variant(false));
}
void XmlLoad(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 1);
  TRichViewXML* xml = c.Self<TRichViewXML>();
  // The result of the load is not taken from the component, so success is simply reaching the
  // Return after it. If LoadFromFile throws, that line is skipped and the fallback false stands.
  c.Guard(
      [&] {
        xml->LoadFromFile(c.Str(0));
        c.Return(true);
      },
      Variant(false));
}
void XmlSave(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 1);
  TRichViewXML* xml = c.Self<TRichViewXML>();
  // Works like XmlLoad: true is returned only after SaveToFile has come back, so the two lines in
  // the lambda must keep their order.
  c.Guard(
      [&] {
        xml->SaveToFile(c.Str(0));
        c.Return(true);
      },
      Variant(false));
}

// A field of a table or a cell, read and written as the macro value.
#define ZOT_FIELD_ROW(Class, Field, Type) \
  PropRow(#Class "." #Field, Type, Get<Class, [](Class* o) { return o->Field; }>, SetMember<Class, &Class::Field>)

// Each row ties a macro name to its result type, parameter types and wrapper. The type texts are
// written by hand, so a changed wrapper signature needs its row changed too. A property with one
// accessor, such as ItemCount, can only be read. ZOT_FIELD_ROW(TRVTableCellData, Color, "integer")
// yields the name "TRVTableCellData.Color", a getter that reads o->Color and a setter that writes
// the member directly. Rows also chain: GetLastItemAsTable gives a table, Cells a cell of it,
// VisibleBorders its border flags, and Top one of them.
const Row kRows[] = {
    // TCustomRichView
    PropRow("TCustomRichView.RVData", "TRichViewRVData", Get<TCustomRichView, &TCustomRichView::RVData>),
    MethRow("TCustomRichView.Clear", "integer", "", Action<TCustomRichView, &TCustomRichView::Clear>),
    MethRow("TCustomRichView.Format", "integer", "", Action<TCustomRichView, &TCustomRichView::Format>),
    MethRow("TCustomRichView.LoadRVF", "bool", "string", LoadRVF),
    MethRow("TCustomRichView.SaveRVF", "bool", "string,bool", SaveRVF),
    // TCustomRVData
    PropRow("TCustomRVData.ItemCount", "integer", Get<Data, &Data::ItemCount>),
    MethRow("TCustomRVData.Clear", "integer", "", Action<Data, &Data::Clear>),
    MethRow("TCustomRVData.GetRVData", "TCustomRVData", "", Method<Data, [](Data* d) { return d->GetRVData(); }>),
    MethRow("TCustomRVData.AddBreakEx", "integer", "integer,integer,integer", Method<Data, AddBreakEx>),
    MethRow("TCustomRVData.AddBreakExTag", "integer", "integer,integer,integer,integer", Method<Data, AddBreakExTag>),
    MethRow("TCustomRVData.AddBreakExTagStr", "integer", "integer,integer,integer,string",
            Method<Data, AddBreakExTagStr>),
    MethRow("TCustomRVData.AddBulletEx", "integer", "string,integer,TCustomImageList,integer",
            Method<Data, AddBulletEx>),
    MethRow("TCustomRVData.AddBulletExTag", "integer", "string,integer,TCustomImageList,integer,integer",
            Method<Data, AddBulletExTag>),
    MethRow("TCustomRVData.AddBulletExTagStr", "integer", "string,integer,TCustomImageList,integer,string",
            Method<Data, AddBulletExTagStr>),
    MethRow("TCustomRVData.AddHotspotEx", "integer", "string,integer,integer,TCustomImageList,integer",
            Method<Data, AddHotspotEx>),
    MethRow("TCustomRVData.AddHotspotExTag", "integer", "string,integer,integer,TCustomImageList,integer,integer",
            Method<Data, AddHotspotExTag>),
    MethRow("TCustomRVData.AddHotspotExTagStr", "integer", "string,integer,integer,TCustomImageList,integer,string",
            Method<Data, AddHotspotExTagStr>),
    MethRow("TCustomRVData.AddNL", "integer", "string,integer,integer", Method<Data, AddNL>),
    MethRow("TCustomRVData.AddNLTag", "integer", "string,integer,integer,integer", Method<Data, AddNLTag>),
    MethRow("TCustomRVData.AddNLTagStr", "integer", "string,integer,integer,string", Method<Data, AddNLTagStr>),
    MethRow("TCustomRVData.AddTextNL", "integer", "string,integer,integer,integer", Method<Data, AddTextNL>),
    MethRow("TCustomRVData.AddTextNLTag", "integer", "string,integer,integer,integer,integer",
            Method<Data, AddTextNLTag>),
    MethRow("TCustomRVData.AddTextNLTagStr", "integer", "string,integer,integer,integer,string",
            Method<Data, AddTextNLTagStr>),
    MethRow("TCustomRVData.AddPictureEx", "integer", "string,TGraphic,integer,integer", Method<Data, AddPictureEx>),
    MethRow("TCustomRVData.AddPictureExTag", "integer", "string,TGraphic,integer,integer,integer",
            Method<Data, AddPictureExTag>),
    MethRow("TCustomRVData.AddPictureExTagStr", "integer", "string,TGraphic,integer,integer,string",
            Method<Data, AddPictureExTagStr>),
    MethRow("TCustomRVData.AddHotPicture", "integer", "string,TGraphic,integer,integer", Method<Data, AddHotPicture>),
    MethRow("TCustomRVData.AddHotPictureTag", "integer", "string,TGraphic,integer,integer,integer",
            Method<Data, AddHotPictureTag>),
    MethRow("TCustomRVData.AddHotPictureTagStr", "integer", "string,TGraphic,integer,integer,string",
            Method<Data, AddHotPictureTagStr>),
    MethRow("TCustomRVData.AddTable", "integer", "integer,integer", Method<Data, AddTable>),
    MethRow("TCustomRVData.GetItemStyle", "integer", "integer", Method<Data, &Data::GetItemStyle>),
    MethRow("TCustomRVData.GetItemNo", "integer", "TCustomRVItemInfo",
            Method<Data, [](Data* d, TCustomRVItemInfo* item) { return d->GetItemNo(item); }>),
    MethRow("TCustomRVData.GetItem", "TCustomRVItemInfo", "integer", Method<Data, &Data::GetItem>),
    MethRow("TCustomRVData.GetLastItem", "TCustomRVItemInfo", "", Method<Data, LastItem>),
    MethRow("TCustomRVData.GetLastItemAsTable", "TRVTableItemInfo", "", Method<Data, LastItemAsTable>),
    MethRow("TCustomRVData.GetItemAsTable", "TRVTableItemInfo", "integer", Method<Data, &Data::GetItemAsTable>),
    MethRow("TCustomRVData.GetItemText", "string", "integer", Method<Data, &Data::GetItemText>),
    MethRow("TCustomRVData.GetItemTag", "integer", "integer", Method<Data, &Data::GetItemTag>),
    MethRow("TCustomRVData.GetItemTagStr", "string", "integer", Method<Data, &Data::GetItemTagStr>),
    // TRVBooleanRect
    ZOT_FIELD_ROW(TRVBooleanRect, Top, "bool"),
    ZOT_FIELD_ROW(TRVBooleanRect, Left, "bool"),
    ZOT_FIELD_ROW(TRVBooleanRect, Right, "bool"),
    ZOT_FIELD_ROW(TRVBooleanRect, Bottom, "bool"),
    // TRVTableCellData
    ZOT_FIELD_ROW(TRVTableCellData, BorderColor, "integer"),
    ZOT_FIELD_ROW(TRVTableCellData, BorderLightColor, "integer"),
    ZOT_FIELD_ROW(TRVTableCellData, Color, "integer"),
    ZOT_FIELD_ROW(TRVTableCellData, BestHeight, "integer"),
    ZOT_FIELD_ROW(TRVTableCellData, BestWidth, "integer"),
    PropRow("TRVTableCellData.VisibleBorders", "TRVBooleanRect",
            Get<TRVTableCellData, [](TRVTableCellData* c) { return c->VisibleBorders(); }>),
    // TRVTableItemInfo
    ZOT_FIELD_ROW(TRVTableItemInfo, BorderWidth, "integer"),
    ZOT_FIELD_ROW(TRVTableItemInfo, BorderStyle, "integer"),
    ZOT_FIELD_ROW(TRVTableItemInfo, BorderColor, "integer"),
    ZOT_FIELD_ROW(TRVTableItemInfo, BorderLightColor, "integer"),
    ZOT_FIELD_ROW(TRVTableItemInfo, BorderHSpacing, "integer"),
    ZOT_FIELD_ROW(TRVTableItemInfo, BorderVSpacing, "integer"),
    ZOT_FIELD_ROW(TRVTableItemInfo, CellBorderWidth, "integer"),
    ZOT_FIELD_ROW(TRVTableItemInfo, CellBorderStyle, "integer"),
    ZOT_FIELD_ROW(TRVTableItemInfo, CellBorderColor, "integer"),
    ZOT_FIELD_ROW(TRVTableItemInfo, CellBorderLightColor, "integer"),
    ZOT_FIELD_ROW(TRVTableItemInfo, CellHSpacing, "integer"),
    ZOT_FIELD_ROW(TRVTableItemInfo, CellVSpacing, "integer"),
    ZOT_FIELD_ROW(TRVTableItemInfo, CellPadding, "integer"),
    ZOT_FIELD_ROW(TRVTableItemInfo, Color, "integer"),
    ZOT_FIELD_ROW(TRVTableItemInfo, HeadingRowCount, "integer"),
    Idx2Row("TRVTableItemInfo.Cells", "TRVTableCellData", "integer,integer",
            GetIdx2<TRVTableItemInfo, &TRVTableItemInfo::Cells>),
    // TRichViewXML
    MethRow("TRichViewXML.LoadFromFile", "bool", "string", XmlLoad),
    MethRow("TRichViewXML.SaveToFile", "bool", "string", XmlSave),
};

#undef ZOT_FIELD_ROW

}  // namespace

// The only way into this file from outside, as the wrappers and the table have internal linkage. A
// new binding needs just a row in kRows. The flag is left unnamed because nothing here depends on
// it.
void RegisterRichViewBindings(TFunList* list, bool /*hostFunctions*/) { RegisterRows(list, kRows); }
