// The neighbour notice: the message bytes, the job taken from the bell's
// inputs, and the attempts against real loopback receivers.
#include "chimko/actions/neighbour_notice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <thread>

#include "chimko/actions/bell_text.h"
#include "support/bell_inputs_fixture.h"
#include "support/loopback_receiver.h"
#include "support/scheduler_test_doc.h"
#include "support/sjis_text.h"

namespace {

using chimko::ActionOutcome;
using chimko::NoticeMessage;
constexpr chimko::BellKind M = chimko::BellKind::Main;
constexpr chimko::BellKind P = chimko::BellKind::Pre;
using scheduler_test::T;
using testsupport::LoopbackReceiver;
using testsupport::LoopbackSocket;
using testsupport::SetUtf8;
using testsupport::Sjis;

struct MessageCase {
    int tool;
    int level;
    const char* expected;
};

// The tool number is padded to two digits and the level to four characters with the sign counted
// in, so 15 becomes 0015 and -1 becomes -001. The level 3999 fills the field with no padding.
TEST(NoticeMessage, ToolAndLevelDigits) {
    const MessageCase cases[] = {
        {2, 15, "#tOOLNUM=02$tOOLNUM #sENDER=S$sENDER #mESSAGE=M$mESSAGE #lEVEL=0015$lEVEL #lOGIC=2$lOGIC"},
        {0, -1, "#tOOLNUM=00$tOOLNUM #sENDER=S$sENDER #mESSAGE=M$mESSAGE #lEVEL=-001$lEVEL #lOGIC=2$lOGIC"},
        {4, 3999, "#tOOLNUM=04$tOOLNUM #sENDER=S$sENDER #mESSAGE=M$mESSAGE #lEVEL=3999$lEVEL #lOGIC=2$lOGIC"},
        {4, 0, "#tOOLNUM=04$tOOLNUM #sENDER=S$sENDER #mESSAGE=M$mESSAGE #lEVEL=0000$lEVEL #lOGIC=2$lOGIC"},
    };
    for (const MessageCase& c : cases) EXPECT_EQ(NoticeMessage(c.tool, "S", "M", c.level), c.expected);
}

// The text holds the very marker that closes its field, and the title and text hold double-byte
// characters. Since the expected bytes are plain concatenation, any escaping, re-encoding or use
// of the text as a format string would show as a difference.
TEST(NoticeMessage, ValuesAreSentUnchanged) {
    // Markers, percent signs, line ends and Shift-JIS bytes pass as they are.
    const std::string text = Sjis("予鈴\r\n本文 $mESSAGE %s %n 100%");
    const std::string title = Sjis("Chimko からのメッセージです");
    EXPECT_EQ(NoticeMessage(1, title, text, 7), "#tOOLNUM=01$tOOLNUM #sENDER=" + title + "$sENDER #mESSAGE=" +
                                                    text + "$mESSAGE #lEVEL=0007$lEVEL #lOGIC=2$lOGIC");
}

// Records each attempt, answering from a list (then 0), or passing it on to a
// real sender.
class RecordingSender : public chimko::INoticeSender {
public:
    struct Attempt {
        std::string host;
        uint16_t port;
        std::string bytes;
        int result;
    };
    std::vector<Attempt> attempts;
    std::vector<int> answers;
    // When set, this takes precedence over answers. The pointer is not owned, so the real sender
    // has to outlive the recorder.
    chimko::INoticeSender* real = nullptr;

    int Send(const std::string& host, uint16_t port, const std::string& bytes) override {
        int rc = 0;
        if (real != nullptr) {
            rc = real->Send(host, port, bytes);
        } else if (attempts.size() < answers.size()) {
            // The number of attempts recorded so far is the index of the next answer. With {10061,
            // -2, 0} the first call finds size 0 and returns 10061, the second returns -2, the
            // third 0.
            rc = answers[attempts.size()];
        }
        // Recording comes after the answer is chosen. Pushing first would raise the index by one
        // and skip the first answer.
        attempts.push_back({host, port, bytes, rc});
        return rc;
    }
};

// Setting 4 with the main-bell and pre-bell notices on, the clock at 07:30.
class NoticeTest : public testing::Test {
protected:
    testsupport::BellInputsFixture b;
    time_t now = T(2026, 3, 10, 7, 30);
    RecordingSender sender;
    std::vector<int> pauses;
    // Stands in for the wait between attempts: the length is noted and nothing sleeps, so tests
    // with three failures do not spend three seconds waiting.
    std::function<void(int)> pause = [this](int ms) { pauses.push_back(ms); };
    chimko::SocketNoticeSender real{5000};

