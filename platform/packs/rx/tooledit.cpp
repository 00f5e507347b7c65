// The edits with a button. The button is an action at the trailing end of
// the QLineEdit; the dialogs are Qt's.
#include "platform/packs/rx/tooledit.h"

#include <QAction>
#include <QCalendarWidget>
#include <QDate>
#include <QFileDialog>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include "platform/os/paths.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/qtbridge_controls.h"

namespace {

// Adds a button to a masked line edit and gives it a job: choosing a file, a folder or a date.
// Mouse clicks and the shortcut key both arrive at DoClick, which checks that the edit may be
// changed and then calls ButtonClick; the derived classes override that to open their dialog or
// calendar and finish with the base version, which fires OnButtonClick. The result goes back into
// the edit's text, which for dates is also the only place the value is kept.
QLineEdit* LineOf(const TControl* c) { return static_cast<QLineEdit*>(c->Widget()); }

// A 16 x 16 glyph: three dots, or a down arrow.
QIcon GlyphIcon(TGlyphKind kind) {
  QPixmap pm(16, 16);
  // A new QPixmap has undefined contents, so it is cleared before painting.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::black);
  p.setPen(Qt::NoPen);
  if (kind == gkDropDown) {
    const QPointF tri[3] = {{4, 6}, {12, 6}, {8, 11}};
    p.drawPolygon(tri, 3);
  } else {
    // The dots are 2 pixels wide and start at x = 3, 7 and 11.
    for (int i = 0; i < 3; ++i) p.drawRect(3 + i * 4, 11, 2, 2);
  }
  return QIcon(pm);
}

// An empty path stays an empty QString instead of being resolved, which leaves the starting folder
// to Qt's dialog.
QString NativeDir(const AnsiString& dir) {
  return dir.empty() ? QString() : QString::fromStdString(os::ResolvePath(dir));
}

}  // namespace

// The folder serves both as the starting point and as the result. Cancelling returns false and
// leaves it untouched.
bool BrowseDirectory(AnsiString& folder, const AnsiString& title, int /*helpContext*/) {
  QString chosen = QFileDialog::getExistingDirectory(nullptr, QStringFromAnsi(title), NativeDir(folder));
  if (chosen.isEmpty()) return false;
  folder = os::PathFromNative(chosen.toStdString());
  return true;
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TCustomComboEdit) {}

