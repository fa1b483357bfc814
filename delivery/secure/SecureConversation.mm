// Shared conversation machinery of SMTP and SSMTP (see SecureConversation.h).
#import "SecureConversation.h"
#import "SecureSMTPConnection.h"
#import "SecureTLSHandle.h"

#import <GNUstepBase/GSTLS.h>
#import <Pantomime/CWTCPConnection.h>

#include "SecureSessionTickets.h"
#include "SecureTrustStore.h"

#include <objc/runtime.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstring>

NSString *SecureNSString(const std::string &text)
{
  NSString *string = [[[NSString alloc] initWithBytes: text.data()
                                               length: text.size()
                                             encoding: NSUTF8StringEncoding] autorelease];
  if (string != nil)
    return string;
  return [[[NSString alloc] initWithBytes: text.data()
                                   length: text.size()
                                 encoding: NSISOLatin1StringEncoding] autorelease];
}

std::string SecureStdString(NSString *text)
{
  if (text == nil)
    return std::string();
  const char *bytes = [text UTF8String];
  return bytes ? std::string(bytes) : std::string();
}

void CallTextHook(const std::function<void(const std::string &)> &hook, NSString *text)
{
  if (!hook)
    return;
  try
    {
      hook(SecureStdString(text));
    }
  catch (...)
    {
    }
}

// The first IPv4 address of the host as a dotted literal; empty when there is none.
static std::string ResolveIPv4(const std::string &host)
{
  struct addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  struct addrinfo *found = nullptr;
  if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
    return std::string();
  char text[INET_ADDRSTRLEN] = {};
  const auto *address = reinterpret_cast<const struct sockaddr_in *>(found->ai_addr);
  inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
  freeaddrinfo(found);
  return text;
}

@interface SecureConversation (Handshake)
- (BOOL) handshakeOn: (NSFileHandle *) theHandle;
- (void) continueHandshake: (const std::function<void()> &) theYield
              waitReadable: (const SecureWaitReadable &) theWait;
- (BOOL) acceptsCertificateOn: (NSFileHandle *) theHandle;
- (void) forgetCertificateChoice;
- (void) offerSessionTicketTo: (NSFileHandle *) theHandle;
- (void) keepSessionTicket;
- (BOOL) judgesCertificateOn: (NSFileHandle *) theHandle;
- (void) noteCertificateProblem: (ESecureCertificateProblem) theProblem text: (NSString *) theText;
- (void) armWatchdog;
@end

// The conversation of each socket whose handshake we start (descriptor → unretained
// conversation), so that the TLS handle's -sslConnect finds the options and deadline of its own.
static NSMutableDictionary *ConversationsByDescriptor()
{
  static NSMutableDictionary *conversations = nil;
  if (conversations == nil)
    conversations = [[NSMutableDictionary alloc] init];
  return conversations;
}

static IMP gOriginalSSLConnect = NULL;

// The runtime keeps every method as a variadic IMP; the casts go through a plain function
// pointer type, which the compiler accepts as a deliberate change of type.
typedef void (*PlainFunction)(void);
typedef BOOL (*SSLConnectFunction)(id, SEL);

// Runs in place of the TLS handle's -sslConnect. The library's own version spins the run loop
// in fixed slices of 10 ms or more between handshake steps, which on a fast server costs more
// than the handshake itself; our conversations drive theirs step by step instead.
static BOOL SecureSSLConnect(id self, SEL _cmd)
{
  NSValue *entry = [ConversationsByDescriptor() objectForKey: [NSNumber numberWithInt: [self fileDescriptor]]];
  SecureConversation *conversation = (SecureConversation *)[entry pointerValue];
  if (conversation == nil)
    return ((SSLConnectFunction)(PlainFunction)gOriginalSSLConnect)(self, _cmd);
  return [conversation handshakeOn: self];
}

static IMP gOriginalSessionVerify = NULL;
static Ivar gSessionOptionsSlot = NULL;
typedef int (*SessionVerifyFunction)(id, SEL);