    void SetUp() override {
        chimko::AlarmSetting& s = b.Setting(4);
        SetUtf8(s.title, "会議");
        SetUtf8(s.mainMessage, "第二会議室");
        s.mainNotifyEnabled = 1;
        common::SetFieldText(s.mainNotifyComputer, "127.0.0.1");
        // The main bell uses tool 2 and level 15, the pre-bell tool 1 and level -1. The pairs
        // differ so that a job built from the wrong bell's fields cannot produce the expected
        // bytes.
        s.mainNotifyTool = 2;
        s.mainNotifyLevel = 15;
        s.preNotifyEnabled = 1;
        common::SetFieldText(s.preNotifyComputer, "127.0.0.1");
        s.preNotifyTool = 1;
        s.preNotifyLevel = -1;
        SetUtf8(b.options.notifyTitle, "Chimko からのメッセージです");
    }
    chimko::AlarmSetting& S() { return b.Setting(4); }
    void UsePort(uint16_t port) { b.options.notifyPort = port; }
    // The setting and options are read at the moment of this call, so a test must change fields
    // and the port before it asks for the job.
    chimko::NoticeJob Job(chimko::BellKind kind) { return chimko::MakeNoticeJob(b.Bell(4, kind), now); }
    // The notice as the ring runs it: the job made, then sent.
    ActionOutcome Notify(chimko::INoticeSender& to, chimko::BellKind kind) {
        return chimko::RunNoticeJob(Job(kind), to, pause);
    }
    // Takes the tool, level and bell text from the live setting through the same BellText and
    // NoticeMessage functions. It therefore proves what is delivered, while
    // JobCarriesTheBellsFieldsAndText pins the wording with literals. Only the title is fixed
    // here. Call it before changing a setting whose old message is wanted.
    std::string Expected(chimko::BellKind kind) {
        const auto& s = S();
        return NoticeMessage(kind == P ? s.preNotifyTool : s.mainNotifyTool,
                             Sjis("Chimko からのメッセージです"), chimko::BellText(b.Bell(4, kind), now),
                             kind == P ? s.preNotifyLevel : s.mainNotifyLevel);
    }
};

TEST_F(NoticeTest, JobCarriesTheBellsFieldsAndText) {
    common::SetFieldText(S().preNotifyComputer, "neighbour-pc");
    UsePort(9912);
    const chimko::NoticeJob job = Job(P);
    EXPECT_TRUE(job.enabled);
    EXPECT_EQ(job.host, "neighbour-pc");
    EXPECT_EQ(job.port, 9912);
    // Spelled out in full instead of using Expected(P), so that an error in the bell text or the
    // message layout cannot cancel itself out on both sides.
    EXPECT_EQ(job.bytes, "#tOOLNUM=01$tOOLNUM #sENDER=" + Sjis("Chimko からのメッセージです") +
                             "$sENDER #mESSAGE=" +
                             Sjis("[予鈴]お時間ですょ ・・・ 設定番号:04 2026/03/10(火)  07:30\r\n会議") +
                             "$mESSAGE #lEVEL=-001$lEVEL #lOGIC=2$lOGIC");
}

TEST_F(NoticeTest, PortIsTheLow16BitsOfTheOption) {
    // Values outside 0 to 65535 are neither refused nor clamped. 70000 - 65536 leaves 4464, -1 has
    // all low bits set and gives 65535, and -65536 has its low 16 bits clear and gives 0.
    const struct {
        int32_t stored;
        uint16_t port;
    } cases[] = {{9912, 9912}, {65535, 65535},     {0, 0},        {65536, 0}, {70000, 4464}, {-1, 65535},
                 {-65536, 0},  {INT32_MAX, 65535}, {INT32_MIN, 0}};
    for (const auto& c : cases) {
        b.options.notifyPort = c.stored;
        EXPECT_EQ(Job(M).port, c.port) << c.stored;
    }
}

TEST_F(NoticeTest, AcceptingReceiverGetsTheMessageInOneAttempt) {
    LoopbackReceiver receiver;
    UsePort(receiver.port());
    // The recorder passes each call to the real socket sender, so the test can count attempts and
    // still check what arrives.
    sender.real = &real;
    EXPECT_EQ(Notify(sender, M), ActionOutcome::Ran);
    EXPECT_EQ(receiver.WaitForMessages(1), std::vector<std::string>{Expected(M)});
    EXPECT_EQ(sender.attempts.size(), 1u);
    EXPECT_TRUE(pauses.empty());
}

// Linux completes the connection in the kernel while the receiver is still
// asleep; what this shows is that a receiver that takes the connection and
// reads it late still gets the whole message in one attempt.
TEST_F(NoticeTest, ReceiverThatAcceptsLateStillGetsTheMessage) {
    LoopbackReceiver receiver({.acceptDelayMs = 100});
    UsePort(receiver.port());
    sender.real = &real;
    EXPECT_EQ(Notify(sender, P), ActionOutcome::Ran);
    EXPECT_EQ(receiver.WaitForMessages(1), std::vector<std::string>{Expected(P)});
    EXPECT_TRUE(pauses.empty());
}

TEST_F(NoticeTest, UnreachableNeighbourGetsThreeAttemptsAndThreePauses) {
    // Connecting to this port is refused. The object lives until the test ends, through all three
    // targets.
    LoopbackSocket refusing(false);
    struct Target {
        const char* computer;
        uint16_t port;
    } targets[] = {{"127.0.0.1", refusing.port()}, {"no-such-host.invalid", 9912}, {"", 9912}};
    for (const Target& target : targets) {
        SCOPED_TRACE(target.computer);
        common::SetFieldText(S().mainNotifyComputer, target.computer);
        UsePort(target.port);
        // A new recorder for each target starts the attempt count at zero. The pause list belongs
        // to the fixture and is shared, so it is cleared by hand below.
        RecordingSender recorder;
        recorder.real = &real;
        pauses.clear();
        EXPECT_EQ(Notify(recorder, M), ActionOutcome::Failed);
        ASSERT_EQ(recorder.attempts.size(), 3u);
        for (const auto& a : recorder.attempts) {
            EXPECT_NE(a.result, 0);
            EXPECT_EQ(a.host, target.computer);
            EXPECT_EQ(a.bytes, Expected(M));
        }
        // A pause follows the third failure too, although no attempt comes after it. That is why
        // there are three entries and not two.
        EXPECT_EQ(pauses, (std::vector<int>{1000, 1000, 1000}));
    }
}

TEST_F(NoticeTest, LaterAttemptThatSucceedsEndsTheNotice) {
    UsePort(9912);
    // Both a positive and a negative code count as failure and lead to another attempt; only 0
    // ends the notice as delivered.
    sender.answers = {10061, -2, 0};
    EXPECT_EQ(Notify(sender, P), ActionOutcome::Ran);
    EXPECT_EQ(sender.attempts.size(), 3u);
    // One pause follows each of the two failures and none follows the success.
    EXPECT_EQ(pauses, (std::vector<int>{1000, 1000}));
}

TEST_F(NoticeTest, DisabledNoticeMakesNoAttempt) {
    LoopbackReceiver receiver;
    UsePort(receiver.port());
    sender.real = &real;
    S().mainNotifyEnabled = 0;
    S().preNotifyEnabled = 2;  // only 1 means on
    EXPECT_EQ(Notify(sender, M), ActionOutcome::NotEnabled);
    EXPECT_EQ(Notify(sender, P), ActionOutcome::NotEnabled);
    EXPECT_FALSE(Job(M).enabled);
    // A disabled job carries no message, even though the computer, title and text of the setting
    // are still filled in.
    EXPECT_TRUE(Job(M).bytes.empty());
    EXPECT_TRUE(sender.attempts.empty());
    EXPECT_TRUE(pauses.empty());
    EXPECT_EQ(receiver.Connections(), 0u);
}

// The job is a copy: a worker thread can send it while the setting changes.
TEST_F(NoticeTest, JobRunsOnAnotherThreadWithoutTheSetting) {
    LoopbackReceiver receiver;
    UsePort(receiver.port());
    const chimko::NoticeJob job = Job(M);
    // Computed before the setting changes below, because Expected reads the live setting and would
    // otherwise describe the new title.
    const std::string expected = Expected(M);
    std::optional<ActionOutcome> result;
    std::thread worker([&] { result = chimko::RunNoticeJob(job, real, pause); });
    // These writes may overlap the send on the worker thread. That is allowed only because the job
    // shares no data with the setting; a job holding a pointer into it would make this a data
    // race.
    SetUtf8(S().title, "変更後");
    S().mainNotifyEnabled = 0;
    // The worker writes both result and pauses, so neither may be read before the join. If the
    // worker had set nothing, the empty optional would compare unequal to Ran.
    worker.join();
    EXPECT_EQ(result, ActionOutcome::Ran);
    EXPECT_EQ(receiver.WaitForMessages(1), std::vector<std::string>{expected});
}

}  // namespace
