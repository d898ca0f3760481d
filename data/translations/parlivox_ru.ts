<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru" sourcelanguage="en">
<context>
    <name>CommandLine</name>
    <message>
        <source>print the diagnostic log on standard output</source>
        <translation>выводить диагностический журнал на стандартный вывод</translation>
    </message>
    <message>
        <source>show this help and exit</source>
        <translation>показать эту справку и выйти</translation>
    </message>
    <message>
        <source>show the version and exit</source>
        <translation>показать версию и выйти</translation>
    </message>
    <message>
        <source>Usage: parlivox [OPTION]...</source>
        <translation>Использование: parlivox [ПАРАМЕТР]...</translation>
    </message>
    <message>
        <source>Fixes text typed in the wrong keyboard layout: tap Shift twice to convert the last word,
the selection or the copied text between English and Russian, Ukrainian or Belarusian.</source>
        <translation>Исправляет текст, набранный не в той раскладке клавиатуры: дважды нажмите Shift,
и последнее слово, выделенный или скопированный текст перенаберётся
в другой раскладке: английской или русской, украинской, белорусской.</translation>
    </message>
    <message>
        <source>unknown option %1</source>
        <translation>неизвестный параметр %1</translation>
    </message>
    <message>
        <source>set fcitx5 up as this desktop&apos;s input method and exit</source>
        <translation>настроить fcitx5 как метод ввода этого рабочего стола и выйти</translation>
    </message>
    <message>
        <source>with --setup: put back what it changed</source>
        <translation>с --setup: вернуть то, что настройка изменила</translation>
    </message>
    <message>
        <source>with --setup: change files without asking</source>
        <translation>с --setup: менять файлы, не спрашивая</translation>
    </message>
    <message>
        <source>%1 works only with --setup</source>
        <translation>%1 работает только вместе с --setup</translation>
    </message>
    <message>
        <source>open the settings window at launch</source>
        <translation>открыть окно настроек при запуске</translation>
    </message>
