// zotcomp_shots: screenshots of the compiler program's windows for review.
// Not installed. Run on a display (Xvfb) with a folder of cp1251 sources:
//   zotcomp_shots SOURCE_DIR SOURCE_NAME OUT_DIR
// Writes OUT_DIR/zotcomp-source.png (the coloured source), zotcomp-error.png
// (a compile error in the error panel) and zotcomp-compileall.png (the list).
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <algorithm>
#include <string>

#include "apps/compiler/hleditor.h"
#include "apps/compiler/mainwindow.h"
#include "platform/os/paths.h"
#include "platform/rtl/stringlist.h"
#include "platform/vcl/forms.h"

namespace {
void Settle() {
  for (int i = 0; i < 20; ++i) Application->ProcessMessages();
}
void Save(TControl* c, const std::string& path) {
  Settle();
  c->Widget()->grab().save(QString::fromStdString(path));
  std::printf("%s\n", path.c_str());
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: zotcomp_shots SOURCE_DIR SOURCE_NAME OUT_DIR\n", stderr);
    return 2;
  }
  InitApplication(argc, argv);
  os::InstallFileNameMapper();
  RegisterVclClasses();
  const std::string dir = argv[1], out = argv[3];
  {
    TfmCompiler w(nullptr);
    w.Message = [](const AnsiString&) {};
    w.ErrorBox = [](const AnsiString&) {};
    w.SetBounds(0, 0, 820, 560);
    w.Show();
    zotcomp::TCompSettings s;
    s.WorkDir = AnsiFromUtf8(dir);
    w.Options->SetValues(s);
    w.Open(AnsiFromUtf8(dir + "/" + argv[2]));
    Save(&w, out + "/zotcomp-source.png");

    // A mistake typed on line 10: the compile fails, the panel shows it.
    TStrings* lines = w.Editor1->Lines();
    for (int i = 0; i < lines->Count(); ++i) {
      if (lines->Strings(i).find("runs = runs + 1") != AnsiString::npos) {
        lines->SetStrings(i, "  runs = rnus + 1;");
        break;
      }
    }
    w.Compile();
    Save(&w, out + "/zotcomp-error.png");

    w.CompileAllForm->RunModal = [&](TForm* f) {
      static_cast<TfmCompileAll*>(f)->CheckAll(1);
      f->Show();
      Save(f, out + "/zotcomp-compileall.png");
      f->Hide();
      return mrCancel;
    };
    w.CompileAll();

    // The editor's own rescan of a 20,000-line source (the live lines copied
    // out of the document, then the state scan), as after a keystroke.
    AnsiString big;
    for (int i = 0; i < 20000; ++i) big += i % 50 == 0 ? "  /* opens\r\n" : i % 50 == 3 ? "  closes */ x = 1;\r\n" : "  total = total + items[i] * 2; // sum\r\n";
    w.Editor1->Lines()->SetText(big);
    double best = 1e9;
    for (int k = 0; k < 20; ++k) {
      const auto t0 = std::chrono::steady_clock::now();
      w.Editor1->RescanLong();
      best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::printf("editor rescan of 20000 lines: %.2f ms (best of 20)\n", best);
  }
  DoneApplication();
  return 0;
}
