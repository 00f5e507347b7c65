// Mres: the macro compiler's messages (cp1251, used exactly as written, the
// misspellings included) and the compiler's exception ECompilerError.
// Most texts hold the Russian and the English message separated by a slash;
// the user sees both. Placeholders are %s only, filled in order by Mres::Fmt.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "platform/rtl/ansistring.h"
#include "platform/rtl/exceptions.h"

namespace Mres {
inline constexpr std::string_view eofincom_err =
    CP1251("Неожиданный конец файла в блоке коментария/Unexpected EOF in comment block");
inline constexpr std::string_view bad_idname =
    CP1251("Не правильное имя идентификатора/Bad identifier name <%s>");
inline constexpr std::string_view bad_id =
    CP1251("Не правильный идентификатор/Bad identifier <%s>");
inline constexpr std::string_view bad_hex =
    CP1251("Не правильная декларация 16-ной константы/Hex constant declaration error");
inline constexpr std::string_view bad_prog =
    CP1251("Ожидалось служебное слово: 'program' или 'module'/Program-module declaration error");
inline constexpr std::string_view begin_expected = CP1251("Ожидалось '{'/'{' expected");
inline constexpr std::string_view end_expected = CP1251("Ожидалось '}'/'}' expected");
inline constexpr std::string_view need_opbr = CP1251("Ожидалось '('/'(' expected");
inline constexpr std::string_view need_clbr = CP1251("Ожидалось ')'/')' expected");
inline constexpr std::string_view need_opsq = CP1251("Ожидалось '['/'[' expected");
inline constexpr std::string_view need_clsq = CP1251("Ожидалось ']'/']' expected");
inline constexpr std::string_view bad_progparms =
    CP1251("Ошибка в описание параметров для program/Program parameters error");
inline constexpr std::string_view comma_expected = CP1251("Ожидалось ','/Comma expected");
inline constexpr std::string_view eof_expected = CP1251("Ожидался конец файла/Eof expected");
inline constexpr std::string_view delimeter_expected =
    CP1251("Ожидалось ';'/Operator delimeter expected");
inline constexpr std::string_view type_expected =
    CP1251("Ожидался следующий тип: integer, float, string, bool, date, variant/Type expected (integer, float, string, bool, date, variant )");
inline constexpr std::string_view varname_exp =
    CP1251("Ожидалось имя переменной/Variable name expected");
inline constexpr std::string_view funcname_exp =
    CP1251("Ожидалось имя функции/Function name expected");
inline constexpr std::string_view unkn_id =
    CP1251("Неизвестный идентификатор/Unknown identifier: %s");
inline constexpr std::string_view synt_err =
    CP1251("Синтаксическая ошибка/Syntax error in: (%s строка/line) %s.");
inline constexpr std::string_view synt_err2 =
    CP1251("Синтаксическая ошибка/Syntax error in: (%s строка/line %s пос./pos) %s.");
inline constexpr std::string_view build_err = CP1251("Ошибка компоновки/Build error %s.");
inline constexpr std::string_view eofinstring_err =
    CP1251("Неожиданный конец файла в строковой константе/Unexpected EOF in string constant declaration (started in %s)");
inline constexpr std::string_view labname_exp = CP1251("Ожидалось имя метки/Label name expected");
inline constexpr std::string_view label_already =
    CP1251("Метка уже определена/Label already defined: <%s>");
inline constexpr std::string_view linker_error = CP1251("Ошибка линкера/Link Error");
inline constexpr std::string_view linker_error2 = CP1251("Ошибка линкера/Link Error: <%s>");
inline constexpr std::string_view var_already =
    CP1251("Переменная уже определена/Variable already defined: <%s>");
inline constexpr std::string_view var_has_noname =
    CP1251("Компонент в форме не имеет имени/Form's component has no name: <%s>");
inline constexpr std::string_view serrfundefined =
    CP1251("Функция (метод, своейство) уже определена/Function (method, property) already defined: <%s>");
inline constexpr std::string_view serrresconstdefined =
    CP1251("Константа ресурсов уже определена/Resource const is already defined: <%s>");
inline constexpr std::string_view op_invalid = CP1251("Неизвестный оператор/Invalid operator");
inline constexpr std::string_view num_expected =
    CP1251("Ожидалась константа при определении массива/Wrong array definition, const expected");
inline constexpr std::string_view bad_realconst =
    CP1251("Ошибка определения константы с плавующей точкой/Float constant declaration error");
inline constexpr std::string_view unexpected_token = CP1251("Неизвестная лексема/Unexpected token");
inline constexpr std::string_view in_evuse =
    CP1251("Нельзя вызывать фукцию типа event/Can't call event directly");
inline constexpr std::string_view arg_limit =
    CP1251("Превышение максимального кол-во аргументов/Argument number limit");
inline constexpr std::string_view type_exp = CP1251("Ожидался тип/Type expected: <%s>");
inline constexpr std::string_view wrong_type =
    CP1251("Несоответствие типов для оператора/Type mismatch for operator: \"%s\"");
inline constexpr std::string_view inter_ops =
    CP1251("Внутреняя ошибка/Internal error (operator-type missed)");
inline constexpr std::string_view inter_base =
    CP1251("Внутреняя ошибка/Internal error (base type missed)");
inline constexpr std::string_view return_without =
    CP1251("Вызов оператора return вне тела функции/Return outside function body");
inline constexpr std::string_view lvalue_exp = CP1251("Ожидалось LValue/LValue expected");
inline constexpr std::string_view inter_var =
    CP1251("Внутреняя ошибка/Internal error (cant find var)");
inline constexpr std::string_view serrbuilderdefined = CP1251("Builder <%s> is already defined");
inline constexpr std::string_view func_exp =
    CP1251("Ожидалось func или extfunc/Func or extfunc expected");
inline constexpr std::string_view func_not_exists =
    CP1251("Тело функции не определено/Function undefined <%s>");
inline constexpr std::string_view toomanywhile_err =
    CP1251("Слишком много вложенных while, for/ Too many nested while, for");
inline constexpr std::string_view break_err =
    CP1251("Вызов break за пределами while, for/Break without while, for");
inline constexpr std::string_view continue_err =
    CP1251("Вызов continue за пределами while, for/Continue without while, for");
inline constexpr std::string_view duplicate_case =
    CP1251("Две одинаковые константы в switch/Duplicate case constants");
inline constexpr std::string_view const_expected = CP1251("Ожидалась константа/Constant expected");
inline constexpr std::string_view str_const_expected =
    CP1251("Ожидалась строковая константа/String constant expected");
inline constexpr std::string_view case_err =
    CP1251("Вызов case за пределами switch/Case without switch");
inline constexpr std::string_view default_err =
    CP1251("Вызов default за пределами switch/Default without switch");
inline constexpr std::string_view case_expected =
    CP1251("Ожидалось case или default/Case or default expected");
inline constexpr std::string_view points_expected = CP1251("Ожидалось ':'/':' expected");
inline constexpr std::string_view duplicate_default =
    CP1251("Два вызова default в switch/Duplicate default");
inline constexpr std::string_view twocase_expected =
    CP1251("Ожидалось хотя бы два case(case и default)/At least two case(case and default) expected");
inline constexpr std::string_view event_redef =
    CP1251("Переопределение события/Redefinition event: <%s>");
inline constexpr std::string_view serreventdefined =
    CP1251("Тип событие уже определен/Event type is already defined: <%s>");
inline constexpr std::string_view serrhandlerdefined =
    CP1251("Обработчик события уже определен/Event handler is already defined: <%s>");
inline constexpr std::string_view module_error =
    CP1251("Невозможно загрузить модуль/Can't load module: <%s>, причина: %s");
inline constexpr std::string_view module_notexists =
    CP1251("Невозможно найти модуль/Module does not exist");
inline constexpr std::string_view module_uses =
    CP1251("Модуль уже присутствует в uses списке/Module already uses");
inline constexpr std::string_view wrong_cast =
    CP1251("Невозможно преобразовать один тип к другому/Can't convert one type to another");
inline constexpr std::string_view obj_expected =
    CP1251("Неизвестный объект/Object expected (wrong object)");
inline constexpr std::string_view bad_form =
    CP1251("Форма должна иметь стиль fsNormal/Set FormStyle to fsNormal");
inline constexpr std::string_view bad_fm_format = CP1251("Неверный формат формы/Bad form file");
// The form file's path and what is wrong with it follow bad_fm_format.
inline constexpr std::string_view bad_fm_format_in = CP1251("Неверный формат формы/Bad form file: %s: %s");
inline constexpr std::string_view fm_missing = CP1251("файл не найден/file not found");
inline constexpr std::string_view fm_text =
    CP1251("текстовая форма вместо двоичной; преобразуйте её: zotcomp --demo или zcompile (текстовая форма ИМЯ.txt рядом с исходным текстом)/a text form where a binary one is expected; convert it with zotcomp --demo or zcompile (a text form NAME.txt beside the source)");
inline constexpr std::string_view fm_damaged = CP1251("файл повреждён/damaged file: %s");
// Sources are cp1251; one saved as UTF-8 is converted when it can be.
inline constexpr std::string_view utf8_nocode =
    CP1251("Исходный текст в кодировке UTF-8 содержит символ %s, которого нет в Windows-1251/The source is UTF-8 and holds the character %s, which has no Windows-1251 code");
inline constexpr std::string_view utf8_malformed =
    CP1251("Исходный текст в кодировке UTF-8 содержит неверную последовательность байтов/The source is UTF-8 with a malformed byte sequence");
inline constexpr std::string_view unknown_type = CP1251("Неизвестный тип/Unknown type");
inline constexpr std::string_view unknown_return =
    CP1251("Неизвестный тип возвращаемого значения/Unknown return type");
inline constexpr std::string_view unknown_event =
    CP1251("Неизвестный тип события/Unknown event type");
inline constexpr std::string_view wrong_ev_argcount =
    CP1251("Неверное количество аргументов для события/Wrong event argument number");
inline constexpr std::string_view wrong_ev_argtype =
    CP1251("Неверный тип аргумента для события/Wrong event argument type");
inline constexpr std::string_view wrong_eventtype =
    CP1251("Неверный тип события/Wrong event type: <%s>");
inline constexpr std::string_view wrong_mainuse =
    CP1251("Модуль не может иметь функцию main/Module must have no main function");
// The compiler's own: statements or expressions nested deeper than the
// compiler follows (kMaxNestingDepth), refused instead of exhausting the stack.
inline constexpr std::string_view nesting_too_deep =
    CP1251("Слишком глубокая вложенность/Nesting too deep: more than %s levels");
// The compiler's own: a module's global arrays hold more elements together
// than a module file may (the loader would refuse the file).
inline constexpr std::string_view global_arrays_too_big =
    CP1251("Слишком большие глобальные массивы/Global arrays too large: more than %s elements in all");
// The compiler's own: an array size beyond what an element count may hold.
inline constexpr std::string_view array_too_big =
    CP1251("Слишком большой размер массива/Array size too large: <%s>, at most %s elements");

// Number of messages above (the table is complete: every text the compiler raises).
inline constexpr int kMessageCount = 85;

// Fills the %s placeholders of a message in order ("%%" stands for "%").
// Placeholders without an argument are dropped; spare arguments are ignored.
AnsiString Fmt(std::string_view message, std::initializer_list<std::string_view> args);

}  // namespace Mres

// The exception of compiling: the framed message, and the 0-based offset in
// the source at which the error was found (-1 when the error has no place in
// the text: build errors, duplicate registrations, internal errors).
// HelpContext is 0, but 1 for the duplicate case constant. Line and Column
// repeat the numbers the syntax frame shows (0 when the frame has none), so
// tools can report the place without parsing the text.
class ECompilerError : public Exception {
 public:
  explicit ECompilerError(AnsiString message, std::int32_t sourcePos = -1, int helpContext = 0)
      : Exception(std::move(message), helpContext), SourcePos(sourcePos) {}

  const char* ClassName() const noexcept override { return "ECompilerError"; }
  bool InheritsFrom(std::string_view name) const noexcept override {
    return name == "ECompilerError" || Exception::InheritsFrom(name);
  }

  std::int32_t SourcePos = -1;
  std::int32_t Line = 0;
  std::int32_t Column = 0;
};
