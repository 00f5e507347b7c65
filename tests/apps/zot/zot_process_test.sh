#!/usr/bin/env bash
# The main program as a user meets it: started as a process under a private
# X server, it shows its window, logs into the demo task (one user without a
# password: no dialogs), runs one menu item of each demo module from the
# user's menu, opens the run-module dialog (Ctrl+F9), opens the help's start
# page with "Моя.ЗОТ", opens the active desktop in its
# place under the main window, and ends through its "Выход" menu with exit
# code 0.
#   zot_process_test.sh BIN_DIR SOURCE_DIR (screenshots into $ZOT_TEST_SHOTS when set)
bin="$1"
src="$2"
. "$(dirname "$0")/xsession.sh"
start_session

"$bin/ZOT" --prepare-demo "$src/examples/demo" >"$WORK/prepare.log" 2>&1 || fail "$(cat "$WORK/prepare.log")"
start_app "$bin/ZOT"
main="$(wait_window '^Платформа ЗОТ$')"
shot zot-start
# "Запуск", the first item of the menu bar: the lone task and user log in.
click "$main" 25 8
wait_window '^Платформа ЗОТ - Демонстрация - Демо$' 30 >/dev/null
shot zot-loaded
# After the log-in a window titled like the program is a message box.
no_window '^Платформа ЗОТ$'
# No user window is open, so the tips window has nothing to tell: no empty
# strip over the toolbar.
no_window '^Динамические подсказки$'

# "Пример": the items of the demo modules, by the keyboard in the open menu.
menu_item() {
  # The module windows open over the main window's corner: bring it up first.
  xdotool windowraise "$main"
  click "$main" 25 8
  local downs=()
  for _ in $(seq "$1"); do downs+=(Down); done
  xdotool key --delay 80 "${downs[@]}" Return
  sleep 1
}
menu_item 1  # DEMO: counts its runs, shows nothing
no_window '^Платформа ЗОТ$'
menu_item 2  # DEMOTAB: the window with the demo table
table="$(wait_window '^Таблица примера$')"
shot zot-demotab
no_window '^Платформа ЗОТ$'
menu_item 3  # DEMOREP: the report over the demo table
wait_window '^Отчет: Люди и суммы$' >/dev/null
shot zot-demorep
no_window '^Платформа ЗОТ$'
menu_item 4  # FAULTY: fails on purpose
box="$(wait_window '^Платформа ЗОТ$')"
shot zot-faulty
keys "$box" Return
# The macro error dialog of a system run: OK goes on.
err="$(wait_window '^Ошибка при выполнении Модуля.ЗОТ$')"
keys "$err" Return
wait_gone '^Ошибка при выполнении Модуля.ЗОТ$'

# The run-module dialog lists the demo task's modules (Ctrl+F9); Esc closes it.
xdotool windowraise "$main"
keys "$main" ctrl+F9
runner="$(wait_window '^Запуск Модуля.ЗОТ$')"
shot zot-runmodule
keys "$runner" Escape
wait_gone '^Запуск Модуля.ЗОТ$'

# "Моя.ЗОТ" (the toolbar's fifth button) with the desktop off opens the help's
# start page in the page browser, no message.
xdotool windowraise "$main"
click "$main" 225 37
wait_window '^Интерактивная помощь$' >/dev/null
shot zot-help
no_window '^Платформа ЗОТ$'

# "Активный рабочий стол" (the help button's menu, second item from the
# bottom): the desktop page opens at once below the main window, full width.
xdotool windowraise "$main"
click "$main" 300 37
xdotool key --delay 80 Up Up Return
desk="$(wait_window '^Интерактивная помощь$')"
sleep 0.5
shot zot-desktop
eval "$(xdotool getwindowgeometry --shell "$main" | sed 's/^/MAIN_/')"
eval "$(xdotool getwindowgeometry --shell "$desk" | sed 's/^/DESK_/')"
[ "$DESK_Y" -eq $((MAIN_Y + MAIN_HEIGHT)) ] || fail "the desktop is at y=$DESK_Y, not under the main window ($MAIN_Y+$MAIN_HEIGHT)"
[ "$DESK_WIDTH" -ge "$MAIN_WIDTH" ] || fail "the desktop is $DESK_WIDTH wide, the main window $MAIN_WIDTH"

# "Выход" > "Выход": the menu next to "Пример", reached with the arrow key.
xdotool windowraise "$main"
click "$main" 25 8
xdotool key --delay 80 Right Down Down Return
wait_exit 20
