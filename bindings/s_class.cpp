// Macro bindings of string lists and fonts.
#include "bindings/s_class.h"

#include "bindings/bindkit.h"
#include "macro/compiler/funlist.h"
#include "platform/rtl/stringlist.h"
#include "platform/vcl/graphics.h"

using namespace bind;

namespace {

// Handed to the macro as an ordinary string value, so reading a wrong index raises no error and
// the macro runs on.
constexpr std::string_view kOutOfIndex = "Out of index";

// Valid indexes run from 0 to Count - 1: a list of 3 lines takes 0, 1 and 2, and an empty list
// takes none. The indexed accessors and the Delete, Insert and Exchange rows all rely on this
// test.
bool InRange(const TStrings* s, int i) { return i >= 0 && i < s->Count(); }

// Strings[i] / Names[i]: a line index outside the list reads "Out of index".
void StringsGet(Variant* stack, std::int32_t*, TExtraParams* x) {
  Prop p(stack, x);
  auto* s = p.Self<TStrings>();
  const int i = p.Index1().AsInteger();
  // The range is tested before the list is asked, so the list never sees a bad index. Both
  // branches give a Variant, as the conditional needs one common type.
  p.Value() = InRange(s, i) ? Variant(s->Strings(i)) : Variant::FromOleStr(kOutOfIndex);
}

void StringsSet(Variant* stack, std::int32_t*, TExtraParams* x) {
  Prop p(stack, x);
  auto* s = p.Self<TStrings>();
  const int i = p.Index1().AsInteger();
  // The value is converted before the range test, so a value that cannot become text raises even
  // when the index is bad. A write outside the list is then dropped; it does not add a line.
  const AnsiString text = p.Value().AsString();
  if (InRange(s, i)) s->SetStrings(i, text);
}

// Gives the part of line i before its "=": for "color=red" it is "color". The row in kRows has no
// setter, so names are read-only to macros.
void NamesGet(Variant* stack, std::int32_t*, TExtraParams* x) {
  Prop p(stack, x);
  auto* s = p.Self<TStrings>();
  const int i = p.Index1().AsInteger();
  p.Value() = InRange(s, i) ? Variant(s->Names(i)) : Variant::FromOleStr(kOutOfIndex);
}

// Values[name]: the run time keeps a property reference's index as the value
// itself, so a text key reaches the setter intact.
void ValuesGet(Variant* stack, std::int32_t*, TExtraParams* x) {
  Prop p(stack, x);
  auto* s = p.Self<TStrings>();
  // The key is a name, not a position, so InRange has no part here.
  p.Value() = Variant(s->Values(p.Index1().AsString()));
}

void ValuesSet(Variant* stack, std::int32_t*, TExtraParams* x) {
  Prop p(stack, x);
  auto* s = p.Self<TStrings>();
  const AnsiString name = p.Index1().AsString();
  s->SetValues(name, p.Value().AsString());
}

// The file name is read outside the guard; true is set only after the save has returned, and a
// failure inside gives false.
void SaveToFileCb(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 1);
  auto* s = c.Self<TStrings>();
  const AnsiString file = c.Str(0);
  c.Guard(
      [&] {
        s->SaveToFile(file);
        c.Return(true);
      },
      Variant(false));
}

// Mirrors SaveToFileCb, with the same false result when the file cannot be read.
void LoadFromFileCb(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 1);
  auto* s = c.Self<TStrings>();
  const AnsiString file = c.Str(0);
  c.Guard(
      [&] {
        s->LoadFromFile(file);
        c.Return(true);
      },
      Variant(false));
}

// bool Find(string, ref integer index): the index's current value goes in,
// the found line or the insertion place comes back through the reference.
void FindCb(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 2);
  // The receiver must be a TStringList, not just a TStrings, since Find belongs to the sorted list
  // class.
  auto* list = c.Self<TStringList>();
  const AnsiString text = c.Str(0);
  int index = c.GetRef(1).AsInteger();
  const bool found = list->Find(text, index);
  // Written back whether or not the text was found. In a sorted list of "a" and "c", "b" gives
  // false with index 1, the place to insert it, and "c" gives true with index 1.
  c.SetRef(1, Variant(index));
  c.Return(found);
}

