// Class info of the network manager interface (macros receive the manager
// as an object and test its class by name).

#include "shell/core/netmn.h"

#include "platform/rtl/classinfo.h"

TNetworkManager::~TNetworkManager() = default;

ZOT_CLASS_INFO(TNetworkManager) {}
