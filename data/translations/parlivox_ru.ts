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
the selection or the copied text between English and Russian.</source>
        <translation>Исправляет текст, набранный не в той раскладке клавиатуры: дважды нажмите Shift,
и последнее слово, выделенный или скопированный текст перенаберётся
в другой раскладке, английской или русской.</translation>
    </message>
    <message>
        <source>unknown option %1</source>
        <translation>неизвестный параметр %1</translation>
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
        <source>this is a Wayland session; only X11 windows (XWayland) are watched and corrected</source>
        <translation>это сеанс Wayland: отслеживаются и исправляются только окна X11 (XWayland)</translation>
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
        <source>Press Shift twice to convert the last word to the other layout</source>
        <translation>Дважды нажмите Shift, чтобы перенабрать последнее слово в другой раскладке</translation>
    </message>
    <message>
        <source>Convert selected text</source>
        <translation>Исправить выделенный текст</translation>
    </message>
    <message>
        <source>Select text and press Shift twice to convert it</source>
        <translation>Выделите текст и дважды нажмите Shift, чтобы перенабрать его в другой раскладке</translation>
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
        <translation>Включить</translation>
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
</context>
</TS>
