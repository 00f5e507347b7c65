// Date and time pickers (QDateTimeEdit) and month calendars
// (QCalendarWidget). TDateTime values cross to Qt as a date counted from
// 30 December 1899 and the milliseconds of the day.
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QTextCharFormat>
#include <cmath>

#include "platform/rtl/classinfo.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/qtbridge_controls.h"

namespace {

// Shows day-number dates, with the time as a fraction, in Qt's date editor and calendar. The
// common base holds the limits, where 0 means none, and has each control apply them through
// LimitsChanged. The picker keeps its full value in date_time_ and copies it to and from the
// editor; the month calendar reads its start date from the widget and stores just the end of the
// range. Once the signals are connected, code that sets widget values raises programmatic_ around
// the calls, so the handlers do not take them for user input.
const QDate kBase(1899, 12, 30);

// The fraction counts forward within the day even for negative values: -1.25 is 29 December 1899
// at 06:00, not the evening before.
QDateTime ToQt(double value) {
  double days = std::trunc(value);
  double frac = std::fabs(value - days);
  int ms = static_cast<int>(std::llround(frac * MSecsPerDay));
  // Rounding can reach a full day, as with a fraction of 0.9999999999; QTime would wrap that to
  // midnight at the start of the same day, so it stops at 23:59:59.999.
  if (ms >= MSecsPerDay) ms = MSecsPerDay - 1;
  return QDateTime(kBase.addDays(static_cast<qint64>(days)), QTime(0, 0).addMSecs(ms));
}

// The inverse of ToQt: 29 December 1899 at 06:00 has days = -1 and frac = 0.25, and gives -1.25.
double FromQt(const QDateTime& dt) {
  double days = static_cast<double>(kBase.daysTo(dt.date()));
  double frac = QTime(0, 0).msecsTo(dt.time()) / static_cast<double>(MSecsPerDay);
  return days >= 0 ? days + frac : days - frac;
}

// A date or time format of the class library ("dd.mm.yyyy", "hh:nn:ss") in
// Qt's letters ("dd.MM.yyyy", "hh:mm:ss").
QString QtFormat(const AnsiString& format, bool time) {
  QString out;
  for (char c : format) {
    // Qt tells month from minute by case, so the letter depends on what is being formatted: in a
    // date m becomes M, and in a time n becomes m. Letters not handled here pass through
    // unchanged.
    if (!time && (c == 'm' || c == 'M')) out += QLatin1Char('M');
    else if (time && (c == 'n' || c == 'N')) out += QLatin1Char('m');
    else if (c == '/') out += QLatin1Char(FormatSettings.DateSeparator);
    else if (c == ':') out += QLatin1Char(FormatSettings.TimeSeparator);
    else out += QStringFromAnsi(AnsiString(1, c));
  }
  return out;
}

// Unchecked casts: each is valid only for a control whose constructor made that kind of widget.
QDateTimeEdit* EditOf(const TControl* c) { return static_cast<QDateTimeEdit*>(c->Widget()); }
QCalendarWidget* CalendarOf(const TControl* c) { return static_cast<QCalendarWidget*>(c->Widget()); }

}  // namespace

ZOT_CLASS_INFO(TCommonCalendar) {}

TCommonCalendar::TCommonCalendar(TComponent* owner, QWidget* widget) : TWinControl(owner, widget) {
  SetTabStop(true);
}

// Whole days are compared, so any time on the last allowed day passes: 45000.75 is within a
// maximum of 45000.
void TCommonCalendar::CheckValidDate(double value) const {
  if (max_date_ != 0 && std::trunc(value) > std::trunc(max_date_))
    throw ECommonCalendarError(Format("Date exceeds maximum of %s", {DateToStr(max_date_)}));
  if (min_date_ != 0 && std::trunc(value) < std::trunc(min_date_))
    throw ECommonCalendarError(Format("Date is less than minimum of %s", {DateToStr(min_date_)}));
}

// The new limit is checked against the opposite one before it is stored, so a throw changes
// nothing. Setting 0 removes the limit and is always accepted. LimitsChanged reads the stored
// value, so it has to come last.
void TCommonCalendar::SetMinDate(double value) {
  if (value == min_date_) return;
  if (value != 0 && max_date_ != 0 && std::trunc(value) > std::trunc(max_date_))
    throw ECommonCalendarError(Format("Date exceeds maximum of %s", {DateToStr(max_date_)}));
  min_date_ = value;
  LimitsChanged();
}

