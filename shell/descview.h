// A read-only view of styled paragraphs: the description pane of the task
// and user dialogs (and the program's other small information windows).
// Paragraphs are added as with the rich-text view they stand for: AddNL
// starts a paragraph, Add continues the current one; Format lays them out.
#pragma once

#include <vector>

#include "platform/vcl/controls.h"

// Text styles: 0 normal (Arial 8), 1 heading (12 bold blue), 2 subheading
// (9 bold navy), 3 keywords, 4 and 5 links (underlined green), 6 warning
// (8 maroon). Paragraph styles: 0 normal (5 points before), 1 centred,
// 2 left, 3 right, 4 header (10 before), 5 justified, 6 warning (10 before
// and after), 7 second header (6 before).
class TDescView : public TCustomControl {
  ZOT_CLASS(TDescView, TCustomControl)
 public:
  explicit TDescView(TComponent* owner);
  ~TDescView() override;

  void Clear();
  // A new paragraph of paragraph style `paraStyle` with its first text.
  void AddNL(const AnsiString& text, int style, int paraStyle);
  // More text at the end of the current paragraph (a new one when empty).
  void Add(const AnsiString& text, int style);
  // A horizontal line as a paragraph of its own.
  void AddBreak();
  bool IsBreak(int index) const;
  // Lays the paragraphs out again and repaints.
  void Format();

  int ParagraphCount() const noexcept { return static_cast<int>(paras_.size()); }
  // The paragraph's text (all its runs) and the style of its first run.
  AnsiString ParagraphText(int index) const;
  int ParagraphStyle(int index) const;
  int ParagraphTextStyle(int index) const;
  // Every paragraph, separated by line breaks.
  AnsiString PlainText() const;

  void PaintWidget(QPainter& painter) override;

 private:
  struct Run {
    AnsiString Text;
    int Style = 0;
  };
  struct Para {
    int ParaStyle = 0;
    std::vector<Run> Runs;
    bool Break = false;
  };
  std::vector<Para> paras_;
};
