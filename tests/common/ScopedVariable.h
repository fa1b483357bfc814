// ScopedVariable: an environment variable set (or, made with its name alone, unset) for as long
// as the object lives, then given back as it was (or unset). A fixture that points TMPDIR at its own folder must not leave the next
// test, in the same process, a variable naming a folder already removed. Test thread only.
#pragma once

#include <QByteArray>
#include <QtGlobal>

class ScopedVariable {
public:
    ScopedVariable(const char* inName, const QByteArray& inValue)
        : mName(inName)
        , mWasSet(qEnvironmentVariableIsSet(inName))
        , mOld(qgetenv(inName))
    {
        qputenv(inName, inValue);
    }
    explicit ScopedVariable(const char* inName)
        : mName(inName)
        , mWasSet(qEnvironmentVariableIsSet(inName))
        , mOld(qgetenv(inName))
    {
        qunsetenv(inName);
    }
    ~ScopedVariable()
    {
        if (mWasSet)
            qputenv(mName, mOld);
        else
            qunsetenv(mName);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* mName;
    bool mWasSet;
    QByteArray mOld;
};
