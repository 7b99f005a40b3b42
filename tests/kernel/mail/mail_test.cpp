#include "kernel/mail/mail.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/mail/mail_client_wrapper.h"
#include "platform/mail/mail_slot.h"
#include "platform/mail/scripted_profile_dialog.h"
#include "platform/mail/smtp_client.h"
#include "platform/runtime/runtime_error.h"
#include "platform/ui/scripted_screen.h"
#include "tests/support/smtp_peer.h"

namespace quelvo {
namespace {

using mail::MailSlot;
using mail::ProfileEntry;

constexpr const char* kUser = "taller@torvik.test";
constexpr const char* kPassword = "Clave-9xR!t2-Torvik";
constexpr const char* kWrongPassword = "Clave-vieja-0000";
constexpr const char* kSubject = "Añadir información";
constexpr const char* kBody =
    "Estimado cliente:\n\nSu equipo ya está reparado; puede retirarlo en el depósito.\n"
    "Atención: el horario cambió a las 8:30.\n\nSaludos, el taller Ñandú\n";

// Every call the kernel makes on the mail client, with its answer and
// reason, as a tracing layer on the forwarding base would write them.
class Tracing : public mail::MailClientWrapper {
 public:
  Tracing(std::unique_ptr<mail::MailClient> target, std::vector<std::string>& trace)
      : MailClientWrapper(std::move(target)), trace_(trace) {}
  bool logon(std::string_view profile) override {
    return note("logon(" + std::string(profile) + ")", MailClientWrapper::logon(profile));
  }
  bool logonWithDialog() override { return note("logonWithDialog()", MailClientWrapper::logonWithDialog()); }
  void logoff() override {
    trace_.push_back("logoff()");
    MailClientWrapper::logoff();
  }
  bool send(const mail::Message& m) override {
    return note("send(" + m.to + " | " + m.cc + " | " + m.bcc + " | " + m.subject + ")", MailClientWrapper::send(m));
  }
  void quit() override {
    trace_.push_back("quit()");
    MailClientWrapper::quit();
  }

 private:
  bool note(const std::string& call, bool ok) {
    trace_.push_back(call + (ok ? " ok" : " failed: " + lastError()));
    return ok;
  }
  std::vector<std::string>& trace_;
};

class MailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::haveSmtpPeer()) GTEST_SKIP() << "/usr/bin/python3 with aiosmtpd is needed";
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string why;
    ASSERT_TRUE(peer_.start(
        std::filesystem::temp_directory_path() / ("quelvo-kmail-" + name + "-" + std::to_string(::getpid())), kUser,
        kPassword, &why))
        << why;
    Config config;
    config.set("mail.profile", "taller");
    config.set("mail.cafile", peer_.caFile().string());
    for (const char* p : {"taller", "viejo"}) {
      const std::string k = std::string("mail.") + p + ".";
      config.set(k + "url", peer_.url("smtp", "starttls"));
      config.set(k + "user", kUser);
      config.set(k + "password", std::string(p) == "taller" ? kPassword : kWrongPassword);
      config.set(k + "from", "Taller Torvik <taller@torvik.test>");
    }
    ctx_ = std::make_unique<RunContext>(screen_, config, std::filesystem::temp_directory_path());
    slot().dialog = &dialog_;
    slot().maker = [this](const Config& c, mail::ProfileDialog* d) {
      ++started_;
      return std::make_unique<Tracing>(std::make_unique<mail::SmtpClient>(c, d), trace_);
    };
  }
  void TearDown() override {
    // Nothing the kernel did may show a message of its own.
    EXPECT_TRUE(screen_.shown.empty());
    ctx_.reset();
  }

  MailSlot& slot() { return ctx_->slot<MailSlot>(); }
  RunContext& ctx() { return *ctx_; }
  bool serverSaw(const std::string& event) {
    for (const auto& e : peer_.events())
      if (e.find(" " + event) != std::string::npos) return true;
    return false;
  }

  testing::SmtpPeer peer_;
  ui::ScriptedScreen screen_;
  mail::ScriptedProfileDialog dialog_;
  std::unique_ptr<RunContext> ctx_;
  std::vector<std::string> trace_;
  int started_ = 0;
};

