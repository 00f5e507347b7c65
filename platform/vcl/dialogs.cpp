// Message and input dialogs built as forms: an icon, the text, and buttons
// with Russian captions whose modal results end the modal loop.
#include "platform/vcl/dialogs.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QStyle>
#include <algorithm>

#include "platform/rtl/classinfo.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/qtbridge_controls.h"
#include "platform/vcl/qtbridge_graphics.h"

namespace {

// Lays out small modal forms from a message, a set of buttons and a title, runs them, and returns
// the modal result of the button that ended them. The message functions turn their arguments or
// flag bits into a type, a button set and a caption, pass these to BuildDialog, and hand the
// finished form to RunDialog, which deletes it. InputQuery builds its own form with an edit field
// and runs it itself, because it must read the text before the form goes. The forms are owned by
// Application but freed explicitly, on the exception paths inside building and running too.
struct ButtonInfo {
  const char* name;
  std::string_view caption;
  int modalResult;
};

// The enum value is used directly as the index, so the rows must stay in the order of TMsgDlgBtn,
// without gaps. A new button needs its row at the same position. The table is static, so the
// returned reference stays valid.
const ButtonInfo& InfoOf(TMsgDlgBtn b) {
  static const ButtonInfo buttons[] = {
      {"Yes", CP1251("&Да"), mrYes},
      {"No", CP1251("&Нет"), mrNo},
      {"OK", "OK", mrOk},
      {"Cancel", CP1251("Отмена"), mrCancel},
      {"Abort", CP1251("&Прервать"), mrAbort},
      {"Retry", CP1251("&Повторить"), mrRetry},
      {"Ignore", CP1251("&Пропустить"), mrIgnore},
      {"All", CP1251("&Все"), mrAll},
      {"NoToAll", CP1251("Н&ет для всех"), mrNoToAll},
      {"YesToAll", CP1251("Д&а для всех"), mrYesToAll},
      {"Help", CP1251("&Справка"), mrNone},
  };
  return buttons[b];
}

AnsiString CaptionOf(TMsgDlgType type) {
  switch (type) {
    case mtWarning: return AnsiString(CP1251("Предупреждение"));
    case mtError: return AnsiString(CP1251("Ошибка"));
    case mtInformation: return AnsiString(CP1251("Информация"));
    case mtConfirmation: return AnsiString(CP1251("Подтверждение"));
    // mtCustom ends here. Callers evaluate the caption before BuildDialog runs EnsureApplication,
    // so Application can still be null at this point.
    default: return Application ? Application->Title() : AnsiString();
  }
}

// Pixel sizes shared by the message dialogs and InputQuery. The latter also uses fixed rows (26
// and 60) that do not follow a change made here.
constexpr int kMargin = 8;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kButtonSpacing = 6;

// The width a title bar needs for `caption`: its text in the title font
// (taken a tenth wider than the dialog's, as title bars use bold or larger
// type) and room for the window manager's icon and three buttons.
int TitleWidth(const AnsiString& caption) {
  // Zero drops out of the caller's std::max, so an untitled dialog is sized by its text and
  // buttons alone.
  if (caption.empty()) return 0;
  QFont font = QApplication::font();
  font.setBold(true);
  const QFontMetrics fm(font);
  // For example, a bold text 100 pixels wide gives 110 + 96 + 16 = 222.
  return fm.horizontalAdvance(QStringFromAnsi(caption)) * 11 / 10 + 4 * 24 + 2 * kMargin;
}

TForm* BuildDialog(const AnsiString& msg, TMsgDlgType type, TMsgDlgButtons buttons, const AnsiString& caption,
                   int defaultIndex) {
  EnsureApplication();
  auto* form = new TForm(Application);
  try {
    form->SetBorderStyle(bsDialog);
    form->SetPosition(poScreenCenter);
    form->SetCaption(caption);
    int textLeft = kMargin;
    int iconHeight = 0;
    if (type != mtCustom) {
      QStyle::StandardPixmap sp = type == mtWarning       ? QStyle::SP_MessageBoxWarning
                                  : type == mtError       ? QStyle::SP_MessageBoxCritical
                                  : type == mtInformation ? QStyle::SP_MessageBoxInformation
                                                          : QStyle::SP_MessageBoxQuestion;
      auto* image = new TImage(form);
      image->SetName("Image");
      image->SetParent(form);
      image->Picture()->Bitmap()->Image().image = QApplication::style()->standardIcon(sp).pixmap(32, 32).toImage();
      image->SetBounds(kMargin, kMargin, 32, 32);
      // With an icon the text starts at 8 + 32 + 8 = 48, without one at 8.
      textLeft += 32 + kMargin;
      iconHeight = 32;
    }
    auto* label = new TLabel(form);
    label->SetName("Message");
    label->SetParent(form);
    label->SetAutoSize(false);
    label->SetWordWrap(true);
    // Keeps an ampersand in the message visible instead of turning it into an accelerator mark.
    label->SetShowAccelChar(false);
    label->SetCaption(msg);
    // Measured with the label's own widget font, after SetParent, because controls take over the
    // parent's font by default.
    QFontMetrics fm(label->Widget()->font());
    // Wraps at 400 pixels; a single word that cannot be broken may still come out wider, and the
    // dialog then grows with it.
    QRect text = fm.boundingRect(QRect(0, 0, 400, 10000), Qt::TextWordWrap, QStringFromAnsi(msg));
    int textWidth = std::max(text.width() + 4, 60);
    // An empty message still gets the height of one line.
    int textHeight = std::max(text.height(), fm.height());
    std::vector<TMsgDlgBtn> list;
    // Collects the buttons in enum order, which sets both their order from left to right and what
    // defaultIndex counts.
    for (int b = mbYes; b <= mbHelp; ++b)
      if (buttons.Contains(static_cast<TMsgDlgBtn>(b))) list.push_back(static_cast<TMsgDlgBtn>(b));
    int count = static_cast<int>(list.size());
    // Two buttons take 2 * 75 + 6 = 156 pixels; the max keeps the spacing from going negative for
    // an empty set.
    int buttonsWidth = count * kButtonWidth + std::max(count - 1, 0) * kButtonSpacing;
    int clientWidth = std::max(textLeft + textWidth + kMargin, buttonsWidth + 2 * kMargin);
    // Wide enough for the whole caption in the title bar beside the window
    // manager's icon and buttons: a short message must not cut the title.
    clientWidth = std::max(clientWidth, std::min(TitleWidth(caption), 600));
    int top = kMargin + std::max(iconHeight, textHeight) + 2 * kMargin;
    // Centres a text lower than the icon beside it: 13 against 32 pixels moves it down by 9. A
    // taller text starts at the margin.
    label->SetBounds(textLeft, kMargin + std::max(0, (iconHeight - textHeight) / 2), textWidth, textHeight);
    // The class library's defaults: OK, else Yes, is the default button;
    // Cancel, else No, else OK, answers Escape.
    TMsgDlgBtn def = buttons.Contains(mbOK) ? mbOK : buttons.Contains(mbYes) ? mbYes : mbRetry;
    // -1 or an index past the last button keeps the default chosen above.
    if (defaultIndex >= 0 && defaultIndex < count) def = list[static_cast<std::size_t>(defaultIndex)];
    TMsgDlgBtn cancel = buttons.Contains(mbCancel) ? mbCancel : buttons.Contains(mbNo) ? mbNo : mbOK;
    // Centres the row: in a client width of 172, two buttons start at 8 and 89.
    int x = (clientWidth - buttonsWidth) / 2;
    TButton* first = nullptr;
    for (TMsgDlgBtn b : list) {
      const ButtonInfo& info = InfoOf(b);
      auto* button = new TButton(form);
      button->SetName(info.name);
      button->SetParent(form);
      button->SetCaption(AnsiString(info.caption));
      button->SetModalResult(info.modalResult);
      button->SetBounds(x, top, kButtonWidth, kButtonHeight);
      if (b == def) {
        button->SetDefault(true);
        form->SetActiveControl(button);
      }
      if (b == cancel) button->SetCancel(true);
      if (b == mbHelp) {
        // Help has the result mrNone, so its click leaves the dialog open. The context is read at
        // the click, which lets MessageDlgPos set it after the button was made. The captured form
        // owns the button and so outlives the handler.
        button->OnClick = [form](TObject*) {
          if (Application) Application->HelpContext(form->HelpContext());
        };
      }
      if (!first) first = button;
      x += kButtonWidth + kButtonSpacing;
    }
    // When neither the preferred default nor its fallbacks are in the set, as with only Abort and
    // Ignore, the first button still gets the focus.
    if (!form->ActiveControl() && first) form->SetActiveControl(first);
    form->SetClientWidth(clientWidth);
    form->SetClientHeight(top + kButtonHeight + kMargin);
  } catch (...) {
    delete form;
    throw;
  }
  return form;
}

// Takes ownership of the form and deletes it whether ShowModal returns or throws; callers must not
// touch it afterwards.
int RunDialog(TForm* form) {
  int result;
  // A message must never open beneath a window that stays on top (the
  // splash while a task loads): while one is shown, the message box stays
  // on top too, and being shown last it lies above it.
  if (Screen)
    for (int i = 0; i < Screen->FormCount(); ++i) {
      TCustomForm* f = Screen->Forms(i);
      if (f != form && f->Visible() && f->FormStyle() == fsStayOnTop) {
        form->SetFormStyle(fsStayOnTop);
        break;
      }
    }
  try {
    result = form->ShowModal();
  } catch (...) {
    delete form;
    throw;
  }
  delete form;
  return result;
}

}  // namespace

