// The text table: completeness, the texts themselves and the language choice.
#include "language.h"
#include "product_info.h"

#include <QString>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// One expected table row. ru is the text read with language index 0 and en the text read with
// index 1, as the rawText calls below use them.
struct ExpectedRow {
    int row;
    const char* ru;
    const char* en;
};

// Texts as the program's screens and messages quote them, byte for byte.
// clang-format off
const ExpectedRow kSample[] = {
    {0, "KV-840",
     "KV-840"},
    {1, "Связь",
     "Link"},
    {2, "Открытие порта...",
     "Open port..."},
    {3, "Закрытие порта...",
     "Close port..."},
    {6, "Подключиться",
     "Connect"},
    {7, "Отключиться",
     "Disconnect"},
    {11, "Выход",
     "Exit"},
    {21, "Канал 1",
     "Channel 1"},
    {24, "Канал 4",
     "Channel 4"},
    {25, "АВАРИЯ",
     "FAULT"},
    {33, "ЦИФРОВОЕ ТЕМПЕРАТУРНОЕ РЕЛЕ\r\nKV-840\r\n(НЕЗАВИСИМЫЕ КАНАЛЫ)",
     "DIGITAL TEMPERATURE RELAY\r\nKV-840\r\n(INDEPENDENT CHANNELS)"},
    {36, "Ошибка",
     "Error"},
    {37, "Внимание",
     "Warning"},
    {38, "Обнаружен запуск второй копии. Запуск невозможен.",
     "Discovered running the second copy. Running impossible."},
    {43, "Ошибка сохранения параметра 'адрес:%d'\r\n\"%s\"",
     "Error write value 'address:%d'\r\n\"%s\""},
    {44, "Ошибка загрузки параметра 'адрес:%d'\r\n\"%s\"",
     "Error read value 'address:%d'\r\n\"%s\""},
    {46, "Невозможно сохранить запись в реестре. Автоматический запуск программы при старте Windows невозможен.",
     "Unable to save entry in the registry. Automatically start programs at Windows startup is impossible."},
    {47, "Нет доступа к реестру Windows. Убедитесь что ваша учетная запись обладает данными правами.",
     "No access to the registry Windows. Make sure that your account has these rights."},
    {48, "Ошибка версии библиотеки (lum_io.dll).",
     "Error lum_io.dll version."},
    {53, "Ошибка идентификации устройства. Подключение невозможно.\r\nВозможные причины:\r\n- нет связи с устройством;\r\n- подключено не поддерживаемое устройство.",
     "Error identification device. Connection impossible.\r\nPossible reasons:\r\n- no connection with the device;\r\n- unsupported device."},
    {55, "Файл уже существует. Перезаписать?\r\n\r\n%s",
     "File already exists. Overwrite?\r\n\r\n%s"},
    {58, "Невозможно удалить файл. Возможно он занят другой программой.\r\n\r\n%s",
     "Can not delete file. Perhaps he is busy by another program.\r\n\r\n%s"},
    {60, "Русский",
     "Russian"},
    {61, "Английский (США)",
     "English (USA)"},
    {62, "Связь",
     "Link"},
    {67, "Файл настроек KV-840 (*.kv840)|*.kv840||",
     "Settings file KV-840 (*.kv840)|*.kv840||"},
    {68, "Файл базы данных (*.mdb)|*.mdb|Все типы файлов (*.*)|*.*||",
     "File database (*.mdb)|*.mdb|All files (*.*)|*.*||"},
    {71, "Открытие порта...",
     "Open port..."},
    {72, "Значение должно находиться в пределах от %d до %d.",
     "Value must be between %d and %d."},
    {73, "Значение должно находиться в пределах от %.2f до %.2f.",
     "Value must be between %.2f and %.2f."},
    {74, "Для выхода из программы необходимо завершить сеанс связи с устройством.\r\nЗавершить сеанс?",
     "To exit the program must complete a session with the device.\r\nEnd session?"},
    {79, "*C",
     "*C"},
    {80, "К.З.",
     "FCC"},
    {81, "Обрыв",
     "FOC"},
    {85, "байт",
     "bytes"},
    {113, "Сохранить настрйки",
     "Save settings"},
    {122, "Биты данных:",
     "Data bite:"},
    {125, "Таймаут ответа (мс):",
     "Timeout responce (ms):"},
    {126, "Количество повторов при неудачном запросе:",
     "The number of responces of a failed request:"},
    {137, "Для использования пути по умолчанию, оставте поле пустым.\r\nПо умолчанию файл базы данных находится по адресу:\r\n\"Путь к программе\"\\Database\\KV840_db.mdb",
     "To use the defaul path, leave blank.\r\nDefaul database file is located in:\r\n\"The path to the program\"\\Database\\KV840_db.mdb"},
    {141, "Автоматически запускать при старте Windows",
     "Automatically start when you start Windows"},
    {149, "Невозможно создать каталог для базы данных.\r\n('%s')",
     "Not possible to create folder for database.\r\n('%s')"},
    {150, "Невозможно открыть файл базы данных.\r\n('%s')\r\n\r\n%s:\r\n%s",
     "Cannot open database file.\r\n('%s')\r\n\r\n%s:\r\n%s"},
    {155, "Невозможно получить данные из базы данных.\r\n\r\n%s:\r\n%s",
     "Cannot read data from database.\r\n\r\n%s:\r\n%s"},
    {156, "База данных",
     "Data base"},
    {167, "Название",
     "Name"},
    {180, "Увеличить указанную область графика.",
     "Enlarge specified region schedule."},
    {187, "Температура датчика 1, *С",
     "Temperature sensor 1, *C"},
    {194, "Уставка температуры датчика 4, *С",
     "Setpoint temperature sensor 4, *C"},
    {205, "Толщина графических линий:",
     "The height graphic lines:"},
    {214, "Образец: 21.04.2010 22:15:23",
     "Example: 21.04.2010 22:15:23"},
    {215, "Введите дату и время в соответствии с образцом и нажмите кнопку \"Перейти\".",
     "Enter the date and time in accordance with the sample and click \"Go\"."},
    {219, "ОК",
     "OK"},
    {221, "Чтобы выполнить текущую операцию необходимо подтверждение. Для подтверждения введите с клавиатуры слово \"Подтверждаю\" и нажмите кнопку ОК.",
     "To perform the current operation should be confirmed. To confirm the type with the keyboard, the word \"Confirm\" and click OK."},
    {222, "Подтверждаю",
     "Confirm"},
    {241, "Диапазон [%d - %d], заводская установка [%d]",
     "Range [%d - %d], default settings [%d]"},
    {242, "Диапазон [%.1f - %.1f], заводская установка [%.1f]",
     "Range [%.1f - %.1f], default settings [%.1f]"},
    {243, "Сброс параметров на заводские установки приведет к перезаписи всех параметров панели управления и потере несохраненных данных. При этом параметры, находящиеся в памяти прибора, остаются неизменными. Продолжить ?",
     "Reset settings to factory default settings will overwrite all the settings panel and the loss of unsaved data. The parameters that are in memory remain unchanged. Continue?"},
    {244, "Общие параметры",
     "General settings"},
    {245, "Act : Авария датчика.",
     "Act : Failure sensor."},
    {246, "Состояние реле нагрузки при аварии датчика:\r\n0 - реле нагрузки отключено;\r\n1- реле нагрузки включено.",
     "Grade Relay load when the accident probe:\r\n0 - relay load is turned off;\r\n1 - load relay is enabled."},
    {247, "Системные параметры",
     "System settings"},
    {249, "Режим работы индикации прибора:\r\n0 - KV-840 поочередно, с интервалом 4 сек. отображает температуру вкл. датчиков;\r\n1 - оператор в ручную просматривает температуру.",
     "Mode display device:\r\n0 - KV-840, alternately, with an interval of 4 sec. displays the temperature enabled sensors;\r\n1 - user manually checks the temperature."},
    {251, "000 - пароль отключен, любое другое значение активирует пароль. (Доступно с лицевой панели KV-840).",
     "000 - password is disabled, any other value will activate the password. (Available from the front panel KV-840)."},
    {258, "Параметры связи RS-485",
     "Parameters of the RS-485"},
    {259, "rS.A : Связь 485",
     "rS.A : Communication 485"},
    {260, "Включение / Отключение связи по RS485:\r\n0 - отключено;\r\n1 - включено;\r\n2 - включено дистанционное управление нагрузкой.",
     "ON / OFF communication RS485:\r\n0 - OFF;\r\n1 - ON;\r\n2 - enabled remote control relay."},
    {264, "Скорость передачи данных:\r\n0 - 2400(бит/с);\r\n1 - 4800(бит/с);\r\n2 - 9600(бит/с).",
     "Data rate:\r\n0 - 2400(bps);\r\n1 - 4800(bps);\r\n2 - 9600(bps)."},
    {266, "Время задержки ответа:\r\nодна еденица значения равна 100мкс.",
     "Time delay responce:\r\none unit is equal to a value of 100 microseconds."},
    {267, "Параметры канала 1",
     "Parameters for channel 1"},
    {268, "ch.1 : Использование канала Вкл. / Выкл.",
     "ch.1 : Enable channel ON/OFF"},
    {269, "Использование канала:\r\n0 - канал отключен;\r\n1 - канал работает с двухпозиционным регулированием;\r\n2 - канал работает с ПИД регулированием.",
     "Use channel:\r\n0 - OFF;\r\n1 - On is two-position adjustment;\r\n2 - OO is PID adjustment."},
    {283, "Период следования импульсов ШИМ канала.",
     "Frequency repetition PWM channel 1. (minutes)"},
    {285, "Минимальная длительность импульса ШИМ канала.",
     "Minimum pulse PWM channel 1. (seconds)"},
    {288, "KU.1 : Наклон характеристики",
     "KU.1 : Slope characteristic"},
    {289, "Наклон характеристики канала.",
     "The slope characteristics of the channel."},
    {295, "Тип используемого датчика:\r\n0 - Pt50;  1 - Pt100;  2 - Pt500;  3 - Pt1000;  4 - Cu50;  5 - Cu100;  6 - Ni100;\r\n7 - Ni120;  8 - Ni500;  9 - Ni1000;  10 - Pt'50;  11 - Pt'100;  12 - Pt'500;  13 - Pt'1000;\r\n14 - Cu'50;  15 - Cu'100;  16 - PTC1000;",
     "Type of sensor used:\r\n0 - Pt50;  1 - Pt100;  2 - Pt500;  3 - Pt1000;  4 - Cu50;  5 - Cu100;  6 - Ni100;\r\n7 - Ni120;  8 - Ni500;  9 - Ni1000;  10 - Pt'50;  11 - Pt'100;  12 - Pt'500;  13 - Pt'1000;\r\n14 - Cu'50;  15 - Cu'100;  16 - PTC1000;"},
    {296, "Параметры канала 2",
     "Parameters for channel 2"},
    {297, "ch.2 : Использование канала Вкл. / Выкл.",
     "ch.2 : Enable channel ON/OFF"},
    {312, "Период следования импульсов ШИМ канала.",
     "Frequency repetition PWM channel 1. (minutes)"},
    {325, "Параметры канала 3",
     "Parameters for channel 3"},
    {352, "ct.3 : Тип используемого датчика",
     "ct.3 : Sensor type"},
    {353, "Тип используемого датчика:\r\n0 - Pt50;  1 - Pt100;  2 - Pt500;  3 - Pt1000;  4 - Cu50;  5 - Cu100;  6 - Ni100;\r\n7 - Ni120;  8 - Ni500;  9 - Ni1000;  10 - Pt'50;  11 - Pt'100;  12 - Pt'500;  13 - Pt'1000;\r\n14 - Cu'50;  15 - Cu'100;  16 - PTC1000;",
     "Type of sensor used:\r\n0 - Pt50;  1 - Pt100;  2 - Pt500;  3 - Pt1000;  4 - Cu50;  5 - Cu100;  6 - Ni100;\r\n7 - Ni120;  8 - Ni500;  9 - Ni1000;  10 - Pt'50;  11 - Pt'100;  12 - Pt'500;  13 - Pt'1000;\r\n14 - Cu'50;  15 - Cu'100;  16 - PTC1000;"},
    {354, "Параметры канала 4",
     "Parameters for channel 4"},
    {381, "ct.4 : Тип используемого датчика",
     "ct.4 : Sensor type"},
    {382, "Тип используемого датчика:\r\n0 - Pt50;  1 - Pt100;  2 - Pt500;  3 - Pt1000;  4 - Cu50;  5 - Cu100;  6 - Ni100;\r\n7 - Ni120;  8 - Ni500;  9 - Ni1000;  10 - Pt'50;  11 - Pt'100;  12 - Pt'500;  13 - Pt'1000;\r\n14 - Cu'50;  15 - Cu'100;  16 - PTC1000;",
     "Type of sensor used:\r\n0 - Pt50;  1 - Pt100;  2 - Pt500;  3 - Pt1000;  4 - Cu50;  5 - Cu100;  6 - Ni100;\r\n7 - Ni120;  8 - Ni500;  9 - Ni1000;  10 - Pt'50;  11 - Pt'100;  12 - Pt'500;  13 - Pt'1000;\r\n14 - Cu'50;  15 - Cu'100;  16 - PTC1000;"},
    {383, "Неизвестное событие",
     "Uncnown event"},
    {384, "Замыкание датчика канала 1",
     "The closure of the sensor channel 1"},
    {395, "Превышение уставки канала 4",
     "Exceeding the set point channel 4"},
    {396, "Нет связи с устройством!",
     "No communication with the device!"},
    {397, "Версия KV-840",
     "Firmware KV-840"},
    {398, "ОК",
     "OK"},
    {399, "С какой версией программного обеспечения KV-840 вы хотите работать?\r\n\r\nДля подтверждения нажмите \"ОК\"",
     "What version of firmware KV-840 you want to work?\r\n\r\nTo confirm, press the \"OK\""},
};
// clang-format on

