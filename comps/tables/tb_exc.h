// The rights exceptions of the data tables: a refused edit, delete or insert.
#pragma once

#include "platform/db/dbierrors.h"

ZOT_DECLARE_EXCEPTION(ENoRightError, EDatabaseError);
ZOT_DECLARE_EXCEPTION(ENoEditRightError, ENoRightError);
ZOT_DECLARE_EXCEPTION(ENoDeleteRightError, ENoRightError);
ZOT_DECLARE_EXCEPTION(ENoInsertRightError, ENoRightError);