// Font style as a bit mask: 1 bold, 2 italic, 4 underline, 8 strike-out.
int StyleGet(TFont* f) { return static_cast<int>(f->Style().Mask() & 0x0F); }
// Replaces the whole style and ignores bits above the low four: 19 is 16 + 2 + 1, so it becomes 3,
// bold and italic, and StyleGet then reads 3.
void StyleSet(TFont* f, int mask) { f->SetStyle(TFontStyles::FromMask(static_cast<std::uint64_t>(mask) & 0x0F)); }

// The type texts here must fit the callbacks, as "string,ref integer" fits FindCb, which reads
// argument 1 with GetRef. TFont.Style goes through the free functions above because macros see the
// set as an integer.
const Row kRows[] = {
    // TStrings
    PropRow("TStrings.Count", "integer", Get<TStrings, &TStrings::Count>),
    PropRow("TStrings.CommaText", "string", Get<TStrings, &TStrings::CommaText>,
            Set<TStrings, &TStrings::SetCommaText>),
    PropRow("TStrings.Text", "string", Get<TStrings, &TStrings::Text>, Set<TStrings, &TStrings::SetText>),
    IdxRow("TStrings.Strings", "string", "integer", StringsGet, StringsSet),
    IdxRow("TStrings.Names", "string", "integer", NamesGet),
    IdxRow("TStrings.Values", "string", "string", ValuesGet, ValuesSet),
    MethRow("TStrings.Clear", "integer", "", Action<TStrings, &TStrings::Clear>),
    MethRow("TStrings.Add", "integer", "string",
            Method<TStrings, [](TStrings* s, const AnsiString& t) { return s->Add(t); }>),
    MethRow("TStrings.Delete", "integer", "integer",
            Method<TStrings,
                   [](TStrings* s, int i) {
                     // A bad index leaves the list unchanged and raises nothing.
                     if (InRange(s, i)) s->Delete(i);
                   }>),
    MethRow("TStrings.Insert", "integer", "integer,string",
            Method<TStrings,
                   [](TStrings* s, int i, const AnsiString& t) {
                     // Only the index of an existing line is accepted. With 3 lines, index 3 does
                     // nothing, and an empty list takes no Insert at all; Add is the way to
                     // append.
                     if (InRange(s, i)) s->Insert(i, t);
                   }>),
    MethRow("TStrings.Exchange", "integer", "integer,integer",
            Method<TStrings,
                   [](TStrings* s, int i, int j) {
                     // Both indexes must be valid, otherwise neither line moves.
                     if (InRange(s, i) && InRange(s, j)) s->Exchange(i, j);
                   }>),
    MethRow("TStrings.AddStrings", "integer", "TStrings",
            Method<TStrings, [](TStrings* s, TStrings* other) { s->AddStrings(other); }>),
    MethRow("TStrings.SaveToFile", "bool", "string", SaveToFileCb),
    MethRow("TStrings.LoadFromFile", "bool", "string", LoadFromFileCb),
    MethRow("TStrings.IndexOf", "integer", "string",
            Method<TStrings, [](TStrings* s, const AnsiString& t) { return s->IndexOf(t); }>),
    MethRow("TStrings.Equals", "bool", "TStrings",
            Method<TStrings, [](TStrings* s, TStrings* other) { return s->Equals(other); }>),
    // TStringList
    PropRow("TStringList.Sorted", "bool", Get<TStringList, &TStringList::Sorted>,
            Set<TStringList, &TStringList::SetSorted>),
    PropRow("TStringList.Duplicates", "integer", Get<TStringList, &TStringList::Duplicates>,
            Set<TStringList, &TStringList::SetDuplicates>),
    MethRow("TStringList.Find", "bool", "string,ref integer", FindCb),
    // TFont
    PropRow("TFont.Charset", "integer", Get<TFont, &TFont::Charset>, Set<TFont, &TFont::SetCharset>),
    PropRow("TFont.Color", "integer", Get<TFont, &TFont::Color>, Set<TFont, &TFont::SetColor>),
    PropRow("TFont.Size", "integer", Get<TFont, &TFont::Size>, Set<TFont, &TFont::SetSize>),
    PropRow("TFont.Name", "string", Get<TFont, &TFont::Name>, Set<TFont, &TFont::SetName>),
    PropRow("TFont.Pitch", "integer", Get<TFont, &TFont::Pitch>, Set<TFont, &TFont::SetPitch>),
    PropRow("TFont.Style", "integer", Get<TFont, StyleGet>, Set<TFont, StyleSet>),
};

}  // namespace

// The flag is not used: the same rows are registered for either value.
void RegisterClassesBindings(TFunList* list, bool /*hostFunctions*/) { RegisterRows(list, kRows); }
