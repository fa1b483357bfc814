// CDeliveryWindow: the mailing window's settings as the delivery side reads them (the server
// record, the POP log-in and the build settings of a run's plan or a preview's, read once when
// it starts) and the server check, which writes its results back. The mailing window derives
// from it; tests use a fake. A mailing run does not talk to it: the run has its plan, its
// recipient source and its observer.
//
// The check's results are plain members, written by the check's thread and read by the
// window's own code without locks (cooperative threads switch only at yields). GUI thread and
// the cooperative threads only. Nothing here fails: a missing control answers an empty text or 0.
#pragma once

#include "CText.h"
#include "MacTypes.h"

#include <QString>

class CDeliveryWindow {
public:
    CDeliveryWindow() = default;
    virtual ~CDeliveryWindow() = default;

    // Server Settings fields, as typed.
    virtual QString GetServerName() const = 0;
    virtual QString GetUserName() const = 0;
    virtual QString GetPassword() const = 0;
    // The SMTP port; 0 when the field holds no valid port.
    virtual UInt16 GetServerPort() const = 0;
    // "Mail Server Pop Period" of the current server, in minutes.
    virtual SInt32 GetPopPeriod() const = 0;

    // The secure authentication popup: 1 Automatic, 2 PLAIN, 3 LOGIN, 4 CRAM-MD5.
    virtual SInt16 GetSecureMechanismValue() const = 0;
    virtual void SetSecureMechanismValue(SInt16 value) = 0;
    // The authentication popup: 4 POP (USER/PASS) and 5 APOP run a POP log-in before the send.
    virtual SInt16 GetAuthenticationTypeValue() const = 0;
    // The current server's "accept any certificate" choice.
    virtual bool GetAcceptAnyCertificate() const = 0;

    // The sender address ("My Email").
    virtual QString GetMyEmail() const = 0;
    // The name of the selected character set; empty when none is chosen.
    virtual QString GetCharsetName() const = 0;
    // The priority as an X-Priority value; 0 gives no header.
    virtual SInt32 GetPriorityValue() const = 0;

    // The window's status line.
    virtual void SetStatusText(const QString& text) = 0;

    // The server check.
    UInt8 checkDone = 0;
    UInt8 checkSucceeded = 0;
    CText detectedMechanisms;
};
