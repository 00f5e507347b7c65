// Fetch requests routed to whatever network manager the main window holds.

#include "shell/core/lors.h"

#include "shell/core/netmn.h"

namespace {

// Holds one accessor for the network manager and forwards each fetch to the manager it returns.
// The fetch functions keep no pointer between calls and differ only in the manager method they
// choose.
std::function<TNetworkManager*()>& Source() {
  // Being local to the function, the accessor is constructed on first use, whichever caller comes
  // first.
  static std::function<TNetworkManager*()> source;
  return source;
}

}  // namespace

void SetCurrentNetworkManagerSource(std::function<TNetworkManager*()> source) { Source() = std::move(source); }

// Calling an empty std::function throws, so it is tested first. An installed accessor may itself
// return null, which the fetches also handle.
TNetworkManager* CurrentNetworkManager() { return Source() ? Source()() : nullptr; }

bool LorsFetchIfNecessary(const AnsiString& localPath) {
  TNetworkManager* m = CurrentNetworkManager();
  return m ? m->lorsLoadIfNecessary(localPath) : true;
}

bool LorsFetchIfNotExist(const AnsiString& localPath) {
  TNetworkManager* m = CurrentNetworkManager();
  return m ? m->lorsLoadIfNotExist(localPath) : true;
}

bool LorsFetchIfUpdated(const AnsiString& localPath) {
  TNetworkManager* m = CurrentNetworkManager();
  return m ? m->lorsLoadIfUpdated(localPath) : true;
}

bool LorsFetchOnceIfUpdated(const AnsiString& localPath) {
  TNetworkManager* m = CurrentNetworkManager();
  return m ? m->lorsLoadOnceIfUpdated(localPath) : true;
}

bool LorsFetchAlways(const AnsiString& localPath) {
  TNetworkManager* m = CurrentNetworkManager();
  return m ? m->lorsLoadAlways(localPath) : true;
}