</context>
<context>
    <name>DesktopSetup</name>
    <message>
        <source>%1 does not exist, and there is no default to start it from</source>
        <translation>%1 нет, и нет настроек по умолчанию, чтобы создать его</translation>
    </message>
    <message>
        <source>fcitx5 has the layouts of KDE&apos;s keyboard settings: %2 (%1)</source>
        <translation>в fcitx5 раскладки из настроек клавиатуры KDE: %2 (%1)</translation>
    </message>
    <message>
        <source>fcitx5 has the layouts of GNOME&apos;s input sources: %2 (%1)</source>
        <translation>в fcitx5 раскладки из источников ввода GNOME: %2 (%1)</translation>
    </message>
    <message>
        <source>fcitx5 has the layouts of sway&apos;s configuration: %2 (%1)</source>
        <translation>в fcitx5 раскладки из настроек sway: %2 (%1)</translation>
    </message>
    <message>
        <source>fcitx5 has the layouts of Hyprland&apos;s configuration: %2 (%1)</source>
        <translation>в fcitx5 раскладки из настроек Hyprland: %2 (%1)</translation>
    </message>
    <message>
        <source>fcitx5 has the layouts of the X server: %2 (%1)</source>
        <translation>в fcitx5 раскладки X-сервера: %2 (%1)</translation>
    </message>
    <message>
        <source>fcitx5 has the layouts of the system&apos;s keyboard settings: %2 (%1)</source>
        <translation>в fcitx5 раскладки из системных настроек клавиатуры: %2 (%1)</translation>
    </message>
    <message>
        <source>applications reach fcitx5 through the session&apos;s environment (%1)</source>
        <translation>приложения находят fcitx5 через окружение сеанса (%1)</translation>
    </message>
    <message>
        <source>KWin starts fcitx5 as the virtual keyboard (%1: [Wayland] InputMethod)</source>
        <translation>KWin запускает fcitx5 как виртуальную клавиатуру (%1: [Wayland] InputMethod)</translation>
    </message>
    <message>
        <source>fcitx5 leaves KDE&apos;s layouts as they are, and KDE&apos;s indicator shows the layout in use (%1: Allow Overriding System XKB Settings=False)</source>
        <translation>fcitx5 не меняет раскладки KDE, и индикатор KDE показывает текущую раскладку (%1: Allow Overriding System XKB Settings=False)</translation>
    </message>
    <message>
        <source>fcitx5 starts with the session (%1)</source>
        <translation>fcitx5 запускается вместе с сеансом (%1)</translation>
    </message>
    <message>
        <source>sway starts fcitx5 (%1)</source>
        <translation>sway запускает fcitx5 (%1)</translation>
    </message>
    <message>
        <source>Hyprland gives applications the environment that reaches fcitx5 (%1)</source>
        <translation>Hyprland даёт приложениям окружение, через которое они находят fcitx5 (%1)</translation>
    </message>
    <message>
        <source>Hyprland starts fcitx5 (%1)</source>
        <translation>Hyprland запускает fcitx5 (%1)</translation>
    </message>
    <message>
        <source>im-config starts fcitx5 and sets the environment at login (%1)</source>
        <translation>im-config при входе запускает fcitx5 и задаёт окружение (%1)</translation>
    </message>
    <message>
        <source>im-config is not installed: install it (sudo apt install im-config) and run the setup again</source>
        <translation>im-config не установлен: установите его (sudo apt install im-config) и запустите настройку снова</translation>
    </message>
    <message>
        <source>fcitx5 is the desktop&apos;s input method</source>
        <translation>fcitx5 — метод ввода рабочего стола</translation>
    </message>
    <message>
        <source>the setup does not know this Wayland desktop (%1): make fcitx5 its input method as its documentation says</source>
        <translation>настройка не знает этот рабочий стол Wayland (%1): сделайте fcitx5 его методом ввода, как сказано в его документации</translation>
    </message>
    <message>
        <source>no desktop session was found (neither WAYLAND_DISPLAY nor DISPLAY is set)</source>
        <translation>сеанс рабочего стола не найден (не задана ни WAYLAND_DISPLAY, ни DISPLAY)</translation>
    </message>
    <message>
        <source>a lone Shift does not switch fcitx5&apos;s input method (%1: [Hotkey/AltTriggerKeys])</source>
        <translation>одиночный Shift не переключает метод ввода fcitx5 (%1: [Hotkey/AltTriggerKeys])</translation>
    </message>
    <message>
        <source>every window has the same layout (%1: [Behavior] ShareInputState=All)</source>
        <translation>у всех окон одна раскладка (%1: [Behavior] ShareInputState=All)</translation>
    </message>
    <message>
        <source>fcitx5 is not installed: install it (sudo apt install fcitx5) and run the setup again</source>
        <translation>fcitx5 не установлен: установите его (sudo apt install fcitx5) и запустите настройку снова</translation>
    </message>
    <message>
        <source>already done: %1</source>
        <translation>уже сделано: %1</translation>
    </message>
    <message>
        <source>to do: %1</source>
        <translation>будет сделано: %1</translation>
    </message>
    <message>
        <source>not possible: %1 (%2)</source>
        <translation>невозможно: %1 (%2)</translation>
    </message>
    <message>
        <source>to do: fcitx5 is running; it is stopped while its files change (KWin starts it again at the next login)</source>
        <translation>будет сделано: fcitx5 запущен; он будет остановлен, пока меняются его файлы (KWin снова запустит его при следующем входе)</translation>
    </message>
    <message>
        <source>to do: fcitx5 is running; it is stopped while its files change and started again afterwards</source>
        <translation>будет сделано: fcitx5 запущен; он будет остановлен, пока меняются его файлы, и затем запущен снова</translation>
    </message>
    <message>
        <source>Everything is set up already.</source>
        <translation>Всё уже настроено.</translation>
    </message>
    <message>
        <source>stopped fcitx5 while its files change</source>
        <translation>fcitx5 остановлен, пока меняются его файлы</translation>
    </message>
    <message>
        <source>failed: %1 (%2)</source>
        <translation>не удалось: %1 (%2)</translation>
    </message>
    <message>
        <source>done: %1</source>
        <translation>сделано: %1</translation>
    </message>
    <message>
        <source>started fcitx5 again</source>
        <translation>fcitx5 снова запущен</translation>
    </message>
    <message>
        <source>fcitx5 could not be started again: start it with fcitx5 -d</source>
        <translation>fcitx5 не удалось запустить снова: запустите его командой fcitx5 -d</translation>
    </message>
    <message>
        <source>The files as they were before are kept in %1; parlivox --setup --undo puts them back.</source>
        <translation>Прежние версии файлов сохранены в %1; parlivox --setup --undo вернёт их.</translation>
    </message>
    <message>
        <source>Log out and back in for the desktop to start fcitx5 this way.</source>
        <translation>Выйдите из сеанса и войдите снова, чтобы рабочий стол запустил fcitx5 так.</translation>
    </message>
    <message>
        <source>to remove: %1 (made by the setup)</source>
        <translation>будет удалён: %1 (создан настройкой)</translation>
    </message>
    <message>
        <source>to put back: %1</source>
        <translation>будет возвращён: %1</translation>
    </message>
    <message>
        <source>Nothing to undo.</source>
        <translation>Отменять нечего.</translation>
    </message>
    <message>
        <source>failed to put back %1 (%2)</source>
        <translation>не удалось вернуть %1 (%2)</translation>
    </message>
    <message>
        <source>removed: %1</source>
        <translation>удалён: %1</translation>
    </message>
    <message>
        <source>put back: %1</source>
        <translation>возвращён: %1</translation>
    </message>
    <message>
        <source>%1 had changed since the setup: that version is kept in %2</source>
        <translation>%1 изменился после настройки: эта версия сохранена в %2</translation>
    </message>
    <message>
        <source>no keyboard layouts were found on this desktop</source>
        <translation>на этом рабочем столе не найдено раскладок клавиатуры</translation>
    </message>
    <message>
        <source>y</source>
        <translation>д</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>да</translation>
    </message>
    <message>
        <source>Desktop: none found</source>
        <translation>Рабочий стол: не найден</translation>
    </message>
    <message>
        <source>Desktop: %1</source>
        <translation>Рабочий стол: %1</translation>
    </message>
    <message>
        <source>Make these changes? [y/N]</source>
        <translation>Внести эти изменения? [д/Н]</translation>
    </message>
    <message>
        <source>Nothing was changed.</source>
        <translation>Ничего не изменено.</translation>
    </message>
    <message>
        <source>Put these files back? [y/N]</source>
        <translation>Вернуть эти файлы? [д/Н]</translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation>не удаётся записать %1: %2</translation>
    </message>
    <message>
        <source>%1 is outside your configuration: the setup leaves it alone</source>
        <translation>%1 вне ваших настроек: настройка его не трогает</translation>
    </message>
    <message>
        <source>%1 is not a regular file</source>
        <translation>%1 — не обычный файл</translation>
    </message>
    <message>
        <source>%1 is larger than 1 MiB</source>
        <translation>%1 больше 1 МиБ</translation>
    </message>
    <message>
        <source>cannot read %1</source>
        <translation>не удаётся прочитать %1</translation>
    </message>
    <message>
        <source>fcitx5 has the layouts the setup gives sway: %2 (%1)</source>
        <translation>в fcitx5 раскладки, которые настройка даёт sway: %2 (%1)</translation>
    </message>
    <message>
        <source>there is no Russian, Ukrainian or Belarusian layout beside another one: give sway one in %1, for example with the line: %2</source>
        <translation>нет русской, украинской или белорусской раскладки рядом с другой: добавьте её для sway в %1, например строкой: %2</translation>
    </message>
    <message>
        <source>there is no Russian, Ukrainian or Belarusian layout beside another one: give Hyprland one in %1, for example: kb_layout = %2</source>
        <translation>нет русской, украинской или белорусской раскладки рядом с другой: добавьте её для Hyprland в %1, например: kb_layout = %2</translation>
    </message>
    <message>
        <source>there is no Russian, Ukrainian or Belarusian layout beside another one: add one in the desktop&apos;s keyboard settings, then run the setup again</source>
        <translation>нет русской, украинской или белорусской раскладки рядом с другой: добавьте её в настройках клавиатуры рабочего стола и запустите настройку снова</translation>
    </message>
    <message>
        <source>a sway started from a text console gives applications the same environment (%1)</source>
        <translation>sway, запущенный из текстовой консоли, даёт приложениям то же окружение (%1)</translation>
    </message>
    <message>
        <source>sway has the layouts %2 (%1: %3)</source>
        <translation>в sway раскладки %2 (%1: %3)</translation>
    </message>
    <message>
        <source>Nothing was changed: the setup makes its changes only once it can make all of them.</source>
        <translation>Ничего не изменено: настройка вносит изменения, только когда может внести их все.</translation>
    </message>
    <message>
        <source>im-config -n fcitx5 failed</source>
        <translation>im-config -n fcitx5 завершился с ошибкой</translation>
    </message>
    <message>
        <source>im-config did not choose fcitx5</source>
        <translation>im-config не выбрал fcitx5</translation>
    </message>
