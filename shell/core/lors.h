// Routing of on-demand fetches to the current network manager, so that
// callers need not know the task type. Without a manager (a local task, or
// before a shared task is set up) every function answers true and does nothing.
#pragma once

#include <functional>

#include "platform/rtl/ansistring.h"

class TNetworkManager;

// The main window installs the accessor of its current manager at creation;
// each fetch asks it at the moment of the call.
void SetCurrentNetworkManagerSource(std::function<TNetworkManager*()> source);
TNetworkManager* CurrentNetworkManager();

bool LorsFetchIfNecessary(const AnsiString& localPath);
bool LorsFetchIfNotExist(const AnsiString& localPath);
bool LorsFetchIfUpdated(const AnsiString& localPath);
bool LorsFetchOnceIfUpdated(const AnsiString& localPath);
bool LorsFetchAlways(const AnsiString& localPath);
