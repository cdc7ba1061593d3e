// Which recipient addresses go into RCPT TO and the To: line: one mailbox,
// nothing around it.
#include <gtest/gtest.h>

#include "wingtap/engine/mail_address.h"

using wingtap::IsSingleMailbox;

// The accepted rows come first; most of the refused ones differ from a good address in a single
// point, so a failure names the rule. Quoted local parts are refused although mail standards know
// them, and a bracketed host must hold a real address literal.
TEST(MailAddress, OneMailboxAndNothingMore) {
    struct Case {
        const char* address;
        bool accepted;
    } cases[] = {
        {"you@example.jp", true},
        {"first.last+tag@mail.example.co.jp", true},
        {"o'brien_{x}|y~z@example.com", true},
        {"user@localhost", true},
        {"user@[192.0.2.1]", true},
        {"user@[IPv6:2001:db8::1]", true},
        {"a-b@x-y.example", true},
        {"", false},
        {"<evil@x>", false},
        {"you@example.jp>", false},
        {"you@example.jp> NOTIFY=NEVER", false},
        {"a@x,evil@y", false},
        {"a@x evil@y", false},
        {"a@x;evil@y", false},
        {"a\t@x", false},
        {"a@x\tb", false},
        {"a@x\r\nRCPT TO:<evil@y>", false},
        {"a@x\n", false},
        {"a@b@c", false},
        {"no-at-sign", false},
        {"@example.jp", false},
        {"you@", false},
        {".you@example.jp", false},
        {"you.@example.jp", false},
        {"y..ou@example.jp", false},
        {"you@example..jp", false},
        {"you@.example.jp", false},
        {"you@example.jp.", false},
        {"you@-example.jp", false},
        {"you@example-.jp", false},
        {"you@exa_mple.jp", false},
        {"\"john doe\"@example.jp", false},
        {"you@[192.0.2.1", false},
        {"you@[a.b.c.d]", false},
        {"\x83\x65@example.jp", false},  // Shift-JIS bytes
        {"you@example.jp\0evil", true},  // as a C string: the zero ends it
    };
    for (const Case& c : cases) {
        // The brackets in the failure text make an empty address or a trailing blank visible.
        EXPECT_EQ(c.accepted, IsSingleMailbox(c.address)) << "[" << c.address << "]";
    }
    // The part before the @ may have 64 bytes; one more is refused.
    EXPECT_TRUE(IsSingleMailbox(std::string(64, 'a') + "@example.jp"));
    EXPECT_FALSE(IsSingleMailbox(std::string(65, 'a') + "@example.jp"));
    // A single domain label of 64 bytes is one too many, though the whole address is still short.
    EXPECT_FALSE(IsSingleMailbox("a@" + std::string(64, 'b') + ".jp"));
    // 254 bytes in all with every label short enough is the longest; 255 is too long.
    EXPECT_TRUE(IsSingleMailbox("a@" + std::string(252, 'b')
                                           .replace(60, 1, ".")
                                           .replace(120, 1, ".")
                                           .replace(180, 1, ".")
                                           .replace(240, 1, ".")));
    // The dots replace letters, so the length stays 2 + 253 = 255. The longest label has 60 bytes,
    // which leaves the total as the only reason to refuse.
    EXPECT_FALSE(IsSingleMailbox("a@" + std::string(253, 'b')
                                            .replace(60, 1, ".")
                                            .replace(120, 1, ".")
                                            .replace(180, 1, ".")
                                            .replace(240, 1, ".")));
}

TEST(MailAddress, RefusalShowsTheAddressWithoutItsControlCharacters) {
    const std::string text = wingtap::NotOneMailboxText("a@x\r\nevil@y");
    EXPECT_NE(std::string::npos, text.find("「a@x??evil@y」")) << text;
    EXPECT_EQ(std::string::npos, text.find_first_of("\r\n"));
}