</context>
<context>
    <name>StatusMenu</name>
    <message>
        <source>Launch at Start</source>
        <translation>Запускать при входе в систему</translation>
    </message>
    <message>
        <source>Settings...</source>
        <translation>Настройки...</translation>
    </message>
    <message>
        <source>Logs</source>
        <translation>Журнал</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>Convert automatically</source>
        <translation>Исправлять автоматически</translation>
    </message>
</context>
<context>
    <name>X11Error</name>
    <message>
        <source>no X display: DISPLAY is not set</source>
        <translation>нет X-дисплея: переменная DISPLAY не задана</translation>
    </message>
    <message>
        <source>cannot open the X display &quot;%1&quot;</source>
        <translation>не удаётся открыть X-дисплей «%1»</translation>
    </message>
    <message>
        <source>the X display &quot;%1&quot; has no XInput extension</source>
        <translation>у X-дисплея «%1» нет расширения XInput</translation>
    </message>
    <message>
        <source>the X display &quot;%1&quot; has no XInput 2.1</source>
        <translation>у X-дисплея «%1» нет XInput 2.1</translation>
    </message>
    <message>
        <source>the X display &quot;%1&quot; has no XTEST extension</source>
        <translation>у X-дисплея «%1» нет расширения XTEST</translation>
    </message>
    <message>
        <source>the X display &quot;%1&quot; has no XKB extension</source>
        <translation>у X-дисплея «%1» нет расширения XKB</translation>
    </message>
    <message>
        <source>the X display &quot;%1&quot; has no usable XKB 1.0</source>
        <translation>у X-дисплея «%1» нет пригодного XKB 1.0</translation>
    </message>
    <message>
        <source>XKB: cannot create a context</source>
        <translation>XKB: не удаётся создать контекст</translation>
    </message>
    <message>
        <source>XKB: the X server has no core keyboard</source>
        <translation>XKB: у X-сервера нет основной клавиатуры</translation>
    </message>
    <message>
        <source>XKB: cannot read the X server&apos;s keymap</source>
        <translation>XKB: не удаётся прочитать раскладку X-сервера</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>this is a Wayland session and the Parlivox addon of fcitx5 is not running, so only X11 windows (XWayland) are corrected. To correct every window, run parlivox --setup and log in again</source>
        <translation>это сеанс Wayland, а дополнение Parlivox для fcitx5 не запущено, поэтому исправляются только окна X11 (XWayland). Чтобы исправлять все окна, выполните parlivox --setup и войдите в систему заново</translation>
    </message>
    <message>
        <source>Parlivox: the fcitx5 addon is active</source>
        <translation>Parlivox: дополнение fcitx5 активно</translation>
    </message>
    <message>
        <source>the connection to the X display was lost</source>
        <translation>соединение с X-дисплеем потеряно</translation>
    </message>
    <message>
        <source>no system tray is available; running without the status item</source>
        <translation>системного лотка нет; программа работает без значка в лотке</translation>
    </message>