TEST(LanguageTable, EveryRowHasTextInBothLanguages) {
    // Visits rows 0 to kLanguageRowCount - 1 in both languages. A row with a missing or empty text
    // in either language fails here, even if no sample row covers it.
    for (int row = 0; row < kv840::kLanguageRowCount; ++row) {
        for (int language = 0; language < 2; ++language) {
            const char* text = CLanguage::rawText(row, language);
            // This check is ASSERT rather than EXPECT because the next line passes text to strlen,
            // which must never see a null pointer.
            ASSERT_NE(text, nullptr) << "row " << row << " language " << language;
            // The 512 limit below is checked on the QString size in UTF-16 units, not on UTF-8
            // bytes. A Cyrillic text of 400 letters is about 800 bytes yet still passes.
            EXPECT_GT(std::strlen(text), 0u) << "row " << row << " language " << language;
            // Each text must fit the 512-character slots the table was designed around.
            EXPECT_LT(QString::fromUtf8(text).size(), 512) << "row " << row;
        }
    }
}

// Out-of-range input gives no text. rawText returns nullptr for row -1, for row kLanguageRowCount
// (one past the last row) and for language 2. text() turns the same cases into an empty QString,
// for large and negative rows alike.
TEST(LanguageTable, RowsOutsideTheTableGiveNothing) {
    EXPECT_EQ(CLanguage::rawText(-1, 0), nullptr);
    EXPECT_EQ(CLanguage::rawText(kv840::kLanguageRowCount, 1), nullptr);
    EXPECT_EQ(CLanguage::rawText(0, 2), nullptr);
    CLanguage language;
    EXPECT_TRUE(language.text(kv840::kLanguageRowCount).isEmpty());
    EXPECT_TRUE(language.text(-5).isEmpty());
}

