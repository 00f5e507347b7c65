// RegisterPackClasses: one entry point for the pack classes.
#include "platform/packs/packclasses.h"

#include "platform/packs/chart/chart.h"
#include "platform/packs/chart/series.h"
#include "platform/packs/dlg/colordlg.h"
#include "platform/packs/flash/flash.h"
#include "platform/packs/ralib/raeditor.h"
#include "platform/packs/ralib/rahtctrls.h"
#include "platform/packs/rx/curredit.h"
#include "platform/packs/rx/mrulist.h"
#include "platform/packs/rx/pagemngr.h"
#include "platform/packs/rx/placemnt.h"
#include "platform/packs/rx/rxcalc.h"
#include "platform/packs/rx/rxcombos.h"
#include "platform/packs/rx/rxctrls.h"
#include "platform/packs/rx/rxspin.h"
#include "platform/packs/rx/rxwinhook.h"
#include "platform/packs/rx/strhlder.h"
#include "platform/packs/rx/tooledit.h"
#include "platform/vcl/readparent.h"

// Hands the registry every class the component packs provide, grouped by pack, then adds the rule
// that ties a chart series to the chart it is read inside. The class list and the parent rule work
// separately: the first passes class objects to the registry, the second runs later, when a nested
// object is read.
void RegisterPackClasses() {
  // A pack class that a form file may hold has to stand in this list; adding the header above is
  // not enough.
  RegisterClasses({
      // RX
      TRxCalculator::StaticClass(), TPageManager::StaticClass(), TStrHolder::StaticClass(),
      TFormPlacement::StaticClass(), TFormStorage::StaticClass(), TComboEdit::StaticClass(),
      TFilenameEdit::StaticClass(), TDirectoryEdit::StaticClass(), TDateEdit::StaticClass(),
      TRxCalcEdit::StaticClass(), TCurrencyEdit::StaticClass(), TFontComboBox::StaticClass(),
      TColorComboBox::StaticClass(), TMRUManager::StaticClass(), TRxWindowHook::StaticClass(),
      TRxLabel::StaticClass(), TRxSpinEdit::StaticClass(), TRVSpinEdit::StaticClass(),
      // RALib
      TRAhtLabel::StaticClass(), TRAhtButton::StaticClass(), TRAColorButton::StaticClass(),
      TRAEditor::StaticClass(),
      // Charts
      TChart::StaticClass(), TLineSeries::StaticClass(), TAreaSeries::StaticClass(), TPointSeries::StaticClass(),
      TBarSeries::StaticClass(), THorizBarSeries::StaticClass(), TPieSeries::StaticClass(),
      TFastLineSeries::StaticClass(), TChartShape::StaticClass(), TArrowSeries::StaticClass(),
      TGanttSeries::StaticClass(), TBubbleSeries::StaticClass(), TChartTitle::StaticClass(),
      TChartLegend::StaticClass(), TSeriesMarks::StaticClass(),
      // Flash
      TFlash::StaticClass(),
      // Dialogs
      TColorDialog::StaticClass(), TFontDialog::StaticClass(),
  });
  // A series written inside its chart's object belongs to that chart.
  RegisterReadParent(TChartSeries::StaticClass(), [](TComponent* child, TComponent* parent) {
    // The static_cast relies on the rule being registered for TChartSeries, so child must be a
    // series. The parent is checked instead: if it is not a TCustomAxisPanel, ObjectAs gives null
    // and the series keeps the chart it had.
    if (auto* chart = ObjectAs<TCustomAxisPanel>(parent)) static_cast<TChartSeries*>(child)->SetParentChart(chart);
  });
}
