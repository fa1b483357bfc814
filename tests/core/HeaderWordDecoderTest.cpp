// Header forms as people read them: every encoded word decoded in its own charset, the blanks
// between adjacent words dropped, folds unfolded; anything that does not decode as written.
#include "HeaderWordDecoder.h"
#include "HeaderWordEncoder.h"

#include <gtest/gtest.h>

TEST(HeaderWordDecoderTest, DecodesWhatPeopleWouldOtherwiseReadAsCode)
{
    const struct {
        const char* form;
        const char* read;
    } cases[] = {
        {"=?UTF-8?B?55So5oi3IOeOiw==?= <用户@example.org>", "用户 王 <用户@example.org>"},
        {"=?UTF-8?B?SsO2cmc=?= =?UTF-8?B?IE3DvGxsZXI=?= <j@x.org>", "Jörg Müller <j@x.org>"},
        {"=?UTF-8?B?SsO2cmc=?=\r\n =?UTF-8?B?IE3DvGxsZXI=?=\r\n <j@x.org>", "Jörg Müller <j@x.org>"},
        {"=?ISO-8859-1?Q?J=F6rg_M=FCller?= <j@x.org>", "Jörg Müller <j@x.org>"},
        {"=?iso-8859-5?b?uNLQ3Q==?=", "Иван"},
        {"Plain Name <p@x.org>", "Plain Name <p@x.org>"},
        {"Error: =?UTF-8?B?bad base64!?= stays", "Error: =?UTF-8?B?bad base64!?= stays"},
        {"=?NO-SUCH?B?YQ==?= x", "=?NO-SUCH?B?YQ==?= x"},
        {"=?UTF-8?Q?a?=b", "ab"},
        {"", ""},
    };
    for (const auto& test : cases)
        EXPECT_EQ(DecodeHeaderWords(test.form), test.read) << test.form;
}

TEST(HeaderWordDecoderTest, ReadsBackWhatTheEncoderWrites)
{
    for (const char* name : {"Zoë Ærø", "王小龙 and 🎉", "Ann, \"the boss\"", "plain"}) {
        const std::string form = CHeaderWordEncoder::Encode(name, strlen(name));
        EXPECT_EQ(DecodeHeaderWords(form), name) << form;
    }
}