void TCommonCalendar::SetMaxDate(double value) {
  if (value == max_date_) return;
  if (value != 0 && min_date_ != 0 && std::trunc(value) < std::trunc(min_date_))
    throw ECommonCalendarError(Format("Date is less than minimum of %s", {DateToStr(min_date_)}));
  max_date_ = value;
  LimitsChanged();
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TDateTimePicker) {
  c.Property("CalAlignment", &TDateTimePicker::CalAlignment);
  c.Property("Checked", &TDateTimePicker::Checked, &TDateTimePicker::SetChecked);
  c.Property("Date", &TDateTimePicker::Date, &TDateTimePicker::SetDate).Type("TDate");
  c.Property("DateFormat", &TDateTimePicker::DateFormat, &TDateTimePicker::SetDateFormat);
  c.Property("DateMode", &TDateTimePicker::DateMode, &TDateTimePicker::SetDateMode);
  c.Property("Kind", &TDateTimePicker::Kind, &TDateTimePicker::SetKind);
  c.Property("MaxDate", &TCommonCalendar::MaxDate, &TCommonCalendar::SetMaxDate).Type("TDate");
  c.Property("MinDate", &TCommonCalendar::MinDate, &TCommonCalendar::SetMinDate).Type("TDate");
  c.Property("ParseInput", &TDateTimePicker::ParseInput);
  c.Property("ShowCheckbox", &TDateTimePicker::ShowCheckbox, &TDateTimePicker::SetShowCheckbox);
  c.Property("Time", &TDateTimePicker::Time, &TDateTimePicker::SetTime).Type("TTime");
  c.Event("OnChange", &TCommonCalendar::OnChange);
  c.Event("OnCloseUp", &TDateTimePicker::OnCloseUp);
  c.Event("OnDropDown", &TDateTimePicker::OnDropDown);
  c.Event("OnUserInput", &TDateTimePicker::OnUserInput);
}

TDateTimePicker::TDateTimePicker(TComponent* owner) : TCommonCalendar(owner, new QDateTimeEdit) {
  QDateTimeEdit* e = EditOf(this);
  // The range is widened before the first value goes in, because the editor clamps what it is
  // given.
  e->setMinimumDateTime(QDateTime(QDate(100, 1, 1), QTime(0, 0)));
  e->setMaximumDateTime(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999)));
  date_time_ = Now();
  // Done before the signal is connected, so construction raises no OnChange.
  e->setDateTime(ToQt(date_time_));
  QObject::connect(e, &QDateTimeEdit::dateTimeChanged, e, [this](const QDateTime& dt) {
    if (programmatic_) return;
    vcl::Guarded(this, [this, dt] {
      // The user changed the part the editor shows; the other part stays.
      double shown = FromQt(dt);
      // The day comes from the editor in date mode and from date_time_ in time mode, and the
      // fraction the other way round. If the value is 45000.25 and the user picks the next day,
      // the result is 45001.25, with the fraction not rounded to milliseconds by the trip through
      // Qt.
      double day = kind_ == dtkTime ? std::trunc(date_time_) : std::trunc(shown);
      double frac =
          std::fabs((kind_ == dtkTime ? shown : date_time_) - std::trunc(kind_ == dtkTime ? shown : date_time_));
      date_time_ = day >= 0 ? day + frac : day - frac;
      if (OnChange) OnChange(this);
    });
  });
  SetColor(clWindow);
  SetParentColor(false);
  SetBounds(0, 0, 186, 21);
  // Last, as it needs date_time_ and the signal guard; it also sends the value to the editor
  // again.
  ApplyFormat();
}

double TDateTimePicker::DateTime() const { return date_time_; }

// The limits are checked first, so a refused date leaves both value and editor alone. OnChange is
// not raised for changes made here.
void TDateTimePicker::SetDateTime(double value) {
  CheckValidDate(value);
  date_time_ = value;
  // A counter and not a flag, so nested updates stay guarded until the outermost one ends.
  ++programmatic_;
  EditOf(this)->setDateTime(ToQt(value));
  --programmatic_;
}

// Both read the whole value, as the class library's picker does.
double TDateTimePicker::Date() const { return DateTime(); }
double TDateTimePicker::Time() const { return DateTime(); }

// Replaces the day and keeps the time. For days before the base date the fraction is subtracted:
// 45000.5 set to day -2 becomes -2.5.
void TDateTimePicker::SetDate(double value) {
  double now = DateTime();
  double frac = std::fabs(now - std::trunc(now));
  double day = std::trunc(value);
  SetDateTime(day >= 0 ? day + frac : day - frac);
}

