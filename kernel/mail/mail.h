#pragma once
// Mail from the kernel, two ways. The class `qoxMail` attaches to the run's
// mail client or starts one, logs on with a profile (else through the
// profile dialog), sends at once, and when it is released logs off and
// quits the client it started; `getMailApplication` and `newMessage` are its
// procedures. The older set `xmLogin`, `xmSend` and `xmLogout` works on the
// run-wide `xmailer`.
//
// Failures of the mail client show no message: they come out only as an
// inactive object, a null `getMailApplication` or the result 1 of
// `xmLogin`. A message the client could not send, and `xmSend` or
// `xmLogout` without a logged-on `xmLogin`, raise RuntimeError.

#include <memory>
#include <string>

#include "platform/mail/mail_client.h"
#include "platform/runtime/run_context.h"

namespace quelvo {

class qoxMail {
 public:
  // Runs init with the profile.
  qoxMail(RunContext& ctx, const std::string& profile = "");
  qoxMail(const qoxMail&) = delete;
  qoxMail& operator=(const qoxMail&) = delete;
  // Runs destroy.
  ~qoxMail();

  // True while a log-on is believed to have succeeded.
  bool logon = false;

  // getMailApplication, then, when a client was obtained, getMailSession.
  void init(const std::string& profile);
  // Attaches to the running client; when there is none, starts one and
  // sets newapp.
  void getMailApplication();
  // Logs on with the profile (empty: the default account); when that fails,
  // through the profile dialog. logon says whether either succeeded.
  void getMailSession(const std::string& profile);
  // When this object started the client it holds: logs off (when logon)
  // and quits it. Forgets the client in every case.
  void exitMailApplication();
  // A client is held and logon is true.
  bool isActive() const;
  // When active, sends the message at once to the To, CC and BCC lists
  // (addresses separated by ";" or ","); the attachment is not used. When
  // not active, nothing.
  void newMessage(const std::string& to, const std::string& cc, const std::string& bcc, const std::string& subject,
                  const std::string& text, const std::string& attachment = "");
  void destroy();
  // A failure inside getMailApplication or exitMailApplication is ignored;
  // one inside getMailSession clears logon; any other is raised as a
  // RuntimeError with the number and the failure's reason.
  void error(int nError, const std::string& cMethod, int nLine);

 protected:
  std::shared_ptr<mail::MailClient> oapp;  // the mail client, or null
  bool newapp = false;                     // this object started it

 private:
  // Hands a failure of the client to error().
  void failed(const char* method, int line, const std::string& reason);

  RunContext& ctx_;
  std::string reason_;  // of the failure error() is handling
};

// A qoxMail object made with the profile when it is active, else null.
std::shared_ptr<qoxMail> getMailApplication(RunContext& ctx, const std::string& profile = "");

// The object's newMessage; a null object raises RuntimeError.
void newMessage(const std::shared_ptr<qoxMail>& oMail, const std::string& to, const std::string& cc,
                const std::string& bcc, const std::string& subject, const std::string& text,
                const std::string& attachment = "");

// The procedure set's run-wide client reference (ctx.slot<XMailerSlot>()).
struct XMailerSlot {
  std::shared_ptr<mail::MailClient> xmailer;
};

// Obtains the mail client into xmailer (the running one, else a new one) and
// logs on with the profile (empty: the default account), else through the
// profile dialog. 0 when logged on, 1 on failure.
int xmLogin(RunContext& ctx, const std::string& profile = "");

// Sends the message on xmailer to the To list only; cc, bcc and the
// attachment are not used. RuntimeError when xmLogin has not logged on or
// the message could not be sent.
void xmSend(RunContext& ctx, const std::string& to, const std::string& cc, const std::string& bcc,
            const std::string& subject, const std::string& text, const std::string& attachment = "");

// Logs off, quits the mail client (also one that was running before
// xmLogin) and releases xmailer. RuntimeError when xmLogin has not logged
// on, after releasing whatever client xmailer held.
void xmLogout(RunContext& ctx);

// The error handler of xmLogin: records the failure in the caller's result.
void xmhandler(int& result);

}  // namespace quelvo
