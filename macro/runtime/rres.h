// Rres: the macro run time's messages (cp1251, used exactly as written, the
// misspellings included) and its two exceptions: ELoadError for a module that
// cannot be loaded and ERunError for a failure while running.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "platform/rtl/ansistring.h"
#include "platform/rtl/exceptions.h"

namespace Rres {
// Loader (module file checks).
inline constexpr std::string_view inval_sign = CP1251("Неверные заголовок (префикс)");
inline constexpr std::string_view inval_headerformat = CP1251("Неверный формат файла");
inline constexpr std::string_view inval_version1 = CP1251("Неверная версия (предыдущая)");
inline constexpr std::string_view inval_version2 = CP1251("Неверная версия (новая)");
inline constexpr std::string_view inval_funccount =
    CP1251("Отсутствует таблица переадресации для данного Модуля.ЗОТ (%d)");
inline constexpr std::string_view inval_form = CP1251("Ошибка в имени формы");
inline constexpr std::string_view inval_keywords = CP1251("Ошибка в области ключевых значений");
inline constexpr std::string_view inval_misc = CP1251("Ошибка в области дополнительных значений");
inline constexpr std::string_view inval_exports = CP1251("Ошибка в области экспорта");
inline constexpr std::string_view inval_imports = CP1251("Ошибка в области импорта");
inline constexpr std::string_view inval_labels = CP1251("Ошибка в области меток");
inline constexpr std::string_view inval_events = CP1251("Ошибка в области событий");
inline constexpr std::string_view inval_consts = CP1251("Ошибка в области констант");
inline constexpr std::string_view inval_vars = CP1251("Ошибка в области глобальных переменных");
inline constexpr std::string_view inval_code = CP1251("Ошибка в области кода");
inline constexpr std::string_view inval_debug = CP1251("Ошибка в области отладки");
inline constexpr std::string_view inval_macro_crc = CP1251("Модуль.ЗОТ поврежден");
inline constexpr std::string_view inval_module =
    CP1251("Невозможно загрузить Модуль.ЗОТ <%s>, причина: %s");
inline constexpr std::string_view inval_findmodulename = CP1251("Невозможно загрузить Модуль.ЗОТ <%s>");
inline constexpr std::string_view inval_moduleexist =
    CP1251("Невозможно загрузить Модуль.ЗОТ <%s> (он уже существует)");
// Form binding.
inline constexpr std::string_view inter_vars =
    CP1251("Внутренняя ошибка (невозможно разрешить переменую <%s>)");
inline constexpr std::string_view inval_eventtype = CP1251("Недопустимый тип события <%s>");
inline constexpr std::string_view inval_eventhandler = CP1251("Неверный обработчик события <%s>");
inline constexpr std::string_view wrong_eventtype = CP1251("Несоответствующий тип события <%s>");
// Linking and running.
inline constexpr std::string_view inter_links =
    CP1251("Внутренняя ошибка (невозможно разрешить внешние ссылки)");
inline constexpr std::string_view inval_modulename = CP1251("Немозможно переключится на Модуль.ЗОТ <%s>");
inline constexpr std::string_view inter_func = CP1251("Внутренняя ошибка (невозможно найти функцию <%s>)");
inline constexpr std::string_view run_module = CP1251("Невозможно выполнить Модуль.ЗОТ, нет main функции");
inline constexpr std::string_view runtime_error = CP1251("Ошибка выполнения: %s");
inline constexpr std::string_view runtime_error2 = CP1251("Ошибка выполнения: %s, Модуль: %s, Строка: %s");
inline constexpr std::string_view inter_op = CP1251("Внутренняя ошибка (неизвестная команда opCode)");
inline constexpr std::string_view inter_return = CP1251("Внутренняя ошибка (возврат без вызова фукции)");
inline constexpr std::string_view inter_binsize = CP1251("Внутренняя ошибка (выход за пределы кода)");
inline constexpr std::string_view inter_stackcallsoverflow =
    CP1251("Внутренняя ошибка (переполнение стека вызовов функций)");
inline constexpr std::string_view inter_stackvarsoverflow =
    CP1251("Внутренняя ошибка (переполнение стека переменных)");
inline constexpr std::string_view inter_cantrunmodule =
    CP1251("Невозможно выполнить Модуль.ЗОТ, нет функции/метода/свойства, неверная версия");
inline constexpr std::string_view inter_macroexception = CP1251("Macro exception");
// Library bindings.
inline constexpr std::string_view ABadCast = CP1251("Ошибка преобразования типов");
inline constexpr std::string_view ABadCast2 =
    CP1251("Ошибка преобразования типов (невозможно преобразовать <%s> в <%s>)");

// Fills the %s and %d of a message, in order, with the given texts (numbers
// are passed already written as decimal text). "%%" gives a single "%".
AnsiString Fmt(std::string_view message, std::initializer_list<std::string_view> args);
}  // namespace Rres

// A failure while running macro code; the message is the whole information.
ZOT_DECLARE_EXCEPTION(ERunError, Exception);

// A module file that cannot be loaded. Carries what the header told before the
// failure: the module's display name, whether it is a library module and its
// launcher page mask (256 when the header was never read).
class ELoadError : public Exception {
 public:
  ELoadError(AnsiString message, std::int32_t pageMask, AnsiString headerName, AnsiString fileName,
             bool isLibrary)
      : Exception(std::move(message)),
        FileName(std::move(fileName)),
        HeaderName(std::move(headerName)),
        IsLibrary(isLibrary),
        PageMask(pageMask) {}

  const char* ClassName() const noexcept override { return "ELoadError"; }
  bool InheritsFrom(std::string_view name) const noexcept override {
    return name == "ELoadError" || Exception::InheritsFrom(name);
  }

  AnsiString FileName;    // full path of the module file
  AnsiString HeaderName;  // the header's module name; empty for libraries or an unread header
  bool IsLibrary = false;
  std::int32_t PageMask = 256;
};