ZOT_CLASS_INFO(TComboEdit) {
  c.Property("AutoSelect", &TCustomEdit::AutoSelect);
  c.Property("BorderStyle", &TCustomEdit::BorderStyle, &TCustomEdit::SetBorderStyle);
  c.Property("ButtonHint", &TCustomComboEdit::ButtonHint, &TCustomComboEdit::SetButtonHint);
  c.Property("ButtonWidth", &TCustomComboEdit::ButtonWidth);
  c.Property("CharCase", &TCustomEdit::CharCase, &TCustomEdit::SetCharCase);
  c.Property("ClickKey", &TCustomComboEdit::ClickKey).Type("TShortCut");
  c.Property("DirectInput", &TCustomComboEdit::DirectInput, &TCustomComboEdit::SetDirectInput);
  c.Property("EditMask", &TCustomMaskEdit::EditMask, &TCustomMaskEdit::SetEditMask);
  c.Property("GlyphKind", &TCustomComboEdit::GlyphKind, &TCustomComboEdit::SetGlyphKind);
  c.Property("MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength);
  c.Property("NumGlyphs", &TCustomComboEdit::NumGlyphs);
  c.Property("ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly);
  c.Property("Text", &TControl::Text, &TControl::SetText);
  c.Event("OnButtonClick", &TCustomComboEdit::OnButtonClick);
  c.Event("OnChange", &TCustomEdit::OnChange);
}

TCustomComboEdit::TCustomComboEdit(TComponent* owner) : TCustomMaskEdit(owner) {
  QLineEdit* le = LineOf(this);
  button_ = le->addAction(GlyphIcon(DefaultGlyph()), QLineEdit::TrailingPosition);
  // The line edit is the connection's context, so the link ends with the widget.
  QObject::connect(button_, &QAction::triggered, le, [this] { vcl::Guarded(this, [this] { DoClick(); }); });
}

TCustomComboEdit::~TCustomComboEdit() = default;

// Only the key handlers read this flag. The line edit is not made read-only, so the button can
// still fill in the text.
void TCustomComboEdit::SetDirectInput(bool value) { direct_input_ = value; }

bool TCustomComboEdit::ButtonVisible() const { return button_->isVisible(); }
void TCustomComboEdit::SetButtonVisible(bool value) { button_->setVisible(value); }

void TCustomComboEdit::SetButtonHint(const AnsiString& value) {
  button_hint_ = value;
  button_->setToolTip(QStringFromAnsi(value));
}

void TCustomComboEdit::SetGlyphKind(TGlyphKind value) {
  if (value == glyph_kind_) return;
  glyph_kind_ = value;
  UpdateGlyph();
}

void TCustomComboEdit::UpdateGlyph() {
  // gkDefault and gkCustom both show the class's default glyph.
  TGlyphKind kind = glyph_kind_ == gkDefault || glyph_kind_ == gkCustom ? DefaultGlyph() : glyph_kind_;
  button_->setIcon(GlyphIcon(kind));
}

// ButtonClick itself makes no such check, so code that calls it directly opens the dialog even on
// a read-only edit.
void TCustomComboEdit::DoClick() {
  if (ReadOnly() || !Enabled()) return;
  ButtonClick();
}

void TCustomComboEdit::ButtonClick() {
  if (OnButtonClick) OnButtonClick(this);
}

bool TCustomComboEdit::DoKeyDown(unsigned short& key, TShiftState shift) {
  unsigned short clickKey = 0;
  TShiftState clickShift;
  ShortCutToKey(ClickKey, clickKey, clickShift);
  // The shortcut is tested before the DirectInput rule, so it works with typing switched off. A
  // ClickKey of 0 means no shortcut. The key is consumed even if DoClick declines to act.
  if (ClickKey && key == clickKey && shift == clickShift) {
    DoClick();
    key = 0;
    return true;
  }
  // Without direct input the two deleting keys are swallowed here, as they would change the text;
  // other keys go on to the base class.
  if (!direct_input_ && (key == VK_DELETE || key == VK_BACK)) {
    key = 0;
    return true;
  }
  return TCustomMaskEdit::DoKeyDown(key, shift);
}

bool TCustomComboEdit::DoKeyPress(char& key) {
  // Control characters such as Enter (13) still pass. The cast matters where char is signed: 0xE9
  // would be negative there and slip under 32.
  if (!direct_input_ && static_cast<unsigned char>(key) >= 32) {
    key = 0;
    return true;
  }
  return TCustomMaskEdit::DoKeyPress(key);
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TFileDirEdit) {
  c.Property("DialogTitle", &TFileDirEdit::DialogTitle);
  c.Event("OnAfterDialog", &TFileDirEdit::OnAfterDialog);
  c.Event("OnBeforeDialog", &TFileDirEdit::OnBeforeDialog);
}

ZOT_CLASS_INFO(TFilenameEdit) {
  c.Property("DefaultExt", &TFilenameEdit::DefaultExt);
  c.Property("DialogKind", &TFilenameEdit::DialogKind);
  c.Property("FileName", &TFilenameEdit::FileName, &TFilenameEdit::SetFileName);
  c.Property("Filter", &TFilenameEdit::Filter);
  c.Property("FilterIndex", &TFilenameEdit::FilterIndex);
  c.Property("InitialDir", &TFilenameEdit::InitialDir);
  c.Property("ButtonHint", &TCustomComboEdit::ButtonHint, &TCustomComboEdit::SetButtonHint);
  c.Property("DirectInput", &TCustomComboEdit::DirectInput, &TCustomComboEdit::SetDirectInput);
  c.Property("MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength);
  c.Property("ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly);
  c.Event("OnButtonClick", &TCustomComboEdit::OnButtonClick);
  c.Event("OnChange", &TCustomEdit::OnChange);
}

TFilenameEdit::TFilenameEdit(TComponent* owner) : TFileDirEdit(owner) {}

void TFilenameEdit::ButtonClick() {
  // This runs before the properties are read, so the handler can still set Filter, InitialDir or
  // DialogTitle for this very dialog.
  if (OnBeforeDialog) OnBeforeDialog(this);
  QStringList filters;
  // "Text|mask|Text|mask" → Qt's "Text (mask)" entries.
  std::vector<AnsiString> parts;
  std::size_t start = 0;
  // The loop goes one step past the end so that the last part is stored without needing a closing
  // '|'.
  for (std::size_t i = 0; i <= Filter.size(); ++i)
    if (i == Filter.size() || Filter[i] == '|') {
      parts.push_back(Filter.substr(start, i - start));
      start = i + 1;
    }
  // Parts are taken in pairs and a text without a mask is dropped, so an empty Filter yields no
  // entries. "Images|*.png;*.jpg" becomes "Images (*.png *.jpg)", since Qt separates masks with
  // spaces.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    QString mask = QStringFromAnsi(parts[i + 1]).replace(';', ' ');
    filters << QStringFromAnsi(parts[i]) + " (" + mask + ")";
  }
  // The current file name takes precedence; InitialDir counts only while the edit is empty.
  QString start_dir = NativeDir(FileName().empty() ? InitialDir : FileName());
  // FilterIndex counts from 1, so 2 picks filters[1]. An index out of range preselects nothing.
  QString selected = FilterIndex >= 1 && FilterIndex <= filters.size() ? filters[FilterIndex - 1] : QString();
  QString title = QStringFromAnsi(DialogTitle);
  QString name = DialogKind == dkSave
                     ? QFileDialog::getSaveFileName(nullptr, title, start_dir, filters.join(";;"), &selected)
                     : QFileDialog::getOpenFileName(nullptr, title, start_dir, filters.join(";;"), &selected);
  if (!name.isEmpty()) {
    AnsiString path = os::PathFromNative(name.toStdString());
    // DefaultExt is given without its dot: "txt" turns "notes" into "notes.txt". A name that has
    // an extension keeps it, and the rule holds for opening as well as saving.
    if (!DefaultExt.empty() && ExtractFileExt(path).empty()) path += "." + DefaultExt;
    SetFileName(path);
    // Set after the text, because QLineEdit clears its modified flag when code sets the text.
    SetModified(true);
  }
  // Both this event and OnButtonClick also fire after a cancelled dialog.
  if (OnAfterDialog) OnAfterDialog(this);
  TCustomComboEdit::ButtonClick();
}

ZOT_CLASS_INFO(TDirectoryEdit) {
  c.Property("DialogKind", &TDirectoryEdit::DialogKind);
  c.Property("DialogText", &TDirectoryEdit::DialogText);
  c.Property("InitialDir", &TDirectoryEdit::InitialDir);
  c.Property("MultipleDirs", &TDirectoryEdit::MultipleDirs);
  c.Property("ButtonHint", &TCustomComboEdit::ButtonHint, &TCustomComboEdit::SetButtonHint);
  c.Property("DirectInput", &TCustomComboEdit::DirectInput, &TCustomComboEdit::SetDirectInput);
  c.Property("MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength);
  c.Property("ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly);
  c.Property("Text", &TControl::Text, &TControl::SetText);
  c.Event("OnButtonClick", &TCustomComboEdit::OnButtonClick);
  c.Event("OnChange", &TCustomEdit::OnChange);
}

TDirectoryEdit::TDirectoryEdit(TComponent* owner) : TFileDirEdit(owner) {}

void TDirectoryEdit::ButtonClick() {
  if (OnBeforeDialog) OnBeforeDialog(this);
  AnsiString dir = Text().empty() ? InitialDir : Text();
  if (MultipleDirs) {
    // With several folders in the text the dialog starts at the last one: "/a;/b" opens at "/b".
    std::size_t semi = dir.rfind(';');
    if (semi != AnsiString::npos) dir = dir.substr(semi + 1);
  }
  // DialogText wins over DialogTitle when both are set.
  AnsiString title = DialogText.empty() ? DialogTitle : DialogText;
  if (BrowseDirectory(dir, title, 0)) {
    // In list mode the choice is appended, so "/a;/b" and "/c" give "/a;/b;/c"; otherwise it
    // replaces the text. No check is made for a folder already listed.
    SetText(MultipleDirs && !Text().empty() ? Text() + ";" + dir : dir);
    SetModified(true);
  }
  if (OnAfterDialog) OnAfterDialog(this);
  TCustomComboEdit::ButtonClick();
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TCustomDateEdit) {}

ZOT_CLASS_INFO(TDateEdit) {
  c.Property("BlanksChar", &TCustomDateEdit::BlanksChar);
  c.Property("ButtonHint", &TCustomComboEdit::ButtonHint, &TCustomComboEdit::SetButtonHint);
  c.Property("CalendarHints", &TCustomDateEdit::CalendarHints);
  c.Property("ClickKey", &TCustomComboEdit::ClickKey).Type("TShortCut");
  c.Property("Date", &TCustomDateEdit::Date, &TCustomDateEdit::SetDate).DateTime();
  c.Property("DefaultToday", &TCustomDateEdit::DefaultToday);
  c.Property("DialogTitle", &TCustomDateEdit::DialogTitle);
  c.Property("DirectInput", &TCustomComboEdit::DirectInput, &TCustomComboEdit::SetDirectInput);
  c.Property("GlyphKind", &TCustomComboEdit::GlyphKind, &TCustomComboEdit::SetGlyphKind);
  c.Property("MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength);
  c.Property("NumGlyphs", &TCustomComboEdit::NumGlyphs);
  c.Property("ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly);
  c.Property("StartOfWeek", &TCustomDateEdit::StartOfWeek);
  c.Property("Text", &TControl::Text, &TControl::SetText);
  c.Property("WeekendColor", &TCustomDateEdit::WeekendColor).Type("TColor");
  c.Property("Weekends", &TCustomDateEdit::Weekends);
  c.Property("YearDigits", &TCustomDateEdit::YearDigits);
  c.Event("OnAcceptDate", &TCustomDateEdit::OnAcceptDate);
  c.Event("OnButtonClick", &TCustomComboEdit::OnButtonClick);
  c.Event("OnChange", &TCustomEdit::OnChange);
}

// The base constructor drew the icon before this class existed, when a call to DefaultGlyph could
// not reach an override further down; the icon is therefore drawn again.
TCustomDateEdit::TCustomDateEdit(TComponent* owner) : TCustomComboEdit(owner) { UpdateGlyph(); }

// Parses the text at each call. 0 stands for no date and is returned for an empty text as well as
// for one that does not parse.
double TCustomDateEdit::Date() const {
  AnsiString text = Trim(Text());
  TDateTime d;
  if (text.empty() || !TryStrToDate(text, d)) return 0;
  return static_cast<double>(d);
}

// The counterpart of Date: 0 empties the edit. A time of day is lost, since DateToStr writes the
// date alone.
void TCustomDateEdit::SetDate(double value) { SetText(value == 0 ? AnsiString() : DateToStr(TDateTime(value))); }

void TCustomDateEdit::Loaded() {
  TCustomComboEdit::Loaded();
  // Checked after the base class has finished loading; a text that is already there is kept.
  if (DefaultToday && Trim(Text()).empty()) SetDate(static_cast<double>(::Date()));
}

void TCustomDateEdit::DoExit() {
  // A text that is no date is put back in the date's own form (or cleared).
  AnsiString text = Trim(Text());
  TDateTime d;
  // Only a text that TryStrToDate accepts is rewritten, in DateToStr's form and before the base
  // class handles the exit.
  if (!text.empty() && TryStrToDate(text, d)) SetText(DateToStr(d));
  TCustomComboEdit::DoExit();
}

void TCustomDateEdit::ButtonClick() {
  // The calendar drops down under the edit; a click or Enter takes the date.
  auto* popup = new QWidget(Widget(), Qt::Popup);
  // Each click builds a new popup, and closing it frees it together with its layout and calendar.
  popup->setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(popup);
  layout->setContentsMargins(1, 1, 1, 1);
  auto* cal = new QCalendarWidget(popup);
  layout->addWidget(cal);
  // Qt numbers Monday 1 to Sunday 7. Sunday has a case of its own, and the cast relies on the
  // other days of StartOfWeek having Qt's numbers.
  cal->setFirstDayOfWeek(StartOfWeek == Sun ? Qt::Sunday : static_cast<Qt::DayOfWeek>(StartOfWeek));
  double current = Date();
  // Day 0 of a TDateTime. The value's whole days are added to it, so 2.75 is cut to 2 and selects
  // the second day after; the handler below counts back from the same day. With no date the
  // calendar opens on today.
  QDate start(1899, 12, 30);
  cal->setSelectedDate(current == 0 ? QDate::currentDate() : start.addDays(static_cast<qint64>(current)));
  QObject::connect(cal, &QCalendarWidget::activated, popup, [this, popup, start](const QDate& date) {
    vcl::Guarded(this, [this, date, start] {
      // The date is stored before OnAcceptDate fires, so a handler that reads Date sees the new
      // choice.
      SetDate(static_cast<double>(start.daysTo(date)));
      SetModified(true);
      if (OnAcceptDate) OnAcceptDate(this);
    });
    popup->close();
  });
  // A single click is passed on as activated, so one handler serves both mouse and Enter.
  QObject::connect(cal, &QCalendarWidget::clicked, cal, &QCalendarWidget::activated);
  // A popup is a window of its own and is placed in screen coordinates, here at the edit's lower
  // left corner.
  popup->move(Widget()->mapToGlobal(QPoint(0, Widget()->height())));
  popup->show();
  // show() does not wait, so OnButtonClick fires while the calendar is still open and before a
  // date is picked.
  TCustomComboEdit::ButtonClick();
}