TEST_F(MailTest, AnObjectStartsAClientAndReleasingItLogsOffAndQuits) {
  ASSERT_EQ(slot().running(), nullptr);
  {
    qoxMail o(ctx(), "taller");
    EXPECT_TRUE(o.isActive());
    EXPECT_TRUE(o.logon);
    EXPECT_NE(slot().running(), nullptr) << "the started client is the run's running one";
    o.newMessage("ana@x.test", "", "", kSubject, kBody);
  }
  EXPECT_EQ(started_, 1);
  EXPECT_EQ(slot().running(), nullptr) << "quit with the object";
  EXPECT_EQ(trace_, (std::vector<std::string>{"logon(taller) ok", "send(ana@x.test |  |  | Añadir información) ok",
                                              "logoff()", "quit()"}));
  const std::string conn = peer_.connections().at(0);
  EXPECT_TRUE(peer_.waitFor(conn + " quit"));
  EXPECT_TRUE(peer_.waitFor(conn + " close"));
  EXPECT_EQ(peer_.messages().size(), 1u);

  // The same through the procedures.
  auto m = getMailApplication(ctx(), "taller");
  ASSERT_NE(m, nullptr);
  newMessage(m, "ana@x.test", "", "", kSubject, kBody);
  m.reset();
  EXPECT_EQ(slot().running(), nullptr);
  EXPECT_EQ(peer_.messages().size(), 2u);
}

TEST_F(MailTest, AnObjectMadeWhileTheRunHoldsAClientLeavesItRunning) {
  ASSERT_EQ(xmLogin(ctx(), "taller"), 0);
  auto held = slot().running();
  ASSERT_NE(held, nullptr);
  {
    auto o = getMailApplication(ctx(), "taller");
    ASSERT_NE(o, nullptr);
    newMessage(o, "ana@x.test", "", "", kSubject, kBody);
  }
  EXPECT_EQ(started_, 1) << "it attached instead of starting another";
  EXPECT_EQ(slot().running(), held);
  EXPECT_TRUE(held->loggedOn());
  EXPECT_FALSE(serverSaw("quit")) << "the session goes on";
  xmSend(ctx(), "bob@x.test", "", "", kSubject, kBody);
  xmLogout(ctx());
  EXPECT_EQ(slot().running(), nullptr) << "xmLogout quits also a client it attached to";
  EXPECT_EQ(peer_.connections().size(), 1u) << "one session for all of it";
  EXPECT_EQ(peer_.messages().size(), 2u);
}

TEST_F(MailTest, AWrongPasswordLeadsToTheProfileDialogWhoseCancelGivesAnInactiveObject) {
  {
    qoxMail o(ctx(), "viejo");
    EXPECT_FALSE(o.isActive());
    EXPECT_FALSE(o.logon);
    ASSERT_EQ(dialog_.shown.size(), 1u);
    EXPECT_EQ(dialog_.shown[0].server, peer_.url("smtp", "starttls"));
    EXPECT_EQ(dialog_.shown[0].user, kUser);
    // Inactive: sends nothing and raises nothing.
    EXPECT_NO_THROW(o.newMessage("ana@x.test", "", "", kSubject, kBody));
  }
  EXPECT_TRUE(serverSaw("auth-failed")) << "the password was checked at log-on";
  EXPECT_EQ(getMailApplication(ctx(), "viejo"), nullptr);
  EXPECT_EQ(dialog_.shown.size(), 2u);
  EXPECT_EQ(slot().running(), nullptr) << "the client an inactive object started is gone with it";
  EXPECT_TRUE(peer_.messages().empty());
  EXPECT_FALSE(serverSaw("mail"));

  // Answered with the right password, the dialog's account is used.
  dialog_.answers = {ProfileEntry{peer_.url("smtps", "smtps"), kUser, kPassword}};
  auto o = getMailApplication(ctx(), "viejo");
  ASSERT_NE(o, nullptr);
  newMessage(o, "ana@x.test", "", "", kSubject, kBody);
  EXPECT_EQ(peer_.messages().size(), 1u);
}

