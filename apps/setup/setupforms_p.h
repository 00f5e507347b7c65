// Helpers of the settings program's window code: building controls in code,
// the pictures of the pages, and the hypertext views' link binding.
#pragma once

#include "comps/controls/rvbrw.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/stdctrls.h"
#include "shell/descview.h"

struct TCompanyItem;

namespace setupui {

inline AnsiString U(std::string_view utf8) { return AnsiFromUtf8(utf8); }

// A control of class T owned by `owner`, placed on `parent`.
template <class T>
T* Make(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width, int height) {
  T* c = new T(owner);
  c->SetName(name);
  c->SetParent(parent);
  c->SetBounds(left, top, width, height);
  return c;
}

inline TButton* MakeButton(TComponent* owner, TWinControl* parent, const char* name, std::string_view caption,
                           int left, int top, int width = 90) {
  TButton* b = Make<TButton>(owner, parent, name, left, top, width, 25);
  b->SetCaption(U(caption));
  return b;
}

inline TLabel* MakeLabel(TComponent* owner, TWinControl* parent, const char* name, std::string_view caption,
                         int left, int top, int width = 0, int height = 0) {
  TLabel* l = Make<TLabel>(owner, parent, name, left, top, width ? width : 200, height ? height : 16);
  if (width) {
    l->SetAutoSize(false);
    l->SetWordWrap(true);
  }
  l->SetCaption(U(caption));
  return l;
}

// A hypertext view bound to a browser whose link event is `onLink`.
inline TRichViewBrowser* BindBrowser(TComponent* owner, TDescView* view, TRVBrowserLinkEvent onLink) {
  auto* b = new TRichViewBrowser(owner);
  b->SetRichView(view);
  b->RVBrowserLinkEvent = std::move(onLink);
  return b;
}

// The page pictures: 0 new task, 1 task settings, 2 configurations; the
// settings dialog's menu adds 3 options, 4 network. Drawn, not loaded.
TBitmap* MakePicture(int kind, int size = 48);
// A list of the 48 x 48 pictures 0..count-1.
TImageList* MakePictureList(TComponent* owner, int count);

// How a task's kind reads in the windows ("Локальная", ...; a file-server
// task with its shortened shared path).
AnsiString TaskTypeText(const TCompanyItem& task);
// The task's name, kind and data path under their headings, each as a new
// paragraph of `view`.
void AddTaskDetails(TDescView* view, const TCompanyItem& task);

}  // namespace setupui