// Compares every sample row in both languages with strcmp semantics, so a single differing byte
// fails. That includes a CR missing from "\r\n" or a changed printf conversion.
TEST(LanguageTable, SampleMatchesByteForByte) {
    for (const ExpectedRow& expected : kSample) {
        EXPECT_STREQ(CLanguage::rawText(expected.row, 0), expected.ru) << "row " << expected.row;
        EXPECT_STREQ(CLanguage::rawText(expected.row, 1), expected.en) << "row " << expected.row;
    }
}

// Checks that escapes in the table became real characters rather than literal backslash sequences.
TEST(LanguageTable, LineBreaksAndQuotesAreRealCharacters) {
    const QString text = QString::fromUtf8(CLanguage::rawText(53, 1));
    // English row 53 has exactly three CRLF pairs, after "impossible.", "reasons:" and "device;".
    // If even one of them were a literal backslash-r, the check on the next line would also fail.
    EXPECT_EQ(text.count(QStringLiteral("\r\n")), 3);
    EXPECT_FALSE(text.contains(QStringLiteral("\\r")));
    const QString quoted = QString::fromUtf8(CLanguage::rawText(43, 0));
    EXPECT_TRUE(quoted.endsWith(QStringLiteral("\r\n\"%s\"")));
    // Row 137 must end in single backslashes between path parts. A doubled backslash would mean
    // the escape was applied twice.
    const QString path = QString::fromUtf8(CLanguage::rawText(137, 1));
    EXPECT_TRUE(
        path.endsWith(QStringLiteral("\"The path to the program\"\\Database\\KV840_db.mdb")));
}