TEST_F(MailTest, NewMessageSendsToEveryLineWithTheBlindCopyOnlyInTheEnvelope) {
  auto o = getMailApplication(ctx(), "");
  ASSERT_NE(o, nullptr);
  newMessage(o, "Ana Pérez <ana@x.test>; bob@x.test", "carla@y.test,dario@y.test", "eva@z.test", kSubject, kBody,
             "/no/such/attachment.pdf");
  const auto m = peer_.messages();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].rcpt,
            (std::vector<std::string>{"ana@x.test", "bob@x.test", "carla@y.test", "dario@y.test", "eva@z.test"}));
  EXPECT_EQ(m[0].subject, kSubject);
  EXPECT_EQ(m[0].body, kBody);
  EXPECT_NE(m[0].headers.find("To: Ana Pérez <ana@x.test>, bob@x.test\n"), std::string::npos) << m[0].headers;
  EXPECT_NE(m[0].headers.find("Cc: carla@y.test, dario@y.test\n"), std::string::npos) << m[0].headers;
  EXPECT_EQ(m[0].raw.find("eva"), std::string::npos) << "the blind copy is in the envelope only";
  EXPECT_EQ(m[0].defects, "");
}

TEST_F(MailTest, XmLoginWithAnEmptyProfileUsesTheDefaultAccount) {
  EXPECT_EQ(xmLogin(ctx()), 0);
  EXPECT_EQ(xmLogin(ctx(), ""), 0);
  EXPECT_EQ(trace_.front(), "logon() ok") << "the empty text is passed as the profile";
  EXPECT_TRUE(dialog_.shown.empty());
  EXPECT_EQ(started_, 1) << "the second xmLogin attached to the running client";
  xmLogout(ctx());

  // A failed log-on goes to the dialog; its cancel is the result 1.
  EXPECT_EQ(xmLogin(ctx(), "viejo"), 1);
  EXPECT_EQ(dialog_.shown.size(), 1u);
  dialog_.answers = {ProfileEntry{peer_.url("smtp", "starttls"), kUser, kPassword}};
  EXPECT_EQ(xmLogin(ctx(), "viejo"), 0);
  xmLogout(ctx());
  ctx().config().set("mail.profile", "");
  EXPECT_EQ(xmLogin(ctx()), 1) << "no default account and the dialog cancelled";
}

TEST_F(MailTest, XmSendSendsToTheToRecipientOnly) {
  ASSERT_EQ(xmLogin(ctx(), ""), 0);
  xmSend(ctx(), "ana@x.test", "carla@y.test", "eva@z.test", kSubject, kBody, "adjunto.pdf");
  xmLogout(ctx());
  const auto m = peer_.messages();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].rcpt, std::vector<std::string>{"ana@x.test"});
  EXPECT_EQ(m[0].subject, kSubject);
  EXPECT_EQ(m[0].body, kBody);
  EXPECT_EQ(m[0].raw.find("carla"), std::string::npos);
  EXPECT_EQ(m[0].raw.find("eva"), std::string::npos);
  EXPECT_EQ(m[0].headers.find("\nCc:"), std::string::npos);
  const std::string conn = peer_.connections().at(0);
  EXPECT_TRUE(peer_.waitFor(conn + " quit"));
}

