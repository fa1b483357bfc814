// CFPropertyListWriter: a property-list value as XML property-list bytes in the Mac's own layout,
// byte for byte: the XML declaration and DOCTYPE lines, <plist version="1.0">, the root at column
// 0 and one tab per level, keys in UTF-16 code-unit order, empty containers as <dict/> and
// <array/>, only '&', '<' and '>' escaped (CR and every other character as they stand), decimal
// integers, reals with 17 significant digits, dates as YYYY-MM-DDTHH:MM:SSZ in UTC, data as base64
// lines indented like their tag and filling 76 columns (a tab counts as 8), a final LF.
//
// A null anywhere in the value, a date outside the years 0000-9999, or containers nested deeper
// than kCFPropertyListMaxDepth (512) cannot be written: the write fails and gives no bytes (a
// sink may have taken some before the fault was met).
// Any thread; no shared state.
#pragma once

#include "CFPropertyList.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

// Where the writer's bytes go as they are made, a piece at a time and in order. The pieces come
// from one buffer of kPieceBytes the writer reuses: a sink is done with a piece when Take returns.
class CFPropertyListSink {
public:
    static constexpr qsizetype kPieceBytes = qsizetype(1) << 20;

    virtual ~CFPropertyListSink() = default;
    // False stops the writing (the sink keeps its own reason).
    virtual bool Take(QByteArrayView piece) = 0;
    // A string value of the top-level dictionary whose place in the bytes the sink wants told:
    // its key (none when empty), then Located with the offsets of its text, called before the
    // piece that holds the text's first byte.
    virtual QString LocatedKey() const { return {}; }
    virtual void Located(qsizetype /*start*/, qsizetype /*end*/) {}
};

// The bytes of one data value made while they are written, never held whole: the value of one
// top-level dictionary key (the dictionary holds a null there, which cannot be written without
// them). The writer asks for them in order, a run at a time; writing again starts over.
class CFPropertyListDataSource {
public:
    virtual ~CFPropertyListDataSource() = default;
    virtual qsizetype Size() const = 0;
    // The bytes inOffset to inOffset + inCount - 1 into outBytes.
    virtual void Read(qsizetype inOffset, char* outBytes, qsizetype inCount) const = 0;
};

struct CFPropertyListStreamedData {
    QString key;
    std::shared_ptr<const CFPropertyListDataSource> source;
};

class CFPropertyListWriter {
public:
    // The bytes of the property list, or empty bytes (and the reason in error) on failure.
    static QByteArray Write(const CFPropertyList& value, QString* error = nullptr);
    // The same bytes given to the sink as they are made; false, with the reason in error (empty
    // when the sink stopped the writing), on failure. The streamed key's value, when the root is a
    // dictionary holding that key, is the source's bytes.
    static bool Write(const CFPropertyList& value, CFPropertyListSink& sink, QString* error = nullptr,
                      const CFPropertyListStreamedData& streamed = {});
};
