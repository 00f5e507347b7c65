/*
 * Registers the two component classes that the streaming system can create.
 */
#include "comps/xmldata/xmlregister.h"

#include "comps/xmldata/xmlfile.h"
#include "comps/xmldata/xmlflds.h"

void RegisterXMLDataClasses() { RegisterClasses({TXMLFields::StaticClass(), TXMLFile::StaticClass()}); }