</context>
<context>
    <name>parlivox::ui::LogWindow</name>
    <message>
        <source>Enable log</source>
        <translation>Вести журнал</translation>
    </message>
    <message>
        <source>Records the words you type, except in password fields</source>
        <translation>Записывает набираемые слова, кроме полей паролей</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Очистить</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Копировать</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Выделить всё</translation>
    </message>
    <message>
        <source>Parlivox Logs</source>
        <translation>Журнал Parlivox</translation>
    </message>
</context>
<context>
    <name>parlivox::ui::SetupDialog</name>
    <message>
        <source>Set Up fcitx5</source>
        <translation>Настроить fcitx5</translation>
    </message>
    <message>
        <source>Make These Changes</source>
        <translation>Внести изменения</translation>
    </message>
    <message>
        <source>On %1 Parlivox works inside the input method fcitx5.</source>
        <translation>В %1 Parlivox работает внутри метода ввода fcitx5.</translation>
    </message>
    <message>
        <source>On %1 Parlivox corrects every window by itself, and can work inside the input method fcitx5 instead, for the applications that use it.</source>
        <translation>В %1 Parlivox сам исправляет текст в любом окне, а может работать и внутри метода ввода fcitx5 — для приложений, которые им пользуются.</translation>
    </message>
    <message>
        <source>The setup makes these changes and keeps a copy of every file it changes (parlivox --setup --undo puts them back):</source>
        <translation>Настройка вносит эти изменения и сохраняет копию каждого изменяемого файла (parlivox --setup --undo вернёт их):</translation>
    </message>
    <message>
        <source>The setup changes nothing until every step can be made:</source>
        <translation>Настройка ничего не меняет, пока хотя бы один шаг невыполним:</translation>
    </message>
    <message>
        <source>fcitx5 is set up.</source>
        <translation>fcitx5 настроен.</translation>
    </message>
    <message>
        <source>The setup did not succeed.</source>
        <translation>Настроить не удалось.</translation>
    </message>