// Replaces the time and keeps the day; any day part in value is ignored.
void TDateTimePicker::SetTime(double value) {
  double day = std::trunc(DateTime());
  double frac = std::fabs(value - std::trunc(value));
  SetDateTime(day >= 0 ? day + frac : day - frac);
}

void TDateTimePicker::SetKind(TDateTimeKind value) {
  if (value == kind_) return;
  kind_ = value;
  ApplyFormat();
}

void TDateTimePicker::SetDateMode(TDTDateMode value) {
  if (value == date_mode_) return;
  date_mode_ = value;
  ApplyFormat();
}

void TDateTimePicker::SetDateFormat(TDTDateFormat value) {
  if (value == date_format_) return;
  date_format_ = value;
  ApplyFormat();
}

void TDateTimePicker::SetShowCheckbox(bool value) { show_checkbox_ = value; }

// Unlike SetDateTime, this raises OnChange for changes made by code too.
void TDateTimePicker::SetChecked(bool value) {
  if (value == checked_) return;
  checked_ = value;
  if (OnChange) OnChange(this);
}

void TDateTimePicker::ApplyFormat() {
  QDateTimeEdit* e = EditOf(this);
  // Changing the format or the value can make the editor signal a change that the user did not
  // make.
  ++programmatic_;
  if (kind_ == dtkTime) {
    e->setCalendarPopup(false);
    e->setDisplayFormat(
        QtFormat(FormatSettings.LongTimeFormat.empty() ? AnsiString("hh:nn:ss") : FormatSettings.LongTimeFormat,
                 true));
  } else {
    // The drop-down calendar belongs to the combo box mode; in time mode it is switched off above.
    e->setCalendarPopup(date_mode_ == dmComboBox);
    const AnsiString& f = date_format_ == dfLong ? FormatSettings.LongDateFormat : FormatSettings.ShortDateFormat;
    e->setDisplayFormat(QtFormat(f.empty() ? AnsiString("dd.mm.yyyy") : f, false));
  }
  // Sent again so that the editor agrees with date_time_, whatever the new format did to its
  // contents.
  e->setDateTime(ToQt(date_time_));
  --programmatic_;
}

// A limit of 0 brings back the constructor's range of years 100 to 9999. Qt may move the shown
// date into the new range and signal it, hence the guard.
void TDateTimePicker::LimitsChanged() {
  QDateTimeEdit* e = EditOf(this);
  ++programmatic_;
  e->setMinimumDate(MinDate() != 0 ? ToQt(MinDate()).date() : QDate(100, 1, 1));
  e->setMaximumDate(MaxDate() != 0 ? ToQt(MaxDate()).date() : QDate(9999, 12, 31));
  --programmatic_;
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TMonthCalendar) {
  c.Property("Date", &TMonthCalendar::Date, &TMonthCalendar::SetDate).Type("TDate");
  c.Property("EndDate", &TMonthCalendar::EndDate, &TMonthCalendar::SetEndDate).Type("TDate");
  c.Property("FirstDayOfWeek", &TMonthCalendar::FirstDayOfWeek, &TMonthCalendar::SetFirstDayOfWeek);
  c.Property("MaxDate", &TCommonCalendar::MaxDate, &TCommonCalendar::SetMaxDate).Type("TDate");
  c.Property("MaxSelectRange", &TMonthCalendar::MaxSelectRange);
  c.Property("MinDate", &TCommonCalendar::MinDate, &TCommonCalendar::SetMinDate).Type("TDate");
  c.Property("MultiSelect", &TMonthCalendar::MultiSelect, &TMonthCalendar::SetMultiSelect);
  c.Property("ShowToday", &TMonthCalendar::ShowToday);
  c.Property("ShowTodayCircle", &TMonthCalendar::ShowTodayCircle);
  c.Property("WeekNumbers", &TMonthCalendar::WeekNumbers, &TMonthCalendar::SetWeekNumbers);
  c.Event("OnChange", &TCommonCalendar::OnChange);
}

