/*
 * Checks ioErrorText, which turns a lum_io result code into a message from the language tables,
 * adding the device's error code for refused requests. The parameterised test pins the English
 * text of each case. It shows that some codes share a message and that a code without a text of
 * its own is shown by number. The second test checks that every listed code yields some text in
 * both Russian and English.
 */
#include "io_error_text.h"
#include "language.h"
#include "language_texts.h"
#include "lum_io.h"

#include <gtest/gtest.h>

namespace {

// Among these cases deviceError shapes the text only for LUM_ERR_EXCEPTION, where it selects the
// reason and is printed as the code.
struct IoErrorCase {
    int result;
    uint32_t deviceError;
    const char* english;
};

class IoErrorTextTest : public testing::TestWithParam<IoErrorCase> {};

TEST_P(IoErrorTextTest, ExplainsTheResultInTheUsersLanguage) {
    // A fresh table for each case, switched to English before LanguageTexts reads from it.
    CLanguage language;
    language.chooseLanguage(kv840::kLanguageEnglish);
    const kv840::LanguageTexts texts(language);
    EXPECT_EQ(kv840::ioErrorText(texts, GetParam().result, GetParam().deviceError).toStdString(),
              GetParam().english);
}

// TOO_LONG shares the COM-open message and UDP_CONNECT the TCP one. Device codes 2 and 4 have
// names of their own, while 11 falls back to an unknown reason. -55, matching no case, gives the
// generic text with its number.
INSTANTIATE_TEST_SUITE_P(
    Codes, IoErrorTextTest,
    testing::Values(IoErrorCase{LUM_ERR_COM_OPEN, 0, "Error open COM port."},
                    IoErrorCase{LUM_ERR_TOO_LONG, 0, "Error open COM port."},
                    IoErrorCase{LUM_ERR_COM_SETUP, 0, "Error setup COM port."},
                    IoErrorCase{LUM_ERR_TCP_CONNECT, 0, "Error connect IP."},
                    IoErrorCase{LUM_ERR_UDP_CONNECT, 0, "Error connect IP."},
                    IoErrorCase{LUM_ERR_TIMEOUT, 0,
                                "No answer from the device within the answer timeout."},
                    IoErrorCase{LUM_ERR_EXCEPTION, 2,
                                "The device refused the request: illegal data address (code 2)."},
                    IoErrorCase{LUM_ERR_EXCEPTION, 4,
                                "The device refused the request: device failure (code 4)."},
                    IoErrorCase{LUM_ERR_EXCEPTION, 11,
                                "The device refused the request: unknown reason (code 11)."},
                    IoErrorCase{LUM_ERR_CRC, 0, "The answer has a wrong CRC."},
                    IoErrorCase{LUM_ERR_CLOSED, 0, "The link to the device is closed."},
                    IoErrorCase{-55, 0, "Communication error (code -55)."}));

TEST(IoErrorText, EveryDocumentedCodeHasARowInBothLanguages) {
    for (int code : std::initializer_list<int>{
             LUM_ERR_COM_OPEN, LUM_ERR_COM_SETUP, LUM_ERR_TCP_SOCKET, LUM_ERR_TCP_CONNECT,
             LUM_ERR_UDP_SOCKET, LUM_ERR_UDP_CONNECT, LUM_ERR_TOO_LONG, LUM_ERR_RX_START,
             LUM_ERR_IO, LUM_ERR_TIMEOUT, LUM_ERR_EXCEPTION, LUM_ERR_CRC, LUM_ERR_ADDRESS,
             LUM_ERR_CLOSED, LUM_ERR_ECHO, LUM_ERR_OVERFLOW, -999}) {
        for (int language : {kv840::kLanguageRussian, kv840::kLanguageEnglish}) {
            CLanguage table;
            table.chooseLanguage(language);
            const kv840::LanguageTexts texts(table);
            // Device code 1 is passed for every code, so LUM_ERR_EXCEPTION is also checked with a
            // device code. Streaming the code names the failing one in the message.
            EXPECT_FALSE(kv840::ioErrorText(texts, code, 1).isEmpty()) << code;
        }
    }
}

} // namespace
