// Whole deliveries per second: each mail logs in to POP3 on its own connection,
// logs out, opens its own SMTP connection and hands over one message, against
// fake servers on loopback threads of the same process.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "common/fixed_text.h"
#include "peers/fake_mail_server.h"
#include "support/temp_dir.h"
#include "wingtap/engine/mail_session.h"
#include "wingtap/store/sender_settings.h"

namespace {

// Prepares a server, the two mail files and both records once, so the timed loop holds only
// session construction and sending. The two registered benchmarks share this body and differ in
// the flag that picks the plain or multipart call. The benchmark argument sets the attachment size
// in bytes. Counters are filled in after the loop, once the server threads have been joined.
void RunSessions(benchmark::State& state, bool withAttachment) {
    // With keep false the server still counts mails but stores no commands or data, so memory does
    // not grow with the iterations.
    peers::MailResponder server({}, {}, /*keep=*/false);
    TempDir dir;
    std::string body;
    // Ten lines of 34 bytes and ten of 35 make a 690-byte body.
    for (int i = 0; i < 20; ++i) body += "This is line " + std::to_string(i) + " of the body text.\r\n";
    dir.Write("body.txt", body);
    dir.Write("attach.bin", std::string(static_cast<size_t>(state.range(0)), 'A'));

    wingtap::SenderSettings sender;
    std::memset(&sender, 0, sizeof sender);
    common::SetFieldText(sender.senderName, "Sender");
    common::SetFieldText(sender.senderAddress, "me@example.jp");
    common::SetFieldText(sender.pop3Server, server.pop3Address());
    common::SetFieldText(sender.smtpServer, server.smtpAddress());
    common::SetFieldText(sender.loginName, "alice");
    common::SetFieldText(sender.password, "secret");
    wingtap::SendRequest request;
    std::memset(&request, 0, sizeof request);
    common::SetFieldText(request.recipientName, "Recipient");
    common::SetFieldText(request.recipientAddress, "you@example.jp");
    common::SetFieldText(request.title, "Benchmark mail");
    common::SetFieldText(request.textFile, dir / "body.txt");
    if (withAttachment) common::SetFieldText(request.attachFile, dir / "attach.bin");

    for (auto _ : state) {
        wingtap::CMailSession session;
        const wingtap::MailSendResult result = withAttachment ? session.SendMultipartMail(sender, request)
                                                              : session.SendPlainMail(sender, request);
        // SkipWithError only marks the run as failed; the break is what leaves the loop.
        if (!result.Sent()) {
            state.SkipWithError(
                ("send failed with outcome " + std::to_string(static_cast<int>(result.outcome))).c_str());
            break;
        }
    }
    server.Stop();
    // kIsRate divides by the elapsed time: 500 iterations in 2 seconds show as 250.
    state.counters["mails_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["delivered"] = static_cast<double>(server.mailsAccepted());
}

void BM_PlainMailSession(benchmark::State& state) { RunSessions(state, false); }
void BM_MultipartMailSession(benchmark::State& state) { RunSessions(state, true); }

}  // namespace

// Real time is used because the servers work on other threads, which this thread's CPU time would
// miss.
BENCHMARK(BM_PlainMailSession)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MultipartMailSession)->Arg(10 * 1024)->UseRealTime()->Unit(benchmark::kMillisecond);
