// The named constants every program of the system shares: registry key paths
// and value names, folder and file names of a task tree, ini sections and
// keys, XML names, start and end modules and module format numbers.
// Texts are cp1251 (CP1251 converts the Russian ones at compile time).
#pragma once

#include <cstdint>
#include <string_view>

#include "macro/common/moduleformat.h"
#include "platform/rtl/ansistring.h"

namespace GlobalStrings {

using S = std::string_view;

// Application title: window captions and the single-instance search.
inline constexpr S AppTitle = CP1251("Платформа ЗОТ");

// Registry key paths, all under the local-machine root.
inline constexpr S RegCORBASettings = "\\Software\\Ordwin Systems\\ZOT-Accounting\\7.0\\CORBASettings";
inline constexpr S RegCompanies = "\\Software\\Ordwin Systems\\ZOT-Accounting\\7.0\\Companies";
inline constexpr S RegCompany = "\\Software\\Ordwin Systems\\ZOT-Accounting\\7.0\\Companies\\Company";
inline constexpr S RegProduct = "\\Software\\Ordwin Systems\\ZOT-Accounting\\7.0";

// Registry value names.
inline constexpr S RegCompCount = "CompCount";
inline constexpr S RegName = "Name";
inline constexpr S RegPath = "Path";
inline constexpr S RegRemotePath = "RemotePath";
inline constexpr S RegType = "Type";
inline constexpr S RegExtFlag = "ExtFlag";
inline constexpr S RegLastCompanyName = "LastCompanyName";
inline constexpr S RegLastUserName = "LastUserName";
inline constexpr S RegQuickLogin = "QuickLogin";
// The users file's legacy password-scrambling key, under the product key.
inline constexpr S RegPasswordKey = "PasswordKey";

// Built-in menu command names.
inline constexpr S StdLogoff = "stdLogoff";
inline constexpr S StdExit = "stdExit";
inline constexpr S StdAbout = "stdAbout";
inline constexpr S StdRunMacro = "stdRunMacro";
inline constexpr S StdXEMacro = "stdXEMacro";

// Time-out value names under CORBASettings.
inline constexpr S ActiveServerConnTimeout = "ActiveServerConnTimeout";
inline constexpr S ActiveServerSendTimeout = "ActiveServerSendTimeout";
inline constexpr S ActiveServerReceiveTimeout = "ActiveServerReceiveTimeout";
inline constexpr S PDLoaderConnTimeout = "PDLoaderConnTimeout";
inline constexpr S PDLoaderSendTimeout = "PDLoaderSendTimeout";
inline constexpr S PDLoaderReceiveTimeout = "PDLoaderReceiveTimeout";
inline constexpr S PDLoaderPartialRecNumber = "PDLoaderPartialRecNumber";
inline constexpr S GlsLoaderConnTimeout = "GlsLoaderConnTimeout";
inline constexpr S GlsLoaderSendTimeout = "GlsLoaderSendTimeout";
inline constexpr S GlsLoaderReceiveTimeout = "GlsLoaderReceiveTimeout";
inline constexpr S GlsLoaderPartialRecNumber = "GlsLoaderPartialRecNumber";

// Folder and file names of the task tree.
inline constexpr S UsersFolder = "Users";
inline constexpr S UsersIniFile = "Users.ini";
inline constexpr S MenuIniFile = "Menu.ini";
inline constexpr S UserFolderPrefix = "Users\\User";
inline constexpr S MacroSysFolder = "Macro.sys";
inline constexpr S DataFolder = "Data";
inline constexpr S MacroFolder = "Macro";
inline constexpr S MediaFolder = "Media";
inline constexpr S ReportFolder = "Report";
inline constexpr S WorkFolder = "Work";
inline constexpr S TempFolder = "Temp";
inline constexpr S SystemFolder = "System";
inline constexpr S MacrosIniFile = "Macros.ini";
inline constexpr S MacrosXmlFile = "Macros.xml";
inline constexpr S ZotIniFile = "zot.ini";
inline constexpr S RecentXmlFile = "recent.xml";
inline constexpr S DataDefsXmlFile = "datadefs.xml";

// Keys of ini lists of modules (and of the compiler's compile-all lists);
// the last four are followed by an item number.
inline constexpr S MacrosSection = "Macros";
inline constexpr S MacroCountKey = "MacroCount";
inline constexpr S DescKey = "Desc_";
inline constexpr S FileNameKey = "FileName_";
inline constexpr S ListKey = "List_";
inline constexpr S EnabledKey = "Enabled_";

// Page and launcher files.
inline constexpr S RunMacroXmlFile = "runmacro.xml";
inline constexpr S IndexXmlFile = "index.xml";
inline constexpr S ActiveXmlFile = "active.xml";

// XML names of module lists and recent lists.
inline constexpr S XmlConfig = "Config";
inline constexpr S XmlMacros = "Macros";
inline constexpr S XmlMacro = "Macro";
inline constexpr S XmlFileName = "FileName";
inline constexpr S XmlListCode = "ListCode";

// XML names of the report build record and the page set-up.
inline constexpr S XmlReport = "report";
inline constexpr S XmlReportName = "reportname";
inline constexpr S XmlResult = "result";
inline constexpr S XmlBinary = "binary";
inline constexpr S XmlTemplate = "template";
inline constexpr S XmlSize = "size";
inline constexpr S XmlAge = "age";
inline constexpr S XmlDir = "dir";
inline constexpr S XmlOptions = "options";
inline constexpr S XmlOrientation = "orientation";
inline constexpr S XmlMirror = "mirror";
inline constexpr S XmlTitle = "title";
inline constexpr S XmlPage = "page";
inline constexpr S XmlDate = "date";

// Users file.
inline constexpr S UsersSection = "Users";
inline constexpr S UserCountKey = "UserCount";
inline constexpr S UserSectionPrefix = "User_";
inline constexpr S UserNameKey = "Name";
inline constexpr S UserIDKey = "ID";
inline constexpr S UserPasswordKey = "Password";
inline constexpr S UserDirectoryKey = "Directory";
inline constexpr S UserLicenseKey = "License";

// Menu file.
inline constexpr S MainMenuSection = "MainMenu";
inline constexpr S ItemsCountKey = "ItemsCount";
inline constexpr S SubMenuKey = "SubMenu";
inline constexpr S CaptionKey = "Caption";
inline constexpr S ModuleNameKey = "ModuleName";
inline constexpr S FuncNameKey = "FuncName";
inline constexpr S GroupIndexKey = "GroupIndex";

// Task settings file zot.ini.
inline constexpr S MacroPagesSection = "MacroPages";
inline constexpr S MacroEngineSection = "MacroEngine";
inline constexpr S QuickLoadKey = "QuickLoad";
inline constexpr S LoadStringResourceKey = "LoadStringResource";
inline constexpr S DeleteReportSourceKey = "DeleteReportSource";
inline constexpr S LORSModeKey = "LORSMode";
inline constexpr S PageNameKey = "PageName_";
inline constexpr S DefaultPageName = CP1251("Закладка ");
inline constexpr S AllPagesName = CP1251("Все");
inline constexpr S NetworkSettingsSection = "NetworkSettings";
inline constexpr S RemoteSettingsKey = "RemoteSettings";
inline constexpr S LocalRightsAndUsersKey = "LocalRightsAndUsers";
inline constexpr S DynamicTipsSection = "DynamicTips";
inline constexpr S ShowDynamicTipsKey = "ShowDynamicTips";
inline constexpr S DynamicTipsSpeedKey = "DynamicTipsSpeed";
inline constexpr S ShowActivePanelKey = "ShowActivePanel";
inline constexpr S MiscSection = "Misc";

// Compiled modules (the module format header holds the values).
inline constexpr S ModuleNotice = macro::kNoticeText;
inline constexpr std::int32_t ModuleOldPrefixMark = macro::kOldPrefixMark;
inline constexpr S ModuleMagic = S(macro::kModuleMagic, 3);
inline constexpr std::int32_t ModuleVersion = macro::kModuleVersion;
inline constexpr std::int32_t ModuleOldVersion = macro::kOldestRejectedVersion;

// Extensions.
inline constexpr S ExtSource = ".Z";
inline constexpr S ExtModule = ".WZN";
inline constexpr S ExtForm = ".DFM";
inline constexpr S ExtPlacement = ".SR";
inline constexpr S ExtReportXml = ".XML";

// Log and data files.
inline constexpr S SettingsIniFile = "settings.ini";
inline constexpr S ProblemsIniFile = "problems.ini";
inline constexpr S ErrorsLogFile = "errors.log";
inline constexpr S MDefsLogFile = "mdefs.log";
inline constexpr S MDefsMask = "mdefs*.xml";

// Configuration archives of the settings program.
inline constexpr S XmConfigArchive = "zotxm.zcf";
inline constexpr S ConfigArchiveMask = "zot*.zcf";
inline constexpr S ConfigDescFile = "zcfg.txt";

// File-server locks; the user id begins at this 1-based position of a user
// lock file name.
inline constexpr S UpdateLockFile = "update.lck";
inline constexpr S UserLockFileFormat = "user_%s.lck";
inline constexpr std::int32_t UserLockIdPos = 6;

// Start and end modules.
inline constexpr S StartModule = "ZK_START.WZN";
inline constexpr S EndModule = "ZK_END.WZN";
inline constexpr S XMModule = "ZK_XM.WZN";
inline constexpr S XMFunction = "zk_xmMain";
inline constexpr S XMBModule = "ZK_XMB.WZN";
inline constexpr S XMBFunction = "zk_xmbMain";

// Tutorial player and its argument.
inline constexpr S TutorialProgram = "Tutorial\\demo32.exe";
inline constexpr S TutorialArgument = "zot.dbd";

// Default of the legacy password-scrambling key of the users file (the
// registry value RegPasswordKey overrides it; every program reads the same).
inline constexpr S DefaultPasswordKey = "kWzoTaRnQe";

// The restart program.
inline constexpr S SwitcherProgram = "zotswitch.exe";

}  // namespace GlobalStrings