TEST_F(MailTest, XmSendAndXmLogoutWithoutALoggedOnXmLoginRaise) {
  struct Case {
    const char* fault;
    std::function<void()> before;
  } cases[] = {
      {"never logged in", [] {}},
      {"after xmLogout",
       [&] {
         ASSERT_EQ(xmLogin(ctx()), 0);
         xmLogout(ctx());
       }},
      {"after a failed xmLogin", [&] { ASSERT_EQ(xmLogin(ctx(), "viejo"), 1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    c.before();
    try {
      xmSend(ctx(), "ana@x.test", "", "", kSubject, kBody);
      ADD_FAILURE() << "xmSend raised nothing";
    } catch (const RuntimeError& e) {
      EXPECT_NE(std::string(e.what()).find("xmLogin"), std::string::npos) << e.what();
    }
    try {
      xmLogout(ctx());
      ADD_FAILURE() << "xmLogout raised nothing";
    } catch (const RuntimeError& e) {
      EXPECT_NE(std::string(e.what()).find("xmLogin"), std::string::npos) << e.what();
    }
    EXPECT_EQ(slot().running(), nullptr) << "no client is left behind";
  }
  EXPECT_TRUE(peer_.messages().empty());
}

TEST_F(MailTest, AMessageThatCannotGoRaisesAndAddsNoHeader) {
  auto o = getMailApplication(ctx(), "");
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(xmLogin(ctx()), 0);
  struct Case {
    std::function<void()> send;
    int number;
    const char* fault;
  } cases[] = {
      {[&] { newMessage(o, "ana@x.test\r\nBcc: eve@evil.test", "", "", kSubject, kBody); }, kErrOle,
       "a line break in To"},
      {[&] { newMessage(o, "ana@x.test", "", "x@y.test\nTo: eve@evil.test", kSubject, kBody); }, kErrOle,
       "a line break in BCC"},
      {[&] { xmSend(ctx(), "ana@x.test\r\nBcc: eve@evil.test", "", "", kSubject, kBody); }, kErrOle,
       "a line break in xmSend's To"},
      {[&] { newMessage(o, "nadie@refused.test", "", "", kSubject, kBody); }, kErrOle,
       "a recipient the server refuses"},
      {[&] { newMessage(nullptr, "ana@x.test", "", "", kSubject, kBody); }, kErrNotAnObject, "no object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    try {
      c.send();
      ADD_FAILURE() << "nothing raised";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), c.number) << e.what();
    }
  }
  EXPECT_TRUE(peer_.messages().empty());
  newMessage(o, "ana@x.test", "", "", "Hola\r\nBcc: eve@evil.test", kBody);
  const auto m = peer_.messages();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].rcpt, std::vector<std::string>{"ana@x.test"});
  EXPECT_EQ(m[0].headers.find("\nBcc:"), std::string::npos) << m[0].headers;
  xmLogout(ctx());
}

TEST_F(MailTest, ThePasswordIsInNoOutputErrorTextOrTrace) {
  std::vector<std::string> errors;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  dialog_.answers = {std::nullopt, ProfileEntry{peer_.url("smtp", "starttls"), kUser, kPassword}};
  { qoxMail bad(ctx(), "viejo"); }
  {
    qoxMail good(ctx(), "viejo");
    good.newMessage("ana@x.test", "", "", kSubject, kBody);
    try {
      good.newMessage("nadie@refused.test", "", "", kSubject, kBody);
    } catch (const RuntimeError& e) {
      errors.push_back(e.what());
    }
  }
  EXPECT_EQ(xmLogin(ctx(), "viejo"), 1);
  for (auto step : {+[](RunContext& c) { xmSend(c, "ana@x.test", "", "", kSubject, kBody); },
                    +[](RunContext& c) { xmLogout(c); }}) {
    try {
      step(ctx());
    } catch (const RuntimeError& e) {
      errors.push_back(e.what());
    }
  }
  const std::string out = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(errors.size(), 3u);
  EXPECT_GE(trace_.size(), 8u);
  for (const char* secret : {kPassword, kWrongPassword}) {
    EXPECT_EQ(out.find(secret), std::string::npos) << out;
    for (const auto& e : errors) EXPECT_EQ(e.find(secret), std::string::npos) << e;
    for (const auto& t : trace_) EXPECT_EQ(t.find(secret), std::string::npos) << t;
    for (const auto& s : screen_.shown) EXPECT_EQ(s.text.find(secret), std::string::npos);
  }
  EXPECT_EQ(peer_.messages().size(), 1u);
  EXPECT_EQ(peer_.messages()[0].raw.find(kPassword), std::string::npos);
}

}  // namespace
}  // namespace quelvo
