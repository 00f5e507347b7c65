// TBitBtn over a QPushButton with an icon, TSpeedButton over a QToolButton.
#include "platform/vcl/buttons.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include "platform/rtl/classinfo.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/qtbridge_controls.h"
#include "platform/vcl/qtbridge_graphics.h"

namespace {

// Gives picture buttons their icons, captions and pressed states on top of Qt widgets. Each button
// owns a glyph bitmap whose OnChange leads to UpdateIcon, where IconOf cuts out the first picture
// and clears its background. TBitBtn adds a kind, which looks up caption, modal result and a
// fallback icon in a table. TSpeedButton keeps its pressed state in the Qt button and enforces its
// group by walking the parent's controls. Its Click settles the group first and runs the inherited
// click last.
struct KindInfo {
  std::string_view caption;
  int modalResult;
  QStyle::StandardPixmap icon;
};

// The kind is used directly as the index, so the rows must stay in the order of TBitBtnKind, from
// bkCustom at 0 to bkAll at 10.
const KindInfo& InfoOf(TBitBtnKind kind) {
  static const KindInfo kinds[] = {
      {"", mrNone, QStyle::SP_CustomBase},
      {"OK", mrOk, QStyle::SP_DialogOkButton},
      {CP1251("Отмена"), mrCancel, QStyle::SP_DialogCancelButton},
      {CP1251("&Справка"), mrNone, QStyle::SP_DialogHelpButton},
      {CP1251("&Да"), mrYes, QStyle::SP_DialogYesButton},
      {CP1251("&Нет"), mrNo, QStyle::SP_DialogNoButton},
      {CP1251("&Закрыть"), mrNone, QStyle::SP_DialogCloseButton},
      {CP1251("Прервать"), mrAbort, QStyle::SP_BrowserStop},
      {CP1251("&Повторить"), mrRetry, QStyle::SP_BrowserReload},
      {CP1251("&Игнорировать"), mrIgnore, QStyle::SP_DialogDiscardButton},
      {CP1251("&Все"), mrAll, QStyle::SP_DialogApplyButton},
  };
  return kinds[kind];
}

QIcon IconOf(const TBitmap& glyph, int numGlyphs) {
  // The null icon lets TBitBtn fall back to a standard icon and TSpeedButton show text alone.
  if (glyph.Empty()) return QIcon();
  // QImage shares its data until written to, so the glyph keeps its own pixels. With numGlyphs 2,
  // a 32 by 16 image is cut to its left 16 by 16.
  QImage img = glyph.Image().image;
  // Several glyphs side by side: the first is the normal one.
  if (numGlyphs > 1) img = img.copy(0, 0, img.width() / numGlyphs, img.height());
  // The bottom-left pixel is the transparent colour of a glyph.
  QImage masked = img.convertToFormat(QImage::Format_ARGB32);
  // Read once before the loop, because the loop clears this very pixel; the comparison includes
  // alpha.
  QRgb key = masked.pixel(0, masked.height() - 1);
  for (int y = 0; y < masked.height(); ++y)
    for (int x = 0; x < masked.width(); ++x)
      if (masked.pixel(x, y) == key) masked.setPixel(x, y, qRgba(0, 0, 0, 0));
  return QIcon(QPixmap::fromImage(masked));
}

}  // namespace

ZOT_CLASS_INFO(TBitBtn) {
  c.Property("Glyph", &TBitBtn::Glyph, &TBitBtn::SetGlyph);
  c.Property("Kind", &TBitBtn::Kind, &TBitBtn::SetKind);
  c.Property("Layout", &TBitBtn::Layout, &TBitBtn::SetLayout);
  c.Property("Margin", &TBitBtn::Margin);
  c.Property("NumGlyphs", &TBitBtn::NumGlyphs);
  c.Property("Spacing", &TBitBtn::Spacing);
  c.Property("Style", &TBitBtn::Style);
}

TBitBtn::TBitBtn(TComponent* owner) : TButton(owner), glyph_(std::make_unique<TBitmap>()) {
  // SetGlyph assigns into this same bitmap and never replaces it, so the handler stays attached
  // for the button's lifetime.
  glyph_->OnChange = [this](TObject*) { UpdateIcon(); };
}

TBitBtn::~TBitBtn() = default;

// Going back to bkCustom leaves caption, modal result, default and cancel as the last kind set
// them.
void TBitBtn::SetKind(TBitBtnKind value) {
  if (value == kind_) return;
  kind_ = value;
  if (value != bkCustom) {
    const KindInfo& k = InfoOf(value);
    SetDefault(value == bkOK || value == bkYes);
    SetCancel(value == bkCancel || value == bkNo);
    // While a form is loading, a caption already read wins over the kind's; otherwise the kind
    // replaces it.
    if (!ComponentState().Contains(csLoading) || Caption().empty()) SetCaption(AnsiString(k.caption));
    SetModalResult(k.modalResult);
  }
  UpdateIcon();
}

void TBitBtn::SetLayout(TButtonLayout value) {
  if (value == layout_) return;
  layout_ = value;
  // Qt puts the icon at the leading edge, so a right-to-left direction moves it to the right of
  // the text.
  Widget()->setLayoutDirection(value == blGlyphRight ? Qt::RightToLeft : Qt::LeftToRight);
}

