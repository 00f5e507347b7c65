// Components that belong to the component a form file holds them in, other
// than controls, menu items and actions (which the reader knows): a chart's
// series, for one. The class that has such a relation registers how a
// component of it joins the component it was read inside, and the form
// reader attaches it so, as the class library does when it reads its own
// files.
#pragma once

#include "platform/rtl/object.h"

class TComponent;

using TReadParentAttach = void (*)(TComponent* child, TComponent* parent);

// Components of `childClass` and its descendants read inside another
// component are handed to `attach` with it. Registering a class again
// replaces its entry.
void RegisterReadParent(TClass childClass, TReadParentAttach attach);
// Attaches `child` by the entry of its nearest registered class; false when
// none is registered.
bool AttachReadParent(TComponent* child, TComponent* parent);
