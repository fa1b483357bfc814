// UnheldValuesCheck: before a run, which people's messages hold merged values (or which side
// texts hold characters) that the set of the text part they land in cannot hold, and which
// characters. The texts' tags are found once; each person's values are then looked up and
// written through EncodeMergedValue, the one place a value meets a part's set, so the check and
// the send agree. Script files and script blocks are run only by the send (their answers are
// not known before): a message they make unfit is found then, sent in UTF-8 and logged.
// One thread at a time; GUI thread or cooperative threads.
#pragma once

#include "CText.h"
#include "MergeFieldContext.h"
#include "MessageCharsets.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

class UnheldValuesCheck {
public:
    struct Person {
        QString shown;          // name and address as people read them
        QStringList characters; // each once, in the order met
    };

    // The message's texts as the window holds them: the body in sets.body (null when the body
    // takes no tags: a page sent as an image, a type that is not text), the side texts in
    // sets.chosen.
    UnheldValuesCheck(const MessageCharsets& sets, const CText* body, const CText& plainText, const CText& preamble,
                      const CText& epilogue);

    // False when every part is written in UTF-8, or no part written in another set has a tag
    // and every side text fits: no person need be looked at.
    bool Needed() const;
    // One message's values (the context's recipient); the person is listed when one does not fit.
    void Check(const MergeFieldContext& context, const QString& shown);

    const std::vector<Person>& People() const { return mPeople; }
    // The side texts' characters that the body's set cannot hold (every message then goes in UTF-8).
    const QStringList& SideTextCharacters() const { return mSideText; }
    bool Found() const { return !mPeople.empty() || !mSideText.isEmpty(); }

    // For people to read: the title and the explanation of the question (at most `shown` people
    // named), and one log line per person.
    QString Title() const;
    QString Explanation(int shown = 8) const;
    QStringList LogLines() const;

private:
    struct Part {
        QString charset;
        QList<QByteArray> tags;
    };
    MessageCharsets mSets;
    std::vector<Part> mParts;
    std::vector<Person> mPeople;
    QStringList mSideText;
};
