// The framework's connection with an 8-bit body declaration (see SecureSMTPConnection.h).
#import "SecureSMTPConnection.h"

#import <Pantomime/NSData+Extensions.h>

#include <gnutls/crypto.h>

#include <cstdarg>
#include <cstdio>

namespace {

NSData *UTF8Bytes(NSString *theText)
{
  NSData *bytes = [theText dataUsingEncoding: NSUTF8StringEncoding];
  return bytes != nil ? bytes : [NSData data];
}

// RFC 4616: authorization identity (none), NUL, user, NUL, password, each as its UTF-8 bytes.
NSData *PlainCredentials(NSString *theUser, NSString *thePassword)
{
  NSMutableData *credentials = [NSMutableData dataWithLength: 1];
  [credentials appendData: UTF8Bytes(theUser)];
  [credentials increaseLengthBy: 1];
  [credentials appendData: UTF8Bytes(thePassword)];
  return credentials;
}

// RFC 2195: the user, a space and the HMAC-MD5 of the challenge keyed by the password, in
// lower-case hex; nil when the digest cannot be made.
NSData *CramMD5Answer(NSString *theUser, NSString *thePassword, NSData *theChallenge)
{
  NSData *key = UTF8Bytes(thePassword);
  unsigned char digest[16];
  if (gnutls_hmac_fast(GNUTLS_MAC_MD5, [key bytes], [key length], [theChallenge bytes], [theChallenge length],
                       digest) != 0)
    return nil;
  NSMutableData *answer = [NSMutableData dataWithData: UTF8Bytes(theUser)];
  char hex[2 * sizeof digest + 2] = " ";
  for (size_t i = 0; i < sizeof digest; ++i)
    std::snprintf(hex + 1 + 2 * i, 3, "%02x", digest[i]);
  [answer appendBytes: hex length: 2 * sizeof digest + 1];
  return answer;
}

} // namespace

@implementation SecureSMTPConnection

- (void) setDeclares8BitBody: (BOOL) theFlag
{
  _declares8BitBody = theFlag;
}

- (void) setHoldsEvents: (BOOL) theFlag
{
  _holdsEvents = theFlag;
}

- (void) receivedEvent: (void *) theData
                  type: (RunLoopEventType) theType
                 extra: (void *) theExtra
               forMode: (NSString *) theMode
{
  if (_holdsEvents)
    return;
  [super receivedEvent: theData type: theType extra: theExtra forMode: theMode];
}

- (void) updateRead
{
  _bytesBeforeRead = [_rbuf length];
  [super updateRead];
  // Between passes nothing read counts as unparsed.
  _bytesBeforeRead = [_rbuf length];
}

// The base64 answer to the server's "334" challenge that theData (the framework's answer) stands
// for; nil for any other write.
- (NSData *) challengeAnswerReplacing: (NSData *) theData
{
  if ((_lastCommand != SMTP_AUTH_PLAIN && _lastCommand != SMTP_AUTH_CRAM_MD5) || [theData length] <= 2
      || [_responsesFromServer count] == 0)
    return nil;
  NSData *challenge = [_responsesFromServer lastObject];
  if (![challenge hasCPrefix: "334"])
    return nil;
  NSData *answer = nil;
  if (_lastCommand == SMTP_AUTH_PLAIN)
    answer = PlainCredentials(_username, _password);
  else if ([challenge length] > 4)
    answer = CramMD5Answer(_username, _password, [[challenge subdataFromIndex: 4] decodeBase64]);
  return [answer encodeBase64WithLineLength: 0];
}

// The framework answers a PLAIN or CRAM-MD5 challenge with as many bytes of the UTF-8 credentials
// as the strings have characters, so a password outside ASCII reaches the server cut short. The
// answer is made here whole instead; LOGIN sends the whole strings and needs no help.
- (void) writeData: (NSData *) theData
{
  NSData *answer = [self challengeAnswerReplacing: theData];
  [super writeData: (answer != nil ? answer : theData)];
}

- (NSData *) unparsedRefusal
{
  const char *bytes = (const char *)[_rbuf bytes];
  const NSUInteger first = MIN(_bytesBeforeRead, [_rbuf length]);
  NSUInteger whole = [_rbuf length];
  while (whole > first && bytes[whole - 1] != '\n')
    --whole;
  if (whole == first)
    return nil;
  NSUInteger start = whole - 1;
  while (start > first && bytes[start - 1] != '\n')
    --start;
  if (bytes[start] != '4' && bytes[start] != '5')
    return nil;
  return [NSData dataWithBytes: bytes + start length: whole - start];
}

// Every command the framework sends passes here; the MAIL command gets the BODY parameter.
- (void) sendCommand: (SMTPCommand) theCommand arguments: (NSString *) theFormat, ...
{
  va_list arguments;
  va_start(arguments, theFormat);
  NSString *text = [[NSString alloc] initWithFormat: theFormat arguments: arguments];
  va_end(arguments);
  if (theCommand == SMTP_MAIL && _declares8BitBody)
    {
      NSString *declared = [text stringByAppendingString: @" BODY=8BITMIME"];
      [text release];
      text = [declared retain];
    }
  [super sendCommand: theCommand arguments: @"%@", text];
  [text release];
}

@end

BOOL SecureHolds8BitData(const std::string &theData)
{
  for (const unsigned char c : theData)
    {
      if (c > 0x7F)
        return YES;
    }
  return NO;
}