// Rows 4, 5, 30, 31 and 32 are built from build-time macros. Adjacent string literals are joined
// at compile time, so each KV840_ macro used here must expand to a string literal.
TEST(LanguageTable, ProductSettingsOfTheBuildFillTheirRows) {
    // Rows 4 and 5 put three spaces between the product title and the maker text. Row 5 also holds
    // %d, %d and %.2f for the caller to fill in.
    EXPECT_STREQ(CLanguage::rawText(4, 0), "Панель управления KV-840   " KV840_MAKER_URL_TEXT);
    EXPECT_STREQ(CLanguage::rawText(4, 1), "Control panel KV-840   " KV840_MAKER_URL_TEXT);
    EXPECT_STREQ(
        CLanguage::rawText(5, 1),
        "Control panel KV-840   ID:[%d]   FW:[%d]   Speed:[%.2f] par./sec   " KV840_MAKER_URL_TEXT);
    EXPECT_STREQ(CLanguage::rawText(5, 0), "Панель управления KV-840   Ид.:[%d]   Вер.:[%d]   "
                                           "Скорость:[%.2f] пар./сек   " KV840_MAKER_URL_TEXT);
    // Row 30 wraps the maker text in <a> and </a>, while row 31 holds the bare KV840_MAKER_URL in
    // both languages.
    EXPECT_STREQ(CLanguage::rawText(30, 0), "Посетите наш сайт: <a>" KV840_MAKER_URL_TEXT "</a>");
    EXPECT_STREQ(CLanguage::rawText(30, 1), "Wisit to web site: <a>" KV840_MAKER_URL_TEXT "</a>");
    EXPECT_STREQ(CLanguage::rawText(31, 0), KV840_MAKER_URL);
    EXPECT_STREQ(CLanguage::rawText(31, 1), KV840_MAKER_URL);
    EXPECT_STREQ(CLanguage::rawText(32, 0), KV840_DEV_LINE_RU);
    EXPECT_STREQ(CLanguage::rawText(32, 1), KV840_DEV_LINE_EN);
    EXPECT_NE(std::strstr(KV840_DEV_LINE_EN, "2010"), nullptr);
}