TMonthCalendar::TMonthCalendar(TComponent* owner) : TCommonCalendar(owner, new QCalendarWidget) {
  QCalendarWidget* c = CalendarOf(this);
  c->setMinimumDate(QDate(100, 1, 1));
  c->setGridVisible(false);
  c->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  // The :: picks the function for today's date; plain Date() would be the member, which reads this
  // widget.
  c->setSelectedDate(ToQt(::Date()).date());
  end_date_ = ::Date();
  QObject::connect(c, &QCalendarWidget::selectionChanged, c, [this] {
    if (programmatic_) return;
    vcl::Guarded(this, [this] {
      // A plain click selects one day; the range starts there.
      double d = Date();
      // With multi-select on, an end at or after the clicked day is kept: with an end of 45010, a
      // click on 45005 leaves it, and one on 45012 moves it to 45012.
      if (!multi_select_ || end_date_ < d) end_date_ = d;
      if (OnChange) OnChange(this);
      Click();
    });
  });
  SetBounds(0, 0, 191, 154);
}

// Midnight makes the result a whole number, so it compares directly with end_date_.
double TMonthCalendar::Date() const { return FromQt(QDateTime(CalendarOf(this)->selectedDate(), QTime(0, 0))); }

void TMonthCalendar::SetDate(double value) {
  CheckValidDate(value);
  ++programmatic_;
  CalendarOf(this)->setSelectedDate(ToQt(value).date());
  --programmatic_;
  double d = std::trunc(value);
  // The old end survives only if it still makes an allowed range. With a start of 100 and
  // MaxSelectRange 7, an end of 106 stays, while 107 falls back to 100.
  if (!multi_select_ || end_date_ < d || end_date_ - d >= MaxSelectRange) end_date_ = d;
}

// A single selection always ends on its own day, whatever end_date_ holds.
double TMonthCalendar::EndDate() const { return multi_select_ ? end_date_ : Date(); }

void TMonthCalendar::SetEndDate(double value) {
  double d = std::trunc(value);
  // Without multi-select the call is ignored before the limits are checked, so it cannot throw.
  if (!multi_select_) return;
  CheckValidDate(d);
  double start = Date();
  // A range runs forward from Date and spans at most MaxSelectRange days.
  if (d < start) d = start;
  // Both ends count: a start of 100 with a range of 7 ends at 106 at the latest.
  if (MaxSelectRange > 0 && d - start >= MaxSelectRange) d = start + MaxSelectRange - 1;
  end_date_ = d;
  // The range is shown highlighted.
  QCalendarWidget* c = CalendarOf(this);
  // A null date clears the formats of all days, so the highlight of the previous range goes before
  // the new one is drawn.
  c->setDateTextFormat(QDate(), QTextCharFormat());
  QTextCharFormat fmt;
  fmt.setBackground(c->palette().highlight());
  fmt.setForeground(c->palette().highlightedText());
  // The values are whole days, which a double holds exactly, so the loop reaches the last day.
  for (double x = start; x <= end_date_; x += 1) c->setDateTextFormat(ToQt(x).date(), fmt);
}

// Either way the range shrinks to the selected day and the highlight goes.
void TMonthCalendar::SetMultiSelect(bool value) {
  if (value == multi_select_) return;
  multi_select_ = value;
  end_date_ = Date();
  CalendarOf(this)->setDateTextFormat(QDate(), QTextCharFormat());
}

void TMonthCalendar::SetFirstDayOfWeek(TCalDayOfWeek value) {
  first_day_ = value;
  // Qt numbers Monday as 1, so an enum value of 0 becomes Monday. The locale default is treated as
  // Monday too.
  CalendarOf(this)->setFirstDayOfWeek(value == dowLocaleDefault ? Qt::Monday : static_cast<Qt::DayOfWeek>(value + 1));
}

// Read from the header format itself, so no separate field can get out of step with the widget.
bool TMonthCalendar::WeekNumbers() const {
  return CalendarOf(this)->verticalHeaderFormat() == QCalendarWidget::ISOWeekNumbers;
}

void TMonthCalendar::SetWeekNumbers(bool value) {
  CalendarOf(this)->setVerticalHeaderFormat(value ? QCalendarWidget::ISOWeekNumbers
                                                  : QCalendarWidget::NoVerticalHeader);
}

// The same rule as in the picker: 0 opens that side to year 100 or 9999, and a selection that Qt
// moves into the range does not reach OnChange or Click.
void TMonthCalendar::LimitsChanged() {
  QCalendarWidget* c = CalendarOf(this);
  ++programmatic_;
  c->setMinimumDate(MinDate() != 0 ? ToQt(MinDate()).date() : QDate(100, 1, 1));
  c->setMaximumDate(MaxDate() != 0 ? ToQt(MaxDate()).date() : QDate(9999, 12, 31));
  --programmatic_;
}