// The returned form has not been shown yet and is the caller's to run and delete.
TForm* CreateMessageDialog(const AnsiString& msg, TMsgDlgType type, TMsgDlgButtons buttons) {
  return BuildDialog(msg, type, buttons, CaptionOf(type), -1);
}

int MessageDlg(const AnsiString& msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx) {
  return MessageDlgPos(msg, type, buttons, helpCtx, -1, -1);
}

int MessageDlgPos(const AnsiString& msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx, int x, int y) {
  TForm* form = CreateMessageDialog(msg, type, buttons);
  form->SetHelpContext(helpCtx);
  if (x >= 0) form->SetLeft(x);
  if (y >= 0) form->SetTop(y);
  // Either coordinate turns off the centring set by BuildDialog, which would otherwise override
  // the position. Negative coordinates leave it centred.
  if (x >= 0 || y >= 0) form->SetPosition(poDesigned);
  return RunDialog(form);
}

void ShowMessage(const AnsiString& msg) {
  AnsiString caption = Application ? Application->Title() : AnsiString();
  RunDialog(BuildDialog(msg, mtCustom, {mbOK}, caption, -1));
}

// The flags hold three separate fields: the low four bits choose the buttons, the next four the
// icon, and the next four the default button. Unknown button codes give a lone OK, unknown icon
// codes no icon.
int ShowMessageBox(const AnsiString& text, const AnsiString& caption, int flags) {
  TMsgDlgButtons buttons;
  switch (flags & 0x0F) {
    case MB_OKCANCEL: buttons = {mbOK, mbCancel}; break;
    case MB_ABORTRETRYIGNORE: buttons = {mbAbort, mbRetry, mbIgnore}; break;
    case MB_YESNOCANCEL: buttons = {mbYes, mbNo, mbCancel}; break;
    case MB_YESNO: buttons = {mbYes, mbNo}; break;
    case MB_RETRYCANCEL: buttons = {mbRetry, mbCancel}; break;
    default: buttons = {mbOK}; break;
  }
  TMsgDlgType type;
  switch (flags & 0xF0) {
    case MB_ICONSTOP: type = mtError; break;
    case MB_ICONQUESTION: type = mtConfirmation; break;
    case MB_ICONWARNING: type = mtWarning; break;
    case MB_ICONINFORMATION: type = mtInformation; break;
    default: type = mtCustom; break;
  }
  // Counts from zero: 0x100 gives 1, which is No in a Yes/No box. It is never negative here, so
  // any index within the list replaces the OK-else-Yes rule.
  int defaultIndex = (flags & 0xF00) >> 8;
  AnsiString title = caption.empty() ? AnsiString(CP1251("Ошибка")) : caption;
  return RunDialog(BuildDialog(text, type, buttons, title, defaultIndex));
}

