// Private side of forms: the top-level window of a TCustomForm, which turns
// the close box, activation, dialog keys and resizing into the form's calls.
#pragma once

#include <QWidget>

#include "platform/vcl/forms.h"

namespace vcl {

class FormWindow : public QWidget {
 public:
  FormWindow() : QWidget(nullptr, Qt::Window) {}
  void SetForm(TCustomForm* form) { form_ = form; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  TCustomForm* form_ = nullptr;
};

}  // namespace vcl
