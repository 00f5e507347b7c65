// The program-wide FormatSettings, the Russian and English presets, and the
// user's regional-settings store with the class library's rebuild of the
// format variables from it (GetFormatSettings).
#include "platform/rtl/formatsettings.h"

#include <charconv>
#include <map>

namespace {

using Items = std::map<int, AnsiString>;

// Keeps regional settings as a map from locale item number to text and turns such a map into a
// TFormatSettings. Store holds the live map, which starts as the Russian table and is changed by
// SetLocaleStr or put back by ResetLocaleStore. Neither touches the global FormatSettings: that
// changes only when GetFormatSettings rebuilds it through Build, so call it after editing the
// store. FormatSettingsFromLocale gives the same conversion as a separate value. The English
// preset is filled in directly and does not go through the map.
Items RussianItems() {
  Items m;
  m[LOCALE_IMEASURE] = "0";
  m[LOCALE_SLIST] = ";";
  m[LOCALE_SDECIMAL] = ",";
  // In code page 1251 this byte is the no-break space.
  m[LOCALE_STHOUSAND] = "\xA0";
  m[LOCALE_ILZERO] = "1";
  m[LOCALE_SCURRENCY] = CP1251("р.");
  // Build does not read this item or the next. Having them in the table lets GetLocaleStr find
  // them and SetLocaleStr accept them.
  m[LOCALE_SMONDECIMALSEP] = ",";
  m[LOCALE_SMONTHOUSANDSEP] = "\xA0";
  m[LOCALE_ICURRDIGITS] = "2";
  // Numbers are stored as text and parsed by ItemInt. Pattern 1 puts the currency string right
  // after the number, and pattern 5 below does the same with a leading minus.
  m[LOCALE_ICURRENCY] = "1";
  m[LOCALE_INEGCURR] = "5";
  m[LOCALE_SDATE] = ".";
  m[LOCALE_STIME] = ":";
  m[LOCALE_SSHORTDATE] = "dd.MM.yyyy";
  m[LOCALE_SLONGDATE] = CP1251("d MMMM yyyy 'г.'");
  m[LOCALE_ITIME] = "1";
  m[LOCALE_ITLZERO] = "0";
  m[LOCALE_S1159] = "";
  m[LOCALE_S2359] = "";
  m[LOCALE_ITIMEMARKPOSN] = "0";
  // Monday comes first here, as in the locale item numbering; Build turns the order round to start
  // on Sunday.
  const std::string_view days[7] = {CP1251("понедельник"), CP1251("вторник"), CP1251("среда"),
                                    CP1251("четверг"),     CP1251("пятница"), CP1251("суббота"),
                                    CP1251("воскресенье")};
  const std::string_view shortDays[7] = {CP1251("Пн"), CP1251("Вт"), CP1251("Ср"), CP1251("Чт"),
                                         CP1251("Пт"), CP1251("Сб"), CP1251("Вс")};
  const std::string_view months[12] = {CP1251("Январь"), CP1251("Февраль"), CP1251("Март"),
                                       CP1251("Апрель"), CP1251("Май"),     CP1251("Июнь"),
                                       CP1251("Июль"),   CP1251("Август"),  CP1251("Сентябрь"),
                                       CP1251("Октябрь"), CP1251("Ноябрь"), CP1251("Декабрь")};
  const std::string_view shortMonths[12] = {CP1251("янв"), CP1251("фев"), CP1251("мар"), CP1251("апр"),
                                            CP1251("май"), CP1251("июн"), CP1251("июл"), CP1251("авг"),
                                            CP1251("сен"), CP1251("окт"), CP1251("ноя"), CP1251("дек")};
  for (int i = 0; i < 7; ++i) {
    // Relies on the day name constants being consecutive, as the month constants must be in the
    // loop below.
    m[LOCALE_SDAYNAME1 + i] = days[i];
    m[LOCALE_SABBREVDAYNAME1 + i] = shortDays[i];
  }
  for (int i = 0; i < 12; ++i) {
    m[LOCALE_SMONTHNAME1 + i] = months[i];
    m[LOCALE_SABBREVMONTHNAME1 + i] = shortMonths[i];
  }
  return m;
}

// The map is built on first use, so it is ready whenever it is called, even during program
// start-up. The reference is to the one shared map, and a change through it shows in the next
// Build.
Items& Store() {
  static Items items = RussianItems();
  return items;
}

// The default is used only when the item is absent. An item that was set to an empty text is
// returned empty.
AnsiString ItemOr(const Items& items, int lcType, std::string_view def) {
  auto it = items.find(lcType);
  return it != items.end() ? it->second : AnsiString(def);
}

// The first character of an item; an empty item gives '\0', as the class
// library reads a locale item that is present but empty.
char ItemChar(const Items& items, int lcType, char def) {
  auto it = items.find(lcType);
  if (it == items.end()) return def;
  return it->second.empty() ? '\0' : it->second[0];
}

// The whole text must be a number that fits an int; "12x", an empty item or an absent one gives
// the default.
int ItemInt(const Items& items, int lcType, int def) {
  AnsiString s = ItemOr(items, lcType, "");
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return (ec == std::errc() && p == s.data() + s.size() && !s.empty()) ? v : def;
}

// Converts any item map, with the defaults written here covering absent items. It reads only its
// argument, so the Russian preset and the live store can share it.
TFormatSettings Build(const Items& items) {
  TFormatSettings f;
  f.CurrencyString = ItemOr(items, LOCALE_SCURRENCY, "");
  f.CurrencyFormat = static_cast<std::uint8_t>(ItemInt(items, LOCALE_ICURRENCY, 0));
  f.NegCurrFormat = static_cast<std::uint8_t>(ItemInt(items, LOCALE_INEGCURR, 0));
  f.ThousandSeparator = ItemChar(items, LOCALE_STHOUSAND, ',');
  f.DecimalSeparator = ItemChar(items, LOCALE_SDECIMAL, '.');
  f.CurrencyDecimals = static_cast<std::uint8_t>(ItemInt(items, LOCALE_ICURRDIGITS, 0));
  f.DateSeparator = ItemChar(items, LOCALE_SDATE, '/');
  f.ShortDateFormat = ItemOr(items, LOCALE_SSHORTDATE, "m/d/yy");
  f.LongDateFormat = ItemOr(items, LOCALE_SLONGDATE, "mmmm d, yyyy");
  f.TimeSeparator = ItemChar(items, LOCALE_STIME, ':');
  f.TimeAMString = ItemOr(items, LOCALE_S1159, "am");
  f.TimePMString = ItemOr(items, LOCALE_S2359, "pm");
  // These items are flags: 0 selects hours without a leading zero, anything else "hh".
  const char* hourFormat = ItemInt(items, LOCALE_ITLZERO, 0) == 0 ? "h" : "hh";
  AnsiString prefix, postfix;
  // 0 means a 12-hour clock, which needs the AMPM mark, placed after the time when the position
  // item is 0 and before it otherwise. The Russian table has 1 here, so its formats are "h:mm" and
  // "h:mm:ss".
  if (ItemInt(items, LOCALE_ITIME, 0) == 0) {
    if (ItemInt(items, LOCALE_ITIMEMARKPOSN, 0) == 0)
      postfix = " AMPM";
    else
      prefix = "AMPM ";
  }
  f.ShortTimeFormat = prefix + hourFormat + ":mm" + postfix;
  f.LongTimeFormat = prefix + hourFormat + ":mm:ss" + postfix;
  for (int i = 0; i < 12; ++i) {
    f.ShortMonthNames[i] = ItemOr(items, LOCALE_SABBREVMONTHNAME1 + i, "");
    f.LongMonthNames[i] = ItemOr(items, LOCALE_SMONTHNAME1 + i, "");
  }
  // Locale day items start on Monday; the name arrays start on Sunday.
  for (int i = 0; i < 7; ++i) {
    // Sunday, i = 0, maps to item 6, the last one, and Monday, i = 1, to item 0.
    int item = (i + 6) % 7;
    f.ShortDayNames[i] = ItemOr(items, LOCALE_SABBREVDAYNAME1 + item, "");
    f.LongDayNames[i] = ItemOr(items, LOCALE_SDAYNAME1 + item, "");
  }
  f.ListSeparator = ItemChar(items, LOCALE_SLIST, ',');
  // No locale item supplies this, so each build starts from 50; GetFormatSettings puts the
  // program's own value back.
  f.TwoDigitYearCenturyWindow = 50;
  return f;
}

bool KnownItem(int lcType) {
  // The Russian table doubles as the list of accepted items. This private copy never changes, so
  // the answer does not depend on edits to the store.
  static const Items kRussian = RussianItems();
  return kRussian.count(lcType) != 0;
}

}  // namespace