bool InputQuery(const AnsiString& caption, const AnsiString& prompt, AnsiString& value) {
  EnsureApplication();
  auto* form = new TForm(Application);
  // Declared outside the first try block because the text is read in the second.
  TEdit* edit = nullptr;
  try {
    form->SetBorderStyle(bsDialog);
    form->SetPosition(poScreenCenter);
    form->SetCaption(caption);
    auto* label = new TLabel(form);
    label->SetName("Prompt");
    label->SetParent(form);
    label->SetCaption(prompt);
    label->SetBounds(kMargin, kMargin, 240, 13);
    edit = new TEdit(form);
    edit->SetName("Edit");
    edit->SetParent(form);
    edit->SetBounds(kMargin, 26, 256, 21);
    edit->SetMaxLength(255);
    edit->SetText(value);
    // Typing at once replaces the suggested value.
    edit->SelectAll();
    auto* ok = new TButton(form);
    ok->SetName("OK");
    ok->SetParent(form);
    ok->SetCaption("OK");
    ok->SetModalResult(mrOk);
    ok->SetDefault(true);
    // Gives 8 + 256 - 150 - 6 = 108, with Cancel at 189, so the pair ends at 264, flush with the
    // edit field's right edge.
    ok->SetBounds(kMargin + 256 - 2 * kButtonWidth - kButtonSpacing, 60, kButtonWidth, kButtonHeight);
    auto* cancel = new TButton(form);
    cancel->SetName("Cancel");
    cancel->SetParent(form);
    cancel->SetCaption(AnsiString(CP1251("Отмена")));
    cancel->SetModalResult(mrCancel);
    cancel->SetCancel(true);
    cancel->SetBounds(kMargin + 256 - kButtonWidth, 60, kButtonWidth, kButtonHeight);
    form->SetActiveControl(edit);
    form->SetClientWidth(256 + 2 * kMargin);
    form->SetClientHeight(60 + kButtonHeight + kMargin);
  } catch (...) {
    delete form;
    throw;
  }
  bool ok;
  AnsiString text;
  try {
    ok = form->ShowModal() == mrOk;
    // Must come before the form is deleted, since the edit field goes with it.
    text = edit->Text();
  } catch (...) {
    delete form;
    throw;
  }
  delete form;
  // Any result but OK leaves the caller's value untouched.
  if (ok) value = text;
  return ok;
}

AnsiString InputBox(const AnsiString& caption, const AnsiString& prompt, const AnsiString& defaultValue) {
  AnsiString value = defaultValue;
  // The answer can be ignored: after a cancel, value still holds the default.
  InputQuery(caption, prompt, value);
  return value;
}
