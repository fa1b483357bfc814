// The merge-field registry as the environment builds it: 67 fields in registration order in both
// maps, every name and code as listed, lookups that miss, and installed value functions.
#include "CEnvironment.h"

#include "EnvironmentTestSupport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <string>
#include <utility>
#include <vector>

namespace {

// The fields and codes as the registry's documentation lists them, in order.
const char kListedFields[] =
    "CurrentIndex 'cidx'; ToNameFirst 'tnmf'; ToNameLast 'tnml'; ToName 'tnme'; ToGroup 'tgrp'; "
    "ToAddress 'tadr'; FromNameFirst 'fnmf'; FromNameLast 'fnml'; FromName 'fnme'; "
    "FromAddress 'fadr'; DateTime 'datm'; LongDate 'lngd'; ShortDate 'shtd'; AbbrevDate 'abrd'; "
    "Time 'time'; Subject 'sbct'; DocumentURL 'dURL'; DocumentPath 'dPTH'; "
    "DocumentDisplayName 'dDSP'; DocumentFilename 'dFln'; AttachmentPosixPath 'apos'; "
    "AttachmentHFSPath 'ahfs'; Content 'ctnt'; HomeAddressStreet 'stre'; HomeAddressCity 'city'; "
    "HomeAddressState 'stat'; HomeAddressZip 'zip '; HomeAddressCountry 'coun'; "
    "HomeAddressCountryCode 'couc'; WorkAddressStreet 'wstr'; WorkAddressCity 'wcit'; "
    "WorkAddressState 'wsta'; WorkAddressZip 'wzip'; WorkAddressCountry 'wcou'; "
    "WorkAddressCountryCode 'wcoc'; EmailWork 'ewrk'; EmailHome 'ehme'; PhoneWork 'work'; "
    "PhoneHome 'home'; PhoneMobile 'mobi'; PhoneMain 'main'; PhoneHomeFax 'hmef'; "
    "PhoneWorkFax 'wrkf'; PhonePager 'pagr'; UID 'uidp'; DateBirthday 'brth'; "
    "DateAnniversary 'aniv'; RelatedNamesFather 'fthr'; RelatedNamesMother 'mthr'; "
    "RelatedNamesParent 'prnt'; RelatedNamesBrother 'bthr'; RelatedNamesSister 'sist'; "
    "RelatedNamesChild 'chld'; RelatedNamesFriend 'frnd'; RelatedNamesSpouse 'spse'; "
    "RelatedNamesPartner 'ptnr'; RelatedNamesAssistant 'asit'; RelatedNamesManager 'mngr'; "
    "OtherNote 'note'; OtherMiddleName 'mnme'; OtherPrefix 'prfx'; OtherSuffix 'sffx'; "
    "OtherNickname 'nick'; OtherMaidenName 'maid'; OtherOrganization 'orgn'; OtherJobTitle 'titl'; "
    "OtherHomePage 'hpge';";

// Parses kListedFields into name and code pairs, in order. Each code's four characters are packed
// high byte first, as a four-character literal is, so 'zip ' gives 0x7A697020, which
// LookupsAreExact checks. The pattern takes any four characters between the quotes, so the
// trailing space of 'zip ' is kept.
std::vector<std::pair<std::string, unsigned long>> ListedFields()
{
    std::vector<std::pair<std::string, unsigned long>> fields;
    const QRegularExpression item(QStringLiteral(R"((\w+) '(....)')"));
    auto matches = item.globalMatch(QString::fromLatin1(kListedFields));
    while (matches.hasNext()) {
        const auto match = matches.next();
        const QByteArray code = match.captured(2).toLatin1();
        const unsigned long number = (uchar(code[0]) << 24) | (uchar(code[1]) << 16) | (uchar(code[2]) << 8) | uchar(code[3]);
        fields.emplace_back(match.captured(1).toStdString(), number);
    }
    return fields;
}

// Records what the last call to RecordingProc saw. A merge-field procedure is a plain function
// pointer with no user data, so this record has to be global. The flag starts at 0xFF, so a stored
// 1 shows the call happened.
struct ProcCall {
    int calls = 0;
    UInt8 flag = 0xFF;
    const MergeFieldContext* context = nullptr;
};
ProcCall gCall;

// Counts the call, keeps the flag and the context's address, and overwrites out so the test can
// see that the procedure wrote to it.
void RecordingProc(UInt8 flag, const MergeFieldContext& context, CText& out)
{
    ++gCall.calls;
    gCall.flag = flag;
    gCall.context = &context;
    out.Assign("recorded");
}

class MergeFieldRegistry : public EnvironmentTest {};

}  // namespace