// Runs in place of the TLS session's -verify, which the library calls at the end of every
// handshake. A session told not to verify (ours: -acceptsCertificateOn: judges the chain and
// the name) would still check the chain against the library's own authorities and spell out
// both names, only to drop the result: about a third of a handshake's work on our side.
// Sessions that were not told so keep the library's check.
static int SecureSessionVerify(id self, SEL _cmd)
{
  NSDictionary *options = (NSDictionary *)object_getIvar(self, gSessionOptionsSlot);
  id verify = [options objectForKey: GSTLSVerify];
  if (verify != nil && ![verify boolValue])
    return 0;
  return ((SessionVerifyFunction)(PlainFunction)gOriginalSessionVerify)(self, _cmd);
}

// Puts theReplacement in place of the class's method (its own or inherited); the method it
// replaced, or NULL when the class has none (nothing is replaced then).
static IMP ReplaceMethod(Class theClass, SEL theSelector, IMP theReplacement)
{
  Method method = theClass != Nil ? class_getInstanceMethod(theClass, theSelector) : NULL;
  if (method == NULL)
    return NULL;
  IMP original = method_getImplementation(method);
  if (!class_addMethod(theClass, theSelector, theReplacement, method_getTypeEncoding(method)))
    method_setImplementation(method, theReplacement);
  return original;
}

static void InstallSessionVerifyHook()
{
  if (gOriginalSessionVerify != NULL)
    return;
  gSessionOptionsSlot = class_getInstanceVariable([GSTLSSession class], "opts");
  if (gSessionOptionsSlot != NULL)
    gOriginalSessionVerify = ReplaceMethod([GSTLSSession class], @selector(verify),
                                           (IMP)(PlainFunction)SecureSessionVerify);
}

// The ticket to offer and the handle whose session is offered it, while -handshakeOn: has the
// handle make its TLS session (empty and NULL otherwise).
static std::string gTicketToOffer;
static void *gTicketHandle = NULL;
static IMP gOriginalSessionInit = NULL;
typedef id (*SessionInitFunction)(id, SEL, NSDictionary *, BOOL, void *, GSTLSIOW, GSTLSIOR);

// Runs in place of the TLS session's initialiser: a session made for the handle that
// -handshakeOn: names is offered that conversation's ticket before its handshake begins. No
// other session ever sees a ticket, so none resumes under trust settings other than its own.
static id SecureSessionInit(id self, SEL _cmd, NSDictionary *theOptions, BOOL isOutgoing, void *theHandle,
                            GSTLSIOW thePush, GSTLSIOR thePull)
{
  self = ((SessionInitFunction)(PlainFunction)gOriginalSessionInit)(self, _cmd, theOptions, isOutgoing,
                                                                    theHandle, thePush, thePull);
  if (self == nil || theHandle == NULL || theHandle != gTicketHandle || gTicketToOffer.empty())
    return self;
  gnutls_session_t session = ((GSTLSSession *)self)->session;
  if (session != NULL)
    gnutls_session_set_data(session, gTicketToOffer.data(), gTicketToOffer.size());
  gTicketToOffer.clear();
  gTicketHandle = NULL;
  return self;
}

static void InstallTLSHandshakeHook()
{
  if (gOriginalSSLConnect != NULL)
    return;
  InstallSessionVerifyHook();
  gOriginalSessionInit = ReplaceMethod([GSTLSSession class],
                                       @selector(initWithOptions:direction:transport:push:pull:),
                                       (IMP)(PlainFunction)SecureSessionInit);
  gOriginalSSLConnect = ReplaceMethod([NSFileHandle sslClass], @selector(sslConnect),
                                      (IMP)(PlainFunction)SecureSSLConnect);
}

// The longest single wait for the server's bytes: the idle deadline and the watchdog are
// checked at least this often.
static const int kWaitSliceMilliseconds = 100;

static double Now()
{
  return [NSDate timeIntervalSinceReferenceDate];
}

// Whether the descriptor is readable now (an error or hang-up counts).
static BOOL DescriptorReadable(int descriptor)
{
  struct pollfd entry = { descriptor, POLLIN, 0 };
  return poll(&entry, 1, 0) > 0;
}

// The TLS layer's session of the handle (NULL before the handle made one).
static gnutls_session_t TLSSessionOf(NSFileHandle *theHandle)
{
  static Ivar sessionSlot = class_getInstanceVariable([NSFileHandle sslClass], "session");
  GSTLSSession *session = sessionSlot != NULL ? (GSTLSSession *)object_getIvar(theHandle, sessionSlot) : nil;
  return session != nil ? session->session : NULL;
}

