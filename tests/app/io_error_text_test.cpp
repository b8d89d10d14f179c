/*
 * Checks that ioErrorText turns a link result code and a device exception code into the expected
 * English sentence, and that every listed code gives a non-empty text in both Russian and English.
 */
#include "io_error_text.h"
#include "language.h"
#include "language_texts.h"

#include <gtest/gtest.h>

namespace {

// The exception code is nonzero only in the -103 cases, where it picks the reason shown.
struct IoErrorCase {
    int result;
    uint32_t deviceError;
    const char* english;
};

class IoErrorTextTest : public testing::TestWithParam<IoErrorCase> {};

TEST_P(IoErrorTextTest, ExplainsTheResultInTheUsersLanguage) {
    CLanguage language;
    language.chooseLanguage(kv840::kLanguageEnglish);
    const kv840::LanguageTexts texts(language);
    EXPECT_EQ(kv840::ioErrorText(texts, GetParam().result, GetParam().deviceError).toStdString(),
              GetParam().english);
}

// -4 and -6 share one text. Code 11 falls back to "unknown reason" with its number. -55, which has
// no row of its own, gets a generic message that includes the number.
INSTANTIATE_TEST_SUITE_P(
    Codes, IoErrorTextTest,
    testing::Values(
        IoErrorCase{-1, 0, "Error open COM port."}, IoErrorCase{-2, 0, "Error setup COM port."},
        IoErrorCase{-4, 0, "Error connect IP."}, IoErrorCase{-6, 0, "Error connect IP."},
        IoErrorCase{-102, 0, "No answer from the device within the answer timeout."},
        IoErrorCase{-103, 2, "The device refused the request: illegal data address (code 2)."},
        IoErrorCase{-103, 4, "The device refused the request: device failure (code 4)."},
        IoErrorCase{-103, 11, "The device refused the request: unknown reason (code 11)."},
        IoErrorCase{-104, 0, "The answer has a wrong CRC."},
        IoErrorCase{-106, 0, "The link to the device is closed."},
        IoErrorCase{-55, 0, "Communication error (code -55)."}));

TEST(IoErrorText, EveryDocumentedCodeHasARowInBothLanguages) {
    // Exception code 1 is passed for every result, so -103 is also checked with a defined reason.
    for (int code :
         {-1, -2, -3, -4, -5, -6, -7, -8, -100, -102, -103, -104, -105, -106, -107, -108, -999}) {
        for (int language : {kv840::kLanguageRussian, kv840::kLanguageEnglish}) {
            CLanguage table;
            table.chooseLanguage(language);
            const kv840::LanguageTexts texts(table);
            EXPECT_FALSE(kv840::ioErrorText(texts, code, 1).isEmpty()) << code;
        }
    }
}

} // namespace