</context>
<context>
    <name>parlivox::ui::WelcomeWindow</name>
    <message>
        <source>Manual keyboard layout switcher</source>
        <translation>Ручное переключение раскладки клавиатуры</translation>
    </message>
    <message>
        <source>What it does</source>
        <translation>Что делает программа</translation>
    </message>
    <message>
        <source>Convert last typed word</source>
        <translation>Исправить последнее набранное слово</translation>
    </message>
    <message>
        <source>Convert selected text</source>
        <translation>Исправить выделенный текст</translation>
    </message>
    <message>
        <source>Don&apos;t show this window on launch</source>
        <translation>Не показывать это окно при запуске</translation>
    </message>
    <message>
        <source>Permissions</source>
        <translation>Разрешения</translation>
    </message>
    <message>
        <source>Accessibility</source>
        <translation>Специальные возможности</translation>
    </message>
    <message>
        <source>Open System Settings</source>
        <translation>Открыть системные настройки</translation>
    </message>
    <message>
        <source>Turns on the desktop&apos;s accessibility bus, through which Parlivox reads selected text. Applications started after that show their text to it.</source>
        <translation>Включает шину специальных возможностей рабочего стола (AT-SPI), через которую Parlivox читает выделенный текст. Программы, запущенные после этого, показывают ему свой текст.</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Launch at Start</source>
        <translation>Запускать при входе в систему</translation>
    </message>
    <message>
        <source>Play Sound on Switch</source>
        <translation>Звук при переключении</translation>
    </message>
    <message>
        <source>Input Method</source>
        <translation>Метод ввода</translation>
    </message>
    <message>
        <source>Set Up fcitx5</source>
        <translation>Настроить fcitx5</translation>
    </message>
    <message>
        <source>The Parlivox addon of fcitx5 is active: it corrects what you type, and this program shows its settings and its log.</source>
        <translation>Дополнение Parlivox для fcitx5 активно: оно исправляет набранный текст, а эта программа показывает его настройки и журнал.</translation>
    </message>
    <message>
        <source>The Parlivox addon of fcitx5 is not running, so only X11 windows (XWayland) are corrected. Set up fcitx5 here or with parlivox --setup, then log in again.</source>
        <translation>Дополнение Parlivox для fcitx5 не запущено, поэтому исправляются только окна X11 (XWayland). Настройте fcitx5 здесь или командой parlivox --setup и войдите в систему заново.</translation>
    </message>
    <message>
        <source>Optional: with it on, selected text is converted in place rather than through the clipboard.</source>
        <translation>Необязательно: с ними выделенный текст исправляется на месте, без буфера обмена.</translation>
    </message>
    <message>
        <source>fcitx5 is not installed, so only X11 windows (XWayland) are corrected. Install it (sudo apt install fcitx5), then set it up here.</source>
        <translation>fcitx5 не установлен, поэтому исправляются только окна X11 (XWayland). Установите его (sudo apt install fcitx5) и настройте здесь.</translation>
    </message>
    <message>
        <source>fcitx5 is set up. Log out and back in, and the Parlivox addon corrects every window.</source>
        <translation>fcitx5 настроен. Выйдите из системы и войдите снова — и дополнение Parlivox будет исправлять текст во всех окнах.</translation>
    </message>
    <message>
        <source>fcitx5 is set up. Log out and back in, and the Parlivox addon corrects the applications that use fcitx5.</source>
        <translation>fcitx5 настроен. Выйдите из системы и войдите снова — и дополнение Parlivox будет исправлять текст в приложениях, которые пользуются fcitx5.</translation>
    </message>
    <message>
        <source>Parlivox corrects every window by itself. It can work inside the input method fcitx5 instead, for the applications that use it.</source>
        <translation>Parlivox сам исправляет текст в любом окне. Он может работать и внутри метода ввода fcitx5 — для приложений, которые им пользуются.</translation>
    </message>
    <message>
        <source>Convert automatically</source>
        <translation>Исправлять автоматически</translation>
    </message>
    <message>
        <source>Fixes a word as you finish it with Space when only the other layout makes a word of it; never code, abbreviations or terminals. A double Shift right after takes it back and adds the word to %1.</source>
        <translation>Исправляет слово, как только вы завершаете его пробелом, если слово из него получается только в другой раскладке; код, сокращения и терминалы не трогает. Двойной Shift сразу после отменяет исправление и добавляет слово в %1.</translation>
    </message>
    <message>
        <source>Convert the whole phrase</source>
        <translation>Исправить всю фразу</translation>
    </message>
    <message>
        <source>Conversion key</source>
        <translation>Клавиша исправления</translation>
    </message>
    <message>
        <source>A single key converts the word by itself, and the phrase with Shift. Inside fcitx5 the application never gets Pause or Scroll Lock; on X11 it gets them too.</source>
        <translation>Одна клавиша сама исправляет слово, а вместе с Shift — фразу. Внутри fcitx5 приложение не получает Pause и Scroll Lock, в X11 получает и их.</translation>
    </message>
    <message>
        <source>Double Shift</source>
        <translation>Двойной Shift</translation>
    </message>
    <message>
        <source>Pause/Break</source>
        <translation>Pause/Break</translation>
    </message>
    <message>
        <source>Scroll Lock</source>
        <translation>Scroll Lock</translation>
    </message>
    <message>
        <source>Right Ctrl</source>
        <comment>a choice</comment>
        <translation>Правый Ctrl</translation>
    </message>
    <message>
        <source>Right Ctrl twice</source>
        <comment>a choice</comment>
        <translation>Правый Ctrl дважды</translation>
    </message>
    <message>
        <source>Shift twice</source>
        <translation>Shift дважды</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Right Ctrl</source>
        <comment>in a sentence</comment>
        <translation>правый Ctrl</translation>
    </message>
    <message>
        <source>Right Ctrl twice</source>
        <comment>in a sentence</comment>
        <translation>правый Ctrl дважды</translation>
    </message>
    <message>
        <source>Press %1 to convert the last word to the other layout</source>
        <translation>Нажмите %1, чтобы перенабрать последнее слово в другой раскладке</translation>
    </message>
    <message>
        <source>Select text and press %1 to convert it</source>
        <translation>Выделите текст и нажмите %1, чтобы перенабрать его в другой раскладке</translation>
    </message>
    <message>
        <source>Hold one Shift and tap the other twice to convert all typed since Enter or a click</source>
        <translation>Держа один Shift, дважды нажмите другой: перенаберётся всё после Enter или щелчка</translation>
    </message>
    <message>
        <source>Hold Shift and press Right Ctrl twice to convert all typed since Enter or a click</source>
        <translation>Держа Shift, дважды нажмите правый Ctrl: перенаберётся всё после Enter или щелчка</translation>
    </message>
    <message>
        <source>Press Shift+%1 to convert all typed since Enter or a click</source>
        <translation>Нажмите Shift+%1: перенаберётся всё после Enter или щелчка</translation>
    </message>
</context>
</TS>
