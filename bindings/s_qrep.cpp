// Macro bindings of the report components: the report with its title,
// description, data set, font, preview and printing, and the printable
// controls on its bands.
#include "bindings/s_qrep.h"

#include "bindings/bindkit.h"
#include "macro/compiler/funlist.h"
#include "platform/db/dataset.h"
#include "platform/qr/qrctrls.h"
#include "platform/qr/quickrpt.h"
#include "platform/vcl/graphics.h"

using namespace bind;

namespace {

TReportPreviewer g_previewer = nullptr;

// Preview: through the main program's preview; its answer is dropped and
// nothing is written.
void Preview(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 0);
  TCustomQuickRep* report = c.Self<TCustomQuickRep>();
  if (g_previewer) (void)g_previewer(report);
  else report->Preview();
}

// A font setter: the given font is copied into the control's own font; no
// font at all fails with the assignment error.
template <class C>
constexpr Row FontRow(const char* name) {
  return PropRow(name, "TFont", Get<C, &TControl::Font>, Set<C, [](C* c, OrNil<TFont> f) { c->SetFont(f.Object); }>);
}

const Row kRows[] = {
    PropRow("TQRImage.Picture", "TPicture", Get<TQRImage, &TQRImage::Picture>),
    // TCustomQuickRep
    PropRow("TCustomQuickRep.Description", "TStrings", Get<TCustomQuickRep, &TCustomQuickRep::Description>),
    PropRow("TCustomQuickRep.ReportTitle", "string", Get<TCustomQuickRep, &TCustomQuickRep::ReportTitle>,
            Set<TCustomQuickRep, &TCustomQuickRep::SetReportTitle>),
    MethRow("TCustomQuickRep.Preview", "integer", "", Preview),
    MethRow("TCustomQuickRep.Print", "integer", "", Action<TCustomQuickRep, &TCustomQuickRep::Print>),
    MethRow("TCustomQuickRep.PrinterSetup", "integer", "", Action<TCustomQuickRep, &TCustomQuickRep::PrinterSetup>),
    MethRow("TCustomQuickRep.NewColumn", "integer", "", Action<TCustomQuickRep, &TCustomQuickRep::NewColumn>),
    MethRow("TCustomQuickRep.Prepare", "integer", "", Action<TCustomQuickRep, &TCustomQuickRep::Prepare>),
    MethRow("TCustomQuickRep.ResetPageFooterSize", "integer", "",
            Action<TCustomQuickRep, &TCustomQuickRep::ResetPageFooterSize>),
    // TQuickRep
    PropRow("TQuickRep.DataSet", "TDataSet", Get<TQuickRep, &TCustomQuickRep::DataSet>,
            Set<TQuickRep, [](TQuickRep* r, OrNil<TDataSet> d) { r->SetDataSet(d.Object); }>),
    FontRow<TQuickRep>("TQuickRep.Font"),
    // TQRCustomLabel
    PropRow("TQRCustomLabel.Caption", "string", Get<TQRCustomLabel, &TControl::Caption>,
            Set<TQRCustomLabel, &TControl::SetCaption>),
    PropRow("TQRCustomLabel.Lines", "TStrings", Get<TQRCustomLabel, &TQRCustomLabel::Lines>),
    PropRow("TQRCustomLabel.Color", "integer", Get<TQRCustomLabel, &TControl::Color>,
            Set<TQRCustomLabel, &TControl::SetColor>),
    // Alignment: 0 left, 1 right, 2 centred; other values are refused.
    PropRow("TQRCustomLabel.Alignment", "integer", Get<TQRCustomLabel, &TQRPrintable::Alignment>,
            Set<TQRCustomLabel,
                [](TQRCustomLabel* l, int a) {
                  if (a >= 0 && a <= 2) l->SetAlignment(static_cast<TAlignment>(a));
                }>),
    FontRow<TQRCustomLabel>("TQRCustomLabel.Font"),
    // TQRDBText
    PropRow("TQRDBText.DataSet", "TDataSet", Get<TQRDBText, &TQRDBText::DataSet>,
            Set<TQRDBText, [](TQRDBText* t, OrNil<TDataSet> d) { t->SetDataSet(d.Object); }>),
    PropRow("TQRDBText.DataField", "string", Get<TQRDBText, [](TQRDBText* t) { return t->DataField; }>,
            SetMember<TQRDBText, &TQRDBText::DataField>),
    PropRow("TQRDBText.Mask", "string", Get<TQRDBText, [](TQRDBText* t) { return t->Mask; }>,
            SetMember<TQRDBText, &TQRDBText::Mask>),
    // TQRExpr
    PropRow("TQRExpr.Expression", "string", Get<TQRExpr, [](TQRExpr* e) { return e->Expression; }>,
            SetMember<TQRExpr, &TQRExpr::Expression>),
    PropRow("TQRExpr.Mask", "string", Get<TQRExpr, [](TQRExpr* e) { return e->Mask; }>,
            SetMember<TQRExpr, &TQRExpr::Mask>),
};

}  // namespace

void RegisterQReportBindings(TFunList* list, bool /*hostFunctions*/) { RegisterRows(list, kRows); }

void SetReportPreviewer(TReportPreviewer previewer) { g_previewer = previewer; }
