// The general function library's environment over the configuration record.
#include "shell/utilityenv.h"

#include "bindings/bindkit.h"
#include "bindings/s_extra.h"
#include "bindings/s_qrep.h"
#include "bindings/s_utils_env.h"
#include "reports/dr_utils.h"
#include "platform/os/inifile.h"
#include "shell/core/bigini.h"
#include "shell/core/global.h"
#include "shell/core/lors.h"
#include "shell/core/netmn.h"
#include "shell/core/p_entry.h"
#include "shell/prn_prgs.h"

namespace {

class TConfigEnvironment final : public TUtilityEnvironment {
 public:
  TIniFile* SettingsFile(bool global) override {
    return global ? LocalConfig.GetGlobalSettings() : LocalConfig.GetUserSettings();
  }
  bool RemoteSettings() override { return LocalConfig.RemoteSettings; }
  TNetworkManager* AsNetworkManager(TObject* object) override { return ObjectAs<TNetworkManager>(object); }

  void AddProblemEntry(const AnsiString& dbaseName, int code) override {
    LocalConfig.GetProblemEntries()->AddProblemEntry(dbaseName, code);
  }
  int ProblemEntryCount() override { return LocalConfig.GetProblemEntries()->ProblemEntryCount(); }
  int HandledProblemEntryCount() override { return LocalConfig.GetProblemEntries()->HandledProblemEntryCount(); }
  void HandleProblemEntry(const AnsiString& dbaseName) override {
    LocalConfig.GetProblemEntries()->HandleProblemEntry(dbaseName);
  }
  bool GetProblemEntry(int index, AnsiString& dbaseName, int& code) override {
    return LocalConfig.GetProblemEntries()->GetProblemEntry(index, dbaseName, code);
  }

  AnsiString UserName() override { return LocalConfig.User.Name; }
  AnsiString UserID() override { return LocalConfig.User.ID; }

  bool Fetch(TLorsPolicy policy, const AnsiString& localPath) override {
    switch (policy) {
      case TLorsPolicy::Always: return LorsFetchAlways(localPath);
      case TLorsPolicy::IfNotExist: return LorsFetchIfNotExist(localPath);
      case TLorsPolicy::IfUpdated: return LorsFetchIfUpdated(localPath);
      case TLorsPolicy::OnceIfUpdated: return LorsFetchOnceIfUpdated(localPath);
      case TLorsPolicy::IfNecessary: return LorsFetchIfNecessary(localPath);
    }
    return true;
  }

  // The macro language's directory kinds in the record's directory order.
  AnsiString Directory(int kind) override {
    static constexpr int kSlots[] = {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, -1, 5};
    if (kind < 0 || kind > 12 || kSlots[kind] < 0) return {};
    return LocalConfig.Directories.Dirs[static_cast<std::size_t>(kSlots[kind])];
  }

  bool DeleteReportSource() override { return LocalConfig.DeleteReportSource; }
};

}  // namespace

void InstallUtilityEnvironment() {
  static TConfigEnvironment environment;
  SetUtilityEnvironment(&environment);
  // The data-set bindings give entries and glossary tables the same user's id.
  bind::SetUserIdSource([] { return LocalConfig.User.ID; });
  // A macro's report preview goes through the program's preview window.
  SetReportPreviewer(PreviewReport);
  SetCompositePreviewer(PreviewCompositeReport);
  // The report window finds its saved and recent reports in the task's
  // report folders from the log-in on, not only once a report was built.
  SetDirectorySource([](int kind) { return environment.Directory(kind); });
}