// Rows that exist once per channel must each name their own channel.
TEST(LanguageTable, ChannelRowsCarryTheirOwnDigit) {
    // firstRow is channel 1's row, and stride is the distance to the same row of the next channel.
    struct Series {
        int firstRow;
        int stride;
        const char* ruChannel1;
        const char* enChannel1;
    };
    // With stride 29, {267, 29} covers rows 267, 296, 325 and 354, the four "Parameters for
    // channel N" headings in kSample. With stride 3, {384, 3} covers rows 384, 387, 390 and 393.
    const Series series[] = {
        {21, 1, "Канал 1", "Channel 1"},
        {98, 1, "- Канал 1 -", "- Channel 1 -"},
        {187, 1, "Температура датчика 1, *С", "Temperature sensor 1, *C"},
        {191, 1, "Уставка температуры датчика 1, *С", "Setpoint temperature sensor 1, *C"},
        {227, 1, "Канал 1", "Channel 1"},
        {267, 29, "Параметры канала 1", "Parameters for channel 1"},
        {384, 3, "Замыкание датчика канала 1", "The closure of the sensor channel 1"},
        {385, 3, "Обрыв датчика канала 1", "Breakage sensor channel 1"},
        {386, 3, "Превышение уставки канала 1", "Exceeding the set point channel 1"},
    };
    for (const Series& s : series) {
        for (int channel = 1; channel <= 4; ++channel) {
            // The row for a channel is firstRow + stride * (channel - 1). For {191, 1} and channel
            // 4 that gives 194, "Setpoint temperature sensor 4, *C" in kSample.
            const int row = s.firstRow + s.stride * (channel - 1);
            const QString digit = QString::number(channel);
            // Every '1' in the channel-1 text is replaced by the channel digit. That only works
            // because none of these texts holds another '1'.
            EXPECT_EQ(QString::fromUtf8(CLanguage::rawText(row, 0)),
                      QString::fromUtf8(s.ruChannel1).replace(u'1', digit))
                << "row " << row;
            EXPECT_EQ(QString::fromUtf8(CLanguage::rawText(row, 1)),
                      QString::fromUtf8(s.enChannel1).replace(u'1', digit))
                << "row " << row;
        }
    }
}

