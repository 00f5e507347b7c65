// Private side of graphics: the pixels of a TGraphic as a QImage.
#pragma once

#include <QImage>

#include "platform/vcl/graphics.h"

namespace vcl {

struct GraphicImage {
  QImage image;
};

}  // namespace vcl