TEST_F(MergeFieldRegistry, BothMapsHoldTheListedFieldsInOrder)
{
    const auto listed = ListedFields();
    // The parsed list must itself match kMergeFieldCount, so an edit to the string that drops a
    // field fails here rather than shifting every later comparison.
    ASSERT_EQ(listed.size(), kMergeFieldCount);
    CEnvironment environment;
    ASSERT_EQ(environment.mergeFieldsByName.Count(), 67);
    ASSERT_EQ(environment.mergeFieldNamesByCode.Count(), 67);

    size_t i = 0;
    // Walking the links after Rewind gives registration order: the name map's keys, then the code
    // map's keys and values, must follow the listed order one by one. After that, each pair must
    // also be found by direct lookup in both directions.
    environment.mergeFieldsByName.links.Rewind();
    while (auto** entry = environment.mergeFieldsByName.links.Next())
        EXPECT_STREQ((*entry)->key.text, listed[i++].first.c_str());
    i = 0;
    environment.mergeFieldNamesByCode.links.Rewind();
    while (auto** entry = environment.mergeFieldNamesByCode.links.Next()) {
        EXPECT_EQ((*entry)->key, listed[i].second) << listed[i].first;
        EXPECT_STREQ((*entry)->value.text, listed[i].first.c_str());
        ++i;
    }
    for (const auto& [name, code] : listed) {
        ASSERT_NE(environment.FindMergeFieldName(code), nullptr) << name;
        EXPECT_STREQ(environment.FindMergeFieldName(code)->text, name.c_str());
        EXPECT_NE(environment.mergeFieldsByName.Find(CString256(name.c_str())), nullptr) << name;
    }
}

TEST_F(MergeFieldRegistry, LookupsAreExact)
{
    CEnvironment environment;
    // Names match only in their exact letter case, so the lowercase form of ToNameFirst misses.
    EXPECT_EQ(environment.mergeFieldsByName.Find(CString256("tonamefirst")), nullptr);
    ASSERT_NE(environment.FindMergeFieldName('zip '), nullptr);
    EXPECT_STREQ(environment.FindMergeFieldName('zip ')->text, "HomeAddressZip");
    EXPECT_EQ('zip ', 0x7A697020);
    EXPECT_EQ(environment.FindMergeFieldName('zip'), nullptr);  // three letters: another number
}

TEST_F(MergeFieldRegistry, InstalledFunctionsAreBoundByNameAndOthersAreNull)
{
    // One binding names a registered field and one names no field; the unknown one must be ignored
    // rather than added.
    const MergeFieldBinding bindings[] = {{"ToNameFirst", &RecordingProc}, {"NoSuchField", &RecordingProc}};
    // The functions are installed before the environment is built and cleared right after, so only
    // this environment takes them. It keeps its binding after the reset, as the lookups below
    // show.
    InstallMergeFieldProcs(bindings, 2);
    CEnvironment environment;
    InstallMergeFieldProcs(nullptr, 0);

    MergeFieldProc proc = environment.FindMergeField("ToNameFirst");
    ASSERT_EQ(proc, &RecordingProc);
    CText out("old");
    // This address is never read through, because RecordingProc only stores it; the test checks
    // that the reference reaches the procedure unchanged.
    const auto& context = *reinterpret_cast<const MergeFieldContext*>(0x1234);
    // gCall is reset so that earlier calls in the run cannot satisfy the counts.
    gCall = {};
    proc(1, context, out);
    EXPECT_EQ(gCall.calls, 1);
    EXPECT_EQ(gCall.flag, 1);
    EXPECT_EQ(gCall.context, &context);
    EXPECT_STREQ(out.buffer, "recorded");

    EXPECT_EQ(environment.FindMergeField("ToNameLast"), nullptr);  // registered, no function
    EXPECT_NE(environment.mergeFieldsByName.Find(CString256("ToNameLast")), nullptr);
    EXPECT_EQ(environment.FindMergeField("NoSuchField"), nullptr);
}
