// The main program's answer to what the general function library asks of
// it beyond the host services: the settings files, problem list, current
// user, directories and on-demand fetches of the configuration record, and
// the class test of its network manager; the same directories name the
// report window's folders. zrun installs the same one.
#pragma once

// Installs the configuration record's environment for the library (once
// is enough; installing again changes nothing).
void InstallUtilityEnvironment();
