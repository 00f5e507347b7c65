// Message texts of the main program (its message unit): what start-up, task
// loading, log-in, the macro error dialog, the definitions files, the
// file-server lock, the conflict dialog and the report build show the user.
// Texts are cp1251, converted from the readable sources at compile time.
#pragma once

#include <string_view>

#include "platform/rtl/ansistring.h"

namespace Zk_res {

using S = std::string_view;

inline constexpr S SAdvice1 =
    CP1251("Рекомендация: Выберите какие значения полей Вы хотите принять как окончательные.");
inline constexpr S SAdvice2 = CP1251(
    "Рекомендация: Пропустите конфликт и повторите снова передачу на сервер, если проблема будет повторяться "
    "востановите запись.");
inline constexpr S SAdvice3 = CP1251(
    "Рекомендация: Выберите 'заменить локальные на значения сервера' или удалите запись и затем повторите добавление "
    "записи с другой расшифровкой.");
inline constexpr S SAppErr = CP1251("Перезапустите программу.");
inline constexpr S SAppMacroErr =
    CP1251("Ошибка произошла в прикладном Модуле.ЗОТ, если появятся проблемы перезапустить программу.");
inline constexpr S SApplyToAllConfirm =
    CP1251("Вы уверенны, что хотите применить одно решение для всех подобных конфликтов?");
inline constexpr S SAutoRun = CP1251("Выполнение Модуля.ЗОТ авто запуска...");
inline constexpr S SBDEDateFormat = CP1251("Неверный формат даты в BDE");
inline constexpr S SBDELoading = CP1251("Инициализация ядра баз данных...");
inline constexpr S SBDELoadingErr = CP1251("Невозможно инициализировать ядро баз данных");
inline constexpr S SBDENumberFormat = CP1251("Неверный формат числа в BDE");
inline constexpr S SBadDirs = CP1251("Нарушена или отсутствует структура каталогов для компании");
inline constexpr S SBadPassword = CP1251("Неверный пароль");
inline constexpr S SBadUserDirs = CP1251("Нарушена или отсутствует структура каталогов для пользователя");
// Added on a line of its own to the two messages above (%s: the folder).
inline constexpr S SMissingFolder = CP1251("Отсутствует каталог %s");
// Added the same way to a task-loading message when the file is missing.
inline constexpr S SMissingFile = CP1251("Отсутствует файл %s");
inline constexpr S SBadUserName = CP1251("Неверное имя пользователя");
inline constexpr S SCantExSysMacro = CP1251("Невозможно выпольнить системное Модуль.ЗОТ (возможно повреждено меню)");
inline constexpr S SConfigLoading = CP1251("Загрузка кофигурации...");
inline constexpr S SConfigLoadingErr = CP1251("Невозможно загрузить кофигурацию");
inline constexpr S SConnProblem = CP1251("Проблемы соединения с сервером: ");
inline constexpr S SDeleteProblem = CP1251("Проблемы удаления");
inline constexpr S SDeleteRecord = CP1251("Удалить запись");
inline constexpr S SEnvLoading = CP1251("Загрузка переменных системы...");
inline constexpr S SEnvLoadingErr = CP1251("Невозможно загрузить переменные системы");
inline constexpr S SFieldList = CP1251("Список полей");
inline constexpr S SFileServerEdition = CP1251("Сетевая, ");
inline constexpr S SInsertProblem = CP1251("Проблемы добавления");
inline constexpr S SLckFileCreateError = CP1251("Невозможно создать Файл %s.");
inline constexpr S SLckFileOpenError = CP1251("Невозможно открыть Файл %s в монопольном режиме.");
inline constexpr S SLocalEdition = CP1251("Локальная");
inline constexpr S SLocalFields = CP1251("Локальные значения");
inline constexpr S SLocalValues = CP1251("Передать локальные значения на сервер");
inline constexpr S SMacroErr =
    CP1251("Ошибка произошла в Модуле.ЗОТ, если появятся проблемы перезапустить программу.");
inline constexpr S SMacroFrTermCnfr = CP1251(
    "Вы хотите принудительно закрыть диалоговое окно? Предупреждение: не сохраненые данные при этом могут быть "
    "потеряны.");
inline constexpr S SMacroFrTermMsg = CP1251(
    "Для принудительного закрытия диалогового окна 'Прервать'. Предупреждение: не сохраненые данные при этом могут "
    "быть потеряны.");
inline constexpr S SMacroLoading = CP1251("Инициализация ЗОТ среды...");
inline constexpr S SMacroLoadingErr = CP1251("Невозможно инициализировать ЗОТ среду");
inline constexpr S SMacroTermCnfr = CP1251(
    "Вы хотите принудительно прервать работу программы? Предупреждение: не сохраненые данные при этом могут быть "
    "потеряны.");
inline constexpr S SMacroTermMsg = CP1251(
    "Для принудительной остановки программы нажмите 'Прервать'. Предупреждение: не сохраненые данные при этом могут "
    "быть потеряны.");
inline constexpr S SMenuLoadingErr = CP1251("Невозможно загрузить меню");
inline constexpr S SMetaFileCorrupted1 = CP1251("Файл определений поврежден (method - ID, Name, Type, ReturnType)");
inline constexpr S SMetaFileCorrupted3 = CP1251("Файл определений поврежден (argument - Type, ReturnType)");
inline constexpr S SMetaFileCorrupted4 = CP1251("Файл определений поврежден (version)");
inline constexpr S SMetaFileCorrupted5 = CP1251("Файл определений поврежден (config, info, methods)");
inline constexpr S SMetaLoading = CP1251("Загрузка списка определений...");
inline constexpr S SModifyProblem = CP1251("Проблемы изменения");
inline constexpr S SNetworkEdition = CP1251("Сетевая, сервер");
inline constexpr S SRestoreRecord = CP1251("Восстановить значения записи");
inline constexpr S SSelectCompany = CP1251("Выберите Компанию из списка");
inline constexpr S SServerFields = CP1251("Значения на сервере");
inline constexpr S SServerValues = CP1251("Заменить локальные на значения сервера");
inline constexpr S SSkipConflict = CP1251("Пропустить конфликт");
inline constexpr S SSysMacroErr =
    CP1251("Ошибка произошла в системном Модуле.ЗОТ. Рекомендованно корректно выйти из программы и запустить снова.");
inline constexpr S STutorErr =
    CP1251("Невозможно найти необходимые файлы для обучения, возможно установка была выполнена неверно.");
inline constexpr S SUnknownProblem = CP1251("Неизвестные проблемы");
inline constexpr S SUnknownUser = CP1251("Пользователь не зарегестрирован на сервере или не верный пароль");
inline constexpr S SUserAlreadyActive = CP1251("Пользователь уже активен");
inline constexpr S SUserLckFileAlreadyExists = CP1251("Другой пользователь уже изменяет данные. ID: %s, имя: %s");
inline constexpr S SUserList = CP1251("Нет ни одного пользователя в списке");
inline constexpr S SreBuildErrEndBandExp =
    CP1251("Ожидалось окончания полосы %d, вместо этого встретилось окончание полосы %d");
inline constexpr S SreBuildErrEndBandExpButApear =
    CP1251("Ожидалось окончания полосы %d, вместо этого встретилось начало полосы %d");
inline constexpr S SreBuildErrNoBeginBand = CP1251("Встретилось окончание полосы %d без начала");
inline constexpr S SreBuildErrNoEndBand = CP1251("Нет окончания полосы %d");
inline constexpr S SreBuildErrUses = CP1251("Секция uses может встретиться только один раз в отчете");
inline constexpr S SreBuildError1 = CP1251("При создании отчета произошла ошибка");
inline constexpr S SreBuildError2 = CP1251("Название отчета");
inline constexpr S SreBuildError3 = CP1251("Файл шаблона");
inline constexpr S SreBuildError4 = CP1251("Ошибка");
inline constexpr S SreBuildError5 = CP1251("Рекомендации");
inline constexpr S SreBuildError6 = CP1251("Попробуйте создать отчет заново");

// Log-in of a user whose entry in the users file carries no id (neither "ID"
// nor the older "License"): such an entry is refused instead of being taken
// for the always-local user "0".
inline constexpr S SUserNoID = CP1251("У пользователя не задан идентификатор (ID) в списке пользователей");

// The task dialog over an empty task list: says why the list is empty and
// where tasks come from.
inline constexpr S SNoCompanies = CP1251(
    "Список задач пуст: на этом компьютере не зарегистрировано ни одной задачи. Задачи добавляются программой "
    "настройки zotsetup.");

// A shared task (network or file server) chosen in a program built without
// the synchronisation layer that would log its users in.
inline constexpr S SNoSharedMode =
    CP1251("Работа с сетевыми задачами недоступна: модуль синхронизации не подключён к программе.");

// The page commands for a page the task does not have (%s: the page file,
// as the user's system writes paths): the help commands on a desktop
// without a help viewer, the active desktop and the module hierarchy.
inline constexpr S SNoHelpInstalled = CP1251("Справка не установлена: у текущей задачи нет страницы помощи %s.");
inline constexpr S SNoDesktopPage = CP1251("Активный рабочий стол не установлен: у текущей задачи нет страницы %s.");
inline constexpr S SNoHierarchyPage = CP1251("Иерархия модулей не установлена: у текущей задачи нет страницы %s.");

// The report template editor's command in a program built without the editor.
inline constexpr S SNoReportEditor = CP1251("Редактор отчетов не установлен в этой программе.");

}  // namespace Zk_res