// The chain of certificates the server sent in the handshake, its own first (NULL: none).
static const gnutls_datum_t *PeerChain(NSFileHandle *theHandle, unsigned int *theCount)
{
  gnutls_session_t session = TLSSessionOf(theHandle);
  *theCount = 0;
  return session != NULL ? gnutls_certificate_get_peers(session, theCount) : NULL;
}

// Whether the server's own certificate (the first of the chain) names the host: a DNS name, or
// an IP literal against the certificate's addresses.
static BOOL CertificateNamesHost(const gnutls_datum_t *theChain, unsigned int theCount, NSString *theHost)
{
  gnutls_x509_crt_t certificate;
  if (theChain == NULL || theCount == 0 || [theHost length] == 0 || gnutls_x509_crt_init(&certificate) < 0)
    return NO;
  const BOOL names = gnutls_x509_crt_import(certificate, &theChain[0], GNUTLS_X509_FMT_DER) >= 0
                     && gnutls_x509_crt_check_hostname(certificate, [theHost UTF8String]) != 0;
  gnutls_x509_crt_deinit(certificate);
  return names;
}

@implementation SecureConversation

- (id) initWithSettings: (const SecureRoadSettings *) theSettings
{
  self = [super init];
  if (self != nil)
    _settings = theSettings;
  return self;
}

- (void) dealloc
{
  [self tearDown];
  [_serverName release];
  [_ticketKey release];
  [_certificateProblemText release];
  [super dealloc];
}

- (BOOL) prepareServer: (const SecureServer &) theServer
{
  _tlsMode = theServer.tlsMode;
  _acceptAnyCertificate = theServer.acceptAnyCertificate;
  _timeout = (unsigned int)theServer.timeoutSeconds;  // at least 1 (SecureRoadModule.h)
  _lastActivity = Now();
  _endBy = theServer.limitMilliseconds > 0 ? Now() + theServer.limitMilliseconds / 1000.0 : 0;
  _tlsDescriptor = -1;
  _certificateProblem = ESecureCertificateProblem::none;
  [_serverName release];
  _serverName = [SecureNSString(theServer.host) copy];
  _serverPort = theServer.port;
  _offeredTicket = NO;
  _serverTrusted = NO;
  _ticketKept = NO;
  if (theServer.port == 0)
    {
      [self setStatus: @"invalid port"];
      return NO;
    }
  const std::string address = ResolveIPv4(theServer.host);
  if (address.empty())
    {
      [self setStatus: [NSString stringWithFormat: @"No IPv4 address for the server %@.",
                                 SecureNSString(theServer.host)]];
      return NO;
    }
  _smtp = [[SecureSMTPConnection alloc] initWithName: SecureNSString(address) port: theServer.port];
  [_smtp setDelegate: self];
  [_smtp setConnectionTimeout: _timeout];
  [_smtp setReadTimeout: _timeout];
  [_smtp setWriteTimeout: _timeout];
  return YES;
}