// The button's own glyph comes first and the kind's standard icon second. A custom button without
// a glyph gets a null icon, which removes the previous picture.
void TBitBtn::UpdateIcon() {
  auto* b = static_cast<QPushButton*>(Widget());
  QIcon icon = IconOf(*glyph_, NumGlyphs);
  if (icon.isNull() && kind_ != bkCustom) icon = QApplication::style()->standardIcon(InfoOf(kind_).icon);
  b->setIcon(icon);
}

// The kind's action runs before the inherited click. A button without a parent form simply skips
// the close.
void TBitBtn::Click() {
  if (kind_ == bkClose) {
    if (TCustomForm* form = GetParentForm()) form->Close();
  } else if (kind_ == bkHelp) {
    if (Application) Application->HelpContext(HelpContext());
  }
  TButton::Click();
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TSpeedButton) {
  c.Property("AllowAllUp", &TSpeedButton::AllowAllUp);
  c.Property("Caption", &TControl::Caption, &TControl::SetCaption);
  c.Property("Down", &TSpeedButton::Down, &TSpeedButton::SetDown);
  c.Property("Flat", &TSpeedButton::Flat, &TSpeedButton::SetFlat);
  c.Property("Glyph", &TSpeedButton::Glyph, &TSpeedButton::SetGlyph);
  c.Property("GroupIndex", &TSpeedButton::GroupIndex, &TSpeedButton::SetGroupIndex);
  c.Property("Layout", &TSpeedButton::Layout);
  c.Property("Margin", &TSpeedButton::Margin);
  c.Property("NumGlyphs", &TSpeedButton::NumGlyphs);
  c.Property("Spacing", &TSpeedButton::Spacing);
  c.Property("Transparent", &TSpeedButton::Transparent);
}

TSpeedButton::TSpeedButton(TComponent* owner)
    : TGraphicControl(owner, new QToolButton), glyph_(std::make_unique<TBitmap>()) {
  auto* b = static_cast<QToolButton*>(Widget());
  // Clicking must not take the focus from the control the user is working in.
  b->setFocusPolicy(Qt::NoFocus);
  b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  glyph_->OnChange = [this](TObject*) { UpdateIcon(); };
  // Using b as the context ends the connection together with the Qt button.
  QObject::connect(b, &QToolButton::clicked, b, [this] { vcl::Guarded(this, [this] { Click(); }); });
  SetBounds(0, 0, 23, 22);
}

TSpeedButton::~TSpeedButton() = default;

// The caption is kept in the Qt button alone, so reading and setting convert it each time.
AnsiString TSpeedButton::GetText() const { return AnsiFromQString(static_cast<QToolButton*>(Widget())->text()); }

void TSpeedButton::SetTextValue(const AnsiString& value) {
  static_cast<QToolButton*>(Widget())->setText(QStringFromAnsi(value));
}

// The icon is set first because the style is chosen from what the button then holds: text only,
// icon only, or both side by side.
void TSpeedButton::UpdateIcon() {
  auto* b = static_cast<QToolButton*>(Widget());
  b->setIcon(IconOf(*glyph_, NumGlyphs));
  b->setToolButtonStyle(b->icon().isNull()    ? Qt::ToolButtonTextOnly
                        : b->text().isEmpty() ? Qt::ToolButtonIconOnly
                                              : Qt::ToolButtonTextBesideIcon);
}

bool TSpeedButton::Down() const { return static_cast<QToolButton*>(Widget())->isChecked(); }

// A button outside a group cannot be down, so true is turned into false. setChecked does not emit
// clicked, so neither this button nor the ones it raises run their Click.
void TSpeedButton::SetDown(bool value) {
  if (group_index_ == 0) value = false;
  if (value == Down()) return;
  auto* b = static_cast<QToolButton*>(Widget());
  if (value && Parent()) {
    // The others of the group come up.
    for (int i = 0; i < Parent()->ControlCount(); ++i)
      if (auto* s = ObjectAs<TSpeedButton>(Parent()->Controls(i)))
        if (s != this && s->group_index_ == group_index_) static_cast<QToolButton*>(s->Widget())->setChecked(false);
  }
  b->setChecked(value);
}

void TSpeedButton::SetGroupIndex(int value) {
  if (value == group_index_) return;
  group_index_ = value;
  auto* b = static_cast<QToolButton*>(Widget());
  // Leaving the group makes the button uncheckable, and Qt then drops its pressed state as well.
  b->setCheckable(value > 0);
}

// Auto-raise draws the button's frame only while the mouse is over it.
bool TSpeedButton::Flat() const { return static_cast<QToolButton*>(Widget())->autoRaise(); }

void TSpeedButton::SetFlat(bool value) { static_cast<QToolButton*>(Widget())->setAutoRaise(value); }

void TSpeedButton::Click() {
  if (group_index_ > 0) {
    // Qt toggled the button already; apply the group's rules to the new state.
    bool down = Down();
    // The click released the button. If no other one in the group is down, it is pressed again.
    if (!down && !AllowAllUp) {
      bool other = false;
      if (Parent())
        for (int i = 0; i < Parent()->ControlCount(); ++i)
          if (auto* s = ObjectAs<TSpeedButton>(Parent()->Controls(i)))
            if (s != this && s->group_index_ == group_index_ && s->Down()) other = true;
      if (!other) static_cast<QToolButton*>(Widget())->setChecked(true);
    } else if (down) {
      // SetDown returns early when the state already matches, so the check is taken off first;
      // otherwise the other buttons of the group would stay down.
      static_cast<QToolButton*>(Widget())->setChecked(false);
      SetDown(true);
    }
  }
  // Last, so that click handlers see the final Down state.
  TGraphicControl::Click();
}
