// The report template of the demo task: a title, a band with one line per
// person of the demo table and the total.
#pragma once

#include "platform/rtl/ansistring.h"

// Writes the template (an RVF document with the marker style "_Mark").
void WriteDemoReportTemplate(const AnsiString& path);