// The 14 parameters of each channel: name rows differ only in the channel digit after the
// code, description rows are the same text in every channel.
TEST(LanguageTable, ChannelParameterRowsRepeatPerChannel) {
    // Channel 1's parameter names sit at rows 268, 270, ..., 294, and each description is on the
    // row after its name. Adding 29 per channel gives, for example, 268 + 29 = 297, "ch.2 : Enable
    // channel ON/OFF".
    for (int k = 0; k < 14; ++k) {
        const int nameRow1 = 268 + 2 * k;
        for (int language = 0; language < 2; ++language) {
            const QString name1 = QString::fromUtf8(CLanguage::rawText(nameRow1, language));
            // Every name row must carry the ".1 :" marker. Because ASSERT ends the whole test
            // function, a missing marker stops all remaining k and language iterations, not just
            // this one.
            ASSERT_TRUE(name1.contains(QStringLiteral(".1 :"))) << "row " << nameRow1;
            const QString desc1 = QString::fromUtf8(CLanguage::rawText(nameRow1 + 1, language));
            for (int channel = 2; channel <= 4; ++channel) {
                const int nameRow = nameRow1 + 29 * (channel - 1);
                QString expected = name1;
                // Only the ".1 :" marker changes, so any other digit in the name is left alone.
                // For channel 3, "ch.1 : Enable channel ON/OFF" is expected as "ch.3 : Enable
                // channel ON/OFF".
                expected.replace(QStringLiteral(".1 :"), QStringLiteral(".%1 :").arg(channel));
                EXPECT_EQ(QString::fromUtf8(CLanguage::rawText(nameRow, language)), expected)
                    << "row " << nameRow;
                // Descriptions must match channel 1's text exactly. For example, row 353 (channel
                // 3, k = 13) must equal row 295.
                EXPECT_EQ(QString::fromUtf8(CLanguage::rawText(nameRow + 1, language)), desc1)
                    << "row " << nameRow + 1;
            }
        }
    }
}

// chooseLanguage maps 1 to English (1). Any other value, including 2, -1 and 1000, falls back to
// Russian (0), and row 1 then reads "Связь".
TEST(LanguageChoice, OnlyZeroAndOneSelectALanguage) {
    struct Case {
        int winLanguage;
        int expected;
        const char* row1;
    };
    const Case cases[] = {
        {0, 0, "Связь"}, {1, 1, "Link"}, {2, 0, "Связь"}, {-1, 0, "Связь"}, {1000, 0, "Связь"},
    };
    for (const Case& c : cases) {
        CLanguage language;
        // English is chosen first so that each case starts from a non-default state. A
        // chooseLanguage that ignored values other than 0 and 1 would leave 1 here and fail.
        language.chooseLanguage(1); // a previous choice must not leak through
        language.chooseLanguage(c.winLanguage);
        EXPECT_EQ(language.language(), c.expected) << c.winLanguage;
        EXPECT_EQ(language.text(1), QString::fromUtf8(c.row1)) << c.winLanguage;
        // Row 0 is "KV-840" in both languages, so after any choice text() must still return it.
        EXPECT_EQ(language.text(0), QStringLiteral("KV-840"));
    }
}

// A freshly built CLanguage reports kLanguageRussian and returns Russian texts. lang() hands back
// the same object on every call, which the address comparison checks.
TEST(LanguageChoice, StartsInRussian) {
    CLanguage language;
    EXPECT_EQ(language.language(), kv840::kLanguageRussian);
    EXPECT_EQ(language.text(36), QStringLiteral("Ошибка"));
    EXPECT_EQ(&lang(), &lang());
}

// Rows holding printf conversions come back from text() unformatted, and the caller supplies the
// arguments. The QByteArray from toUtf8() lives until the end of the full expression, so
// constData() stays valid throughout the asprintf call.
TEST(LanguageChoice, FormatRowIsFilledByItsUser) {
    CLanguage language;
    EXPECT_EQ(QString::asprintf(language.text(72).toUtf8().constData(), 0, 100),
              QStringLiteral("Значение должно находиться в пределах от 0 до 100."));
    language.chooseLanguage(1);
    EXPECT_EQ(QString::asprintf(language.text(72).toUtf8().constData(), -40, 200),
              QStringLiteral("Value must be between -40 and 200."));
}

} // namespace
