// FakeDeliveryWindow: the mailing window's settings as the delivery side reads them, set by the
// test, and what the server check writes back (the mechanism chosen, the status).
#pragma once

#include "CDeliveryWindow.h"

class FakeDeliveryWindow : public CDeliveryWindow {
public:
    QString GetServerName() const override { return server; }
    QString GetUserName() const override { return user; }
    QString GetPassword() const override { return password; }
    UInt16 GetServerPort() const override { return port; }
    SInt32 GetPopPeriod() const override { return popPeriod; }
    SInt16 GetSecureMechanismValue() const override { return mechanism; }
    void SetSecureMechanismValue(SInt16 value) override { mechanism = value; }
    SInt16 GetAuthenticationTypeValue() const override { return authenticationType; }
    bool GetAcceptAnyCertificate() const override { return acceptAny; }
    QString GetMyEmail() const override { return myEmail; }
    QString GetCharsetName() const override { return charset; }
    SInt32 GetPriorityValue() const override { return priority; }
    void SetStatusText(const QString& text) override { status = text; }

    QString server = "127.0.0.1";
    QString user = "user";
    QString password = "secret";
    UInt16 port = 25;
    SInt32 popPeriod = 10;
    SInt16 mechanism = 2;
    SInt16 authenticationType = 0;
    bool acceptAny = false;
    QString myEmail = "sender@brevanto.test";
    QString charset;
    SInt32 priority = 0;

    QString status;
};