// SMTP is a dialogue of short lines: without TCP_NODELAY a command written right after
// another (EHLO after the TLS handshake's last record) waits for the server's delayed ACK.
- (void) sendWithoutDelay
{
  const int on = 1;
  setsockopt([(CWTCPConnection *)[_smtp connection] fd], IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

- (void) doConnect: (id) unused
{
  if ([_smtp connect] < 0 || ![_smtp isConnected])
    {
      [self setStatus: [NSString stringWithFormat: @"Could not connect to %@ port %u.",
                                 [_smtp name], [_smtp port]]];
      [self finish];
      return;
    }
  [self sendWithoutDelay];
}

- (BOOL) connectServer
{
  _lastActivity = Now();
  [self armWatchdog];
  SecureGuardedPerform(self, @selector(doConnect:), nil);
  _lastActivity = Now();
  return !_done;
}

// Handles whatever the run loop has ready (bytes, writable socket, due timers) without waiting.
- (void) runReady: (id) unused
{
  [[NSRunLoop currentRunLoop] runMode: NSDefaultRunLoopMode beforeDate: [NSDate distantPast]];
}

// The connected socket while the client has nothing left to write; -1 otherwise.
- (int) descriptorToAwait
{
  if (_smtp == nil || ![_smtp isConnected])
    return -1;
  static Ivar writeBuffer = class_getInstanceVariable([CWService class], "_wbuf");
  if (writeBuffer != NULL && [(NSData *)object_getIvar(_smtp, writeBuffer) length] > 0)
    return -1;
  return [(CWTCPConnection *)[_smtp connection] fd];
}

- (void) waitWith: (const std::function<void()> &) theYield waitReadable: (const SecureWaitReadable &) theWait
{
  const int descriptor = theWait ? [self descriptorToAwait] : -1;
  try
    {
      if (descriptor >= 0)
        theWait(descriptor, kWaitSliceMilliseconds);
      else if (theYield)
        theYield();
    }
  catch (...)
    {
      // A wait that throws must not skip the teardown.
    }
}

// Idle for the time-out, or past the conversation's limit.
- (BOOL) deadlinePassed
{
  const double now = Now();
  return now - _lastActivity >= _timeout || (_endBy > 0 && now >= _endBy);
}

- (void) runUntilDone: (const std::function<void()> &) theYield
         waitReadable: (const SecureWaitReadable &) theWait
{
  while (![self waitIsOver])
    {
      if (_handshaking)
        {
          [self continueHandshake: theYield waitReadable: theWait];
          continue;
        }
      NSAutoreleasePool *pool = [NSAutoreleasePool new];
      SecureGuardedPerform(self, @selector(runReady:), nil);
      if (![self waitIsOver] && [self deadlinePassed])
        {
          // The status first: it may quote the server's last reply, which cancelling drops.
          _timedOut = YES;
          [self idleDeadlinePassed];
          if (_smtp != nil)
            [_smtp cancelRequest];
          _done = YES;
        }
      [pool release];
      if (![self waitIsOver])
        [self waitWith: theYield waitReadable: theWait];
    }
}

- (void) tearDown
{
  [self forgetCertificateChoice];
  [_watchdog invalidate];
  [_watchdog release];
  _watchdog = nil;
  if (_smtp == nil)
    return;
  NSAutoreleasePool *pool = [NSAutoreleasePool new];
  [_smtp setDelegate: nil];
  if ([_smtp isConnected])
    [_smtp cancelRequest];
  [_smtp release];
  _smtp = nil;
  // Only now: the connection has closed the socket, ending TLS over it on the way.
  SecureReleaseTLSHandle(_tlsHandle, _tlsStrayReferences);
  _tlsHandle = nil;
  [pool release];
}

// Certificate choice of this server, handed to the TLS handle of its socket when the handshake
// starts. Handshakes of several conversations may overlap, so the choice is not a process-wide
// default.
- (void) applyCertificateChoice
{
  InstallTLSHandshakeHook();
  id connection = [_smtp connection];
  if (connection == nil)
    return;
  _tlsDescriptor = [connection fd];
  [ConversationsByDescriptor() setObject: [NSValue valueWithPointer: self]
                                  forKey: [NSNumber numberWithInt: _tlsDescriptor]];
}

- (void) forgetCertificateChoice
{
  if (_tlsDescriptor >= 0)
    [ConversationsByDescriptor() removeObjectForKey: [NSNumber numberWithInt: _tlsDescriptor]];
  _tlsDescriptor = -1;
}

// The TLS layer verifies nothing here: it reads its authorities once per process, and its
// failure says only that the handshake failed. The certificate is judged on the completed
// handshake instead (-acceptsCertificateOn:), before a byte of the conversation goes over it.
// The TLS layer's usual groups in its usual order, but X25519 first: the client's first key
// share is then X25519, which a server offering it takes at a third of P-256's cost. The host
// name we dial goes out as the server name (SNI): a server that answers for several names on
// one address shows the certificate of the one asked for, not its default.
- (NSDictionary *) tlsOptions
{
  NSMutableDictionary *options = [NSMutableDictionary dictionaryWithObjectsAndKeys:
                                    @"NO", GSTLSVerify,
                                    @"NORMAL:-GROUP-ALL:+GROUP-X25519:+GROUP-ALL", GSTLSPriority, nil];
  // An IPv4 or IPv6 address never goes out as a server name.
  if ([_serverName length] > 0 && !_settings->hostIsAddress)
    [options setObject: _serverName forKey: GSTLSServerName];
  // The names the TLS layer would check (it checks none here): without them it asks the host
  // database for the names of the handle's address, which a handle made from our socket does
  // not know, and logs a complaint on every handshake.
  if ([_serverName length] > 0)
    [options setObject: _serverName forKey: GSTLSRemoteHosts];
  return options;
}

// The handshake in non-blocking steps. The first runs here, inside the framework's TLS start
// (a callback of the run loop, with its autorelease pools open, where yielding to another
// cooperative thread that runs the same run loop would interleave both); if the server's bytes
// are not there yet, the framework is told the handshake is under way and -runUntilDone:...
// carries it on outside any callback, waiting for the server's bytes as the rest of the
// conversation does, so the window and the other threads keep running. Until it ends, the
// connection holds the socket's events and no SMTP byte goes out.
- (BOOL) handshakeOn: (NSFileHandle *) theHandle
{
  if (_tlsHandle == nil)
    {
      _tlsStrayReferences = SecureKeepTLSHandle(theHandle);
      _tlsHandle = theHandle;
    }
  [self offerSessionTicketTo: theHandle];
  [theHandle sslSetOptions: [self tlsOptions]];
  _lastActivity = Now();
  BOOL succeeded = NO;
  const BOOL ended = [theHandle sslHandshakeEstablished: &succeeded outgoing: YES];
  gTicketToOffer.clear();
  gTicketHandle = NULL;
  if (ended)
    return succeeded && [self acceptsCertificateOn: theHandle];
  _handshaking = YES;
  [(SecureSMTPConnection *)_smtp setHoldsEvents: YES];
  return YES;
}

// The ticket an earlier conversation kept under this one's trust settings, for the session the
// handle is about to make (see SecureSessionTickets.h).
- (void) offerSessionTicketTo: (NSFileHandle *) theHandle
{
  const std::string key = SecureTicketKey(SecureStdString(_serverName), _serverPort, _acceptAnyCertificate,
                                          _settings->caFile);
  ASSIGN(_ticketKey, [NSData dataWithBytes: key.data() length: key.size()]);
  gTicketToOffer = SecureTakeSessionTicket(key);
  gTicketHandle = gTicketToOffer.empty() ? NULL : (void *)theHandle;
  _offeredTicket = !gTicketToOffer.empty();
}

// Keeps the session's ticket once the server, accepted, has sent one: with TLS 1.3 it comes
// after the handshake, before the server's first reply over TLS.
- (void) keepSessionTicket
{
  if (_ticketKept || !_serverTrusted || _handshaking || _tlsHandle == nil || _ticketKey == nil)
    return;
  gnutls_session_t session = TLSSessionOf(_tlsHandle);
  if (session == NULL)
    return;
  if (gnutls_protocol_get_version(session) == GNUTLS_TLS1_3
      && (gnutls_session_get_flags(session) & GNUTLS_SFLAGS_SESSION_TICKET) == 0)
    return;
  gnutls_datum_t data = { NULL, 0 };
  if (gnutls_session_get_data2(session, &data) < 0)
    return;
  _ticketKept = YES;
  SecureKeepSessionTicket(std::string((const char *)[_ticketKey bytes], [_ticketKey length]),
                          std::string((const char *)data.data, data.size));
  gnutls_free(data.data);
}

// One step of the handshake begun in -handshakeOn:; at its end the socket's events go back to
// the connection, or the conversation ends.
- (void) stepHandshake: (id) unused
{
  BOOL succeeded = NO;
  if (![_tlsHandle sslHandshakeEstablished: &succeeded outgoing: YES])
    {
      if (![self deadlinePassed])
        return;
      _timedOut = YES;
    }
  _handshaking = NO;
  [(SecureSMTPConnection *)_smtp setHoldsEvents: NO];
  _lastActivity = Now();
  if (!_timedOut && succeeded && [self acceptsCertificateOn: _tlsHandle])
    return;
  [self tlsHandshakeFailed];
}

- (void) continueHandshake: (const std::function<void()> &) theYield
              waitReadable: (const SecureWaitReadable &) theWait
{
  NSAutoreleasePool *pool = [NSAutoreleasePool new];
  if (!SecureGuardedPerform(self, @selector(stepHandshake:), nil))
    _handshaking = NO;
  [pool release];
  if (!_handshaking || [self waitIsOver])
    return;
  const int descriptor = [_tlsHandle fileDescriptor];
  try
    {
      if (theWait)
        theWait(descriptor, kWaitSliceMilliseconds);
      else if (theYield)
        theYield();
    }
  catch (...)
    {
      // A wait that throws must not skip the teardown.
    }
  if (DescriptorReadable(descriptor))
    _lastActivity = Now();
}

// The chain against the authorities the system trusts now, then the name we dialled. The TLS
// layer's own check of the name is applied the wrong way round (a certificate is accepted when
// it does not match), so both are checked here.
- (BOOL) acceptsCertificateOn: (NSFileHandle *) theHandle
{
  _serverTrusted = [self judgesCertificateOn: theHandle];
  return _serverTrusted;
}

// A session resumed from our own ticket keeps the verdict given when the ticket was kept, under
// the same trust settings: the server sent no certificate this time.
- (BOOL) judgesCertificateOn: (NSFileHandle *) theHandle
{
  if (_acceptAnyCertificate)
    return YES;
  gnutls_session_t session = TLSSessionOf(theHandle);
  if (_offeredTicket && session != NULL && gnutls_session_is_resumed(session))
    return YES;
  unsigned int count = 0;
  const gnutls_datum_t *chain = PeerChain(theHandle, &count);
  const std::string distrust = SecureChainDistrust(_settings->caFile, chain, count);
  if (!distrust.empty())
    {
      [self noteCertificateProblem: ESecureCertificateProblem::notTrusted
                              text: [NSString stringWithFormat: @"The server's certificate is not trusted: %@.",
                                                                SecureNSString(distrust)]];
      return NO;
    }
  if (CertificateNamesHost(chain, count, _serverName))
    return YES;
  [self noteCertificateProblem: ESecureCertificateProblem::namesAnotherHost
                          text: [NSString stringWithFormat: @"The server's certificate does not name %@.", _serverName]];
  return NO;
}

- (void) noteCertificateProblem: (ESecureCertificateProblem) theProblem text: (NSString *) theText
{
  _certificateProblem = theProblem;
  ASSIGN(_certificateProblemText, theText);
  [self setStatus: theText];
}

- (ESecureCertificateProblem) certificateProblem
{
  return _certificateProblem;
}

- (NSString *) certificateProblemText
{
  return _certificateProblemText;
}

- (BOOL) isSSL
{
  id connection = [_smtp connection];
  return connection != nil && [connection respondsToSelector: @selector(isSSL)] && [connection isSSL];
}

// TLS handshakes run nested inside the run loop and may block it. A watchdog timer, run by
// that nested loop too, shuts the socket down once the conversation has been idle for the
// time-out, so a stalled handshake fails instead of waiting for the TLS layer's own limit.
- (void) watchdog: (NSTimer *) theTimer
{
  if ([self waitIsOver] || ![self deadlinePassed])
    return;
  _timedOut = YES;
  id connection = [_smtp connection];
  if (connection != nil && [_smtp isConnected])
    shutdown([connection fd], SHUT_RDWR);
}

- (void) armWatchdog
{
  if (_watchdog != nil)
    return;
  _watchdog = [[NSTimer timerWithTimeInterval: 0.25 target: self selector: @selector(watchdog:)
                                     userInfo: nil repeats: YES] retain];
  [[NSRunLoop currentRunLoop] addTimer: _watchdog forMode: NSDefaultRunLoopMode];
}

- (BOOL) startImplicitTLS
{
  [self applyCertificateChoice];
  _tlsStarted = YES;
  const int result = [(CWTCPConnection *)[_smtp connection] startSSL];
  if (!_timedOut)
    _lastActivity = Now();
  return result >= 0 && !_timedOut;
}

- (void) startExplicitTLS
{
  [self applyCertificateChoice];
  _tlsStarted = YES;
  [_smtp startTLS];
}

// A server reply as text (UTF-8, else Latin-1), trimmed; nil for none.
static NSString *ReplyText(NSData *theReply)
{
  if (theReply == nil || [theReply length] == 0)
    return nil;
  NSString *text = [[[NSString alloc] initWithData: theReply encoding: NSUTF8StringEncoding] autorelease];
  if (text == nil)
    text = [[[NSString alloc] initWithData: theReply encoding: NSISOLatin1StringEncoding] autorelease];
  return [text stringByTrimmingCharactersInSet: [NSCharacterSet whitespaceAndNewlineCharacterSet]];
}

- (NSString *) lastResponseText
{
  return ReplyText([_smtp lastResponse]);
}

- (NSString *) replyBeforeHangUp
{
  return ReplyText([(SecureSMTPConnection *)_smtp unparsedRefusal]);
}

- (void) setStatus: (NSString *) theText
{
}

- (void) idleDeadlinePassed
{
}

// As the framework ends a failed STARTTLS handshake: the connection counts as lost.
- (void) tlsHandshakeFailed
{
  if (_tlsMode != ESecureTLSMode::implicitTLS)
    [self connectionLost: nil];
  else
    [self implicitTLSHandshakeFailed];
}

- (void) implicitTLSHandshakeFailed
{
  [self finish];
}

- (void) finish
{
  _done = YES;
}

- (BOOL) waitIsOver
{
  return _done;
}

- (void) guardCaughtException: (NSException *) theException
{
  [self setStatus: [NSString stringWithFormat: @"Error (%@): %@", [theException name], [theException reason]]];
  [self finish];
}

// Every callback and every byte counts as activity; the body runs guarded.
- (void) guard: (SEL) theBody with: (id) theArgument
{
  _lastActivity = Now();
  if (_done || ![self respondsToSelector: theBody])
    return;
  SecureGuardedPerform(self, theBody, theArgument);
}

- (void) connectionEstablished: (NSNotification *) n { [self guard: @selector(onConnectionEstablished:) with: n]; }
- (void) serviceInitialized: (NSNotification *) n { [self guard: @selector(onServiceInitialized:) with: n]; }
- (void) serviceReconnected: (NSNotification *) n { [self guard: @selector(onServiceReconnected:) with: n]; }
- (void) authenticationCompleted: (NSNotification *) n { [self guard: @selector(onAuthenticationCompleted:) with: n]; }
- (void) authenticationFailed: (NSNotification *) n { [self guard: @selector(onAuthenticationFailed:) with: n]; }
- (void) messageSent: (NSNotification *) n { [self guard: @selector(onMessageSent:) with: n]; }
- (void) messageNotSent: (NSNotification *) n { [self guard: @selector(onMessageNotSent:) with: n]; }
- (void) transactionInitiationFailed: (NSNotification *) n { [self guard: @selector(onTransactionFailed:) with: n]; }
- (void) recipientIdentificationFailed: (NSNotification *) n { [self guard: @selector(onTransactionFailed:) with: n]; }
- (void) transactionResetCompleted: (NSNotification *) n { [self guard: @selector(onTransactionResetCompleted:) with: n]; }
- (void) transactionResetFailed: (NSNotification *) n { [self guard: @selector(onTransactionResetFailed:) with: n]; }
- (void) connectionTimedOut: (NSNotification *) n { [self guard: @selector(onConnectionTimedOut:) with: n]; }
- (void) connectionLost: (NSNotification *) n { [self guard: @selector(onConnectionLost:) with: n]; }
- (void) connectionTerminated: (NSNotification *) n { [self guard: @selector(onConnectionTerminated:) with: n]; }
- (void) requestCancelled: (NSNotification *) n { [self guard: @selector(onRequestCancelled:) with: n]; }
- (void) service: (CWService *) theService receivedData: (NSData *) theData
{
  // The reply to STARTTLS starts the handshake right after this call; any conversation may
  // have changed the TLS settings since this one sent the command.
  if (_tlsStarted && ![self isSSL] && [_smtp lastCommand] == SMTP_STARTTLS)
    [self applyCertificateChoice];
  [self keepSessionTicket];
  [self guard: @selector(onReceivedData:) with: theData];
}
- (void) service: (CWService *) theService sentData: (NSData *) theData { _lastActivity = Now(); }

@end
