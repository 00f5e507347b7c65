// Macro bindings of the common controls: the page control and its sheets, the
// rich edit, progress bar, up-down control, date-time picker, month calendar
// and status bar.
#include "bindings/s_w32.h"

#include "bindings/bindkit.h"
#include "macro/compiler/funlist.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/graphics.h"

using namespace bind;

namespace {

// Builds the Font row for one control class. The getter and setter are typed with C although Font
// is declared in TControl, so each class gets a row of its own under the full name passed in.
template <class C>
constexpr Row FontRow(const char* name) {
  // OrNil wraps the macro's argument, and the lambda passes the pointer inside it on to SetFont.
  return PropRow(name, "TFont", Get<C, &TControl::Font>, Set<C, [](C* c, OrNil<TFont> f) { c->SetFont(f.Object); }>);
}

// Pages[i]: a page index outside the pages yields the active page (no error).
TTabSheet* PageAt(TPageControl* pc, int index) {
  // Both ends are tested before Pages is called. With three pages, index 2 gives the last page,
  // while 3 and -1 fall through to the active page.
  if (index >= 0 && index < pc->PageCount()) return pc->Pages(index);
  return pc->ActivePage();
}

// The position of the active page among all pages; 0 without one.
int PageIndexOf(TPageControl* pc) {
  // Found by comparing page pointers over the full range of Pages, so the position fits the index
  // that PageAt and SetPageIndexOf take.
  TTabSheet* active = pc->ActivePage();
  for (int i = 0; i < pc->PageCount(); ++i)
    if (pc->Pages(i) == active) return i;
  // 0 is also the position of the first page, so the result alone does not show whether a page is
  // active.
  return 0;
}

// Selects the page at `index`; an index outside the pages does nothing.
void SetPageIndexOf(TPageControl* pc, int index) {
  // Because of this test -1 cannot be used to deselect: the active page simply stays. A macro that
  // needs to know must read PageIndex back.
  if (index >= 0 && index < pc->PageCount()) pc->SetActivePage(pc->Pages(index));
}

// The type names in a row must agree with the C++ accessors beside them. Rows without a setter are
// read-only, such as ActivePage and PageCount. A page control's PageIndex goes through the two
// helpers above, so reading gives 0 without an active page and writing ignores a bad index. The
// date rows wrap the control's number in Date, and their setters unwrap it through Days.
// MaxSelectRange is a data member, hence its lambda getter and SetMember. In a method row the
// result type comes before the argument type, and "" means no argument.
const Row kRows[] = {
    // TPageControl
    PropRow("TPageControl.ActivePage", "TTabSheet", Get<TPageControl, &TPageControl::ActivePage>),
    PropRow("TPageControl.PageCount", "integer", Get<TPageControl, &TPageControl::PageCount>),
    IdxRow("TPageControl.Pages", "TTabSheet", "integer", GetIdx<TPageControl, PageAt>),
    MethRow("TPageControl.SelectNextPage", "integer", "bool", Method<TPageControl, &TPageControl::SelectNextPage>),
    PropRow("TPageControl.PageIndex", "integer", Get<TPageControl, PageIndexOf>, Set<TPageControl, SetPageIndexOf>),
    FontRow<TPageControl>("TPageControl.Font"),
    // TTabSheet
    PropRow("TTabSheet.PageIndex", "integer", Get<TTabSheet, &TTabSheet::PageIndex>),
    PropRow("TTabSheet.TabVisible", "bool", Get<TTabSheet, &TTabSheet::TabVisible>,
            Set<TTabSheet, &TTabSheet::SetTabVisible>),
    PropRow("TTabSheet.Caption", "string", Get<TTabSheet, &TControl::Caption>, Set<TTabSheet, &TControl::SetCaption>),
    FontRow<TTabSheet>("TTabSheet.Font"),
    // TRichEdit
    FontRow<TRichEdit>("TRichEdit.Font"),
    // TProgressBar
    PropRow("TProgressBar.Max", "integer", Get<TProgressBar, &TProgressBar::Max>,
            Set<TProgressBar, &TProgressBar::SetMax>),
    PropRow("TProgressBar.Min", "integer", Get<TProgressBar, &TProgressBar::Min>,
            Set<TProgressBar, &TProgressBar::SetMin>),
    PropRow("TProgressBar.Position", "integer", Get<TProgressBar, &TProgressBar::Position>,
            Set<TProgressBar, &TProgressBar::SetPosition>),
    PropRow("TProgressBar.Step", "integer", Get<TProgressBar, &TProgressBar::Step>,
            Set<TProgressBar, &TProgressBar::SetStep>),
    MethRow("TProgressBar.StepIt", "integer", "", Action<TProgressBar, &TProgressBar::StepIt>),
    MethRow("TProgressBar.StepBy", "integer", "integer", Method<TProgressBar, &TProgressBar::StepBy>),
    // TUpDown: Max, Min and Position as 16-bit values
    PropRow("TUpDown.Max", "integer", Get<TUpDown, &TCustomUpDown::Max>, Set<TUpDown, &TCustomUpDown::SetMax>),
    PropRow("TUpDown.Min", "integer", Get<TUpDown, &TCustomUpDown::Min>, Set<TUpDown, &TCustomUpDown::SetMin>),
    PropRow("TUpDown.Increment", "integer", Get<TUpDown, &TCustomUpDown::Increment>,
            Set<TUpDown, &TCustomUpDown::SetIncrement>),
    PropRow("TUpDown.Position", "integer", Get<TUpDown, &TCustomUpDown::Position>,
            Set<TUpDown, &TCustomUpDown::SetPosition>),
    // TDateTimePicker
    PropRow("TDateTimePicker.Time", "date", Get<TDateTimePicker, [](TDateTimePicker* d) { return Date{d->Time()}; }>,
            Set<TDateTimePicker, [](TDateTimePicker* d, Date v) { d->SetTime(v.Days); }>),
    PropRow("TDateTimePicker.Date", "date", Get<TDateTimePicker, [](TDateTimePicker* d) { return Date{d->Date()}; }>,
            Set<TDateTimePicker, [](TDateTimePicker* d, Date v) { d->SetDate(v.Days); }>),
    PropRow("TDateTimePicker.MinDate", "date",
            Get<TDateTimePicker, [](TDateTimePicker* d) { return Date{d->MinDate()}; }>,
            Set<TDateTimePicker, [](TDateTimePicker* d, Date v) { d->SetMinDate(v.Days); }>),
    PropRow("TDateTimePicker.MaxDate", "date",
            Get<TDateTimePicker, [](TDateTimePicker* d) { return Date{d->MaxDate()}; }>,
            Set<TDateTimePicker, [](TDateTimePicker* d, Date v) { d->SetMaxDate(v.Days); }>),
    FontRow<TDateTimePicker>("TDateTimePicker.Font"),
    // TMonthCalendar
    PropRow("TMonthCalendar.Date", "date", Get<TMonthCalendar, [](TMonthCalendar* d) { return Date{d->Date()}; }>,
            Set<TMonthCalendar, [](TMonthCalendar* d, Date v) { d->SetDate(v.Days); }>),
    PropRow("TMonthCalendar.EndDate", "date",
            Get<TMonthCalendar, [](TMonthCalendar* d) { return Date{d->EndDate()}; }>,
            Set<TMonthCalendar, [](TMonthCalendar* d, Date v) { d->SetEndDate(v.Days); }>),
    PropRow("TMonthCalendar.MinDate", "date",
            Get<TMonthCalendar, [](TMonthCalendar* d) { return Date{d->MinDate()}; }>,
            Set<TMonthCalendar, [](TMonthCalendar* d, Date v) { d->SetMinDate(v.Days); }>),
    PropRow("TMonthCalendar.MaxDate", "date",
            Get<TMonthCalendar, [](TMonthCalendar* d) { return Date{d->MaxDate()}; }>,
            Set<TMonthCalendar, [](TMonthCalendar* d, Date v) { d->SetMaxDate(v.Days); }>),
    PropRow("TMonthCalendar.MaxSelectRange", "integer",
            Get<TMonthCalendar, [](TMonthCalendar* d) { return d->MaxSelectRange; }>,
            SetMember<TMonthCalendar, &TMonthCalendar::MaxSelectRange>),
    FontRow<TMonthCalendar>("TMonthCalendar.Font"),
    // TStatusBar
    PropRow("TStatusBar.SimpleText", "string", Get<TStatusBar, &TStatusBar::SimpleText>,
            Set<TStatusBar, &TStatusBar::SetSimpleText>),
    FontRow<TStatusBar>("TStatusBar.Font"),
};

}  // namespace

// The flag has no effect here: the whole table is registered in either case. A new control needs
// only its rows in kRows, with no change to this function.
void RegisterWin32Bindings(TFunList* list, bool /*hostFunctions*/) { RegisterRows(list, kRows); }
