// Test helper: message files (a peer's spool, smtp-sink's dumps) as Python's email package reads
// them, through check_messages.py: one JSON object per file, in order. A checker that fails, or
// takes longer than three minutes, fails the test and answers an empty array.
// Header-only; include it as "../peers/CheckedMessages.h". Test threads only.
#pragma once

#include "PeerProcess.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStringList>

inline QJsonArray CheckMessageFiles(const QStringList& inFiles)
{
    QProcess python;
    python.start(QString::fromStdString(PeerProcess::Python()),
                 QStringList{QString::fromStdString(PeerProcess::PeersFolder() + "/check_messages.py")} + inFiles);
    if (!python.waitForFinished(180000) || python.exitCode() != 0) {
        ADD_FAILURE() << "check_messages.py failed: " << python.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}
