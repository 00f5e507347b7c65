// A form of 400 x 300 client pixels for control tests, deleted with its
// controls after each test; Add<T>() puts a new control on it.
#pragma once

#include <gtest/gtest.h>

#include "platform/vcl/forms.h"

struct FormFixture : ::testing::Test {
  void SetUp() override {
    form = new TForm(nullptr);
    form->SetClientWidth(400);
    form->SetClientHeight(300);
  }
  void TearDown() override { delete form; }
  // A control of type T owned by the form, on `parent` (the form when none).
  template <class T>
  T* Add(TWinControl* parent = nullptr) {
    auto* c = new T(form);
    c->SetParent(parent ? parent : form);
    return c;
  }
  TForm* form = nullptr;
};