// Builds from a fresh table, so earlier SetLocaleStr calls do not affect the preset.
TFormatSettings RussianFormatSettings() { return Build(RussianItems()); }

TFormatSettings EnglishFormatSettings() {
  TFormatSettings f;
  f.CurrencyString = "$";
  f.CurrencyFormat = 0;
  f.NegCurrFormat = 0;
  f.ThousandSeparator = ',';
  f.DecimalSeparator = '.';
  f.CurrencyDecimals = 2;
  f.DateSeparator = '/';
  f.ShortDateFormat = "M/d/yyyy";
  f.LongDateFormat = "dddd, MMMM d, yyyy";
  f.TimeSeparator = ':';
  f.TimeAMString = "AM";
  f.TimePMString = "PM";
  f.ShortTimeFormat = "h:mm AMPM";
  f.LongTimeFormat = "h:mm:ss AMPM";
  const char* months[12] = {"January", "February", "March",     "April",   "May",      "June",
                            "July",    "August",   "September", "October", "November", "December"};
  const char* days[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  for (int i = 0; i < 12; ++i) {
    f.LongMonthNames[i] = months[i];
    // Short names are the first three letters of the long ones, so each name must have at least
    // three; "May" is the same in both.
    f.ShortMonthNames[i] = AnsiString(months[i], 3);
  }
  for (int i = 0; i < 7; ++i) {
    f.LongDayNames[i] = days[i];
    f.ShortDayNames[i] = AnsiString(days[i], 3);
  }
  f.ListSeparator = ',';
  f.TwoDigitYearCenturyWindow = 50;
  return f;
}

// Filled during program start-up, in no fixed order relative to globals in other source files, so
// their initialisers must not rely on it.
TFormatSettings FormatSettings = RussianFormatSettings();

AnsiString GetLocaleStr(int lcType, std::string_view def) { return ItemOr(Store(), lcType, def); }

// Returns false and changes nothing for an item outside the known set. On success the text is
// stored unchecked, and a bad number shows up only as ItemInt's default in a later build.
bool SetLocaleStr(int lcType, std::string_view value) {
  if (!KnownItem(lcType)) return false;
  Store()[lcType] = AnsiString(value);
  return true;
}

void ResetLocaleStore() { Store() = RussianItems(); }

// Returns a new value and leaves the global alone, with the two-digit-year window at Build's 50.
TFormatSettings FormatSettingsFromLocale() { return Build(Store()); }

void GetFormatSettings() {
  // Must be read before the assignment, which replaces the whole structure.
  std::uint16_t window = FormatSettings.TwoDigitYearCenturyWindow;
  FormatSettings = Build(Store());
  FormatSettings.TwoDigitYearCenturyWindow = window;  // not a locale item: kept as the program set it
}
