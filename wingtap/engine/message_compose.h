// Message composition: the exact bytes that follow the DATA command.
//
// Every function here is pure (no sockets, no files except the two small
// readers marked as such) and returns the bytes that go on the wire, so a
// session writes them as they are and a test compares them byte for byte.
//
// All input text is Shift-JIS (the record fields as they stand, without their
// terminating zero); everything produced is 7-bit: Japanese text goes out as
// ISO-2022-JP, in header lines as "=?ISO-2022-JP?B?...?=" encoded words
// (RFC 2047), the attachment's name as an RFC 2231 parameter and the attachment
// as base64.
//
// Header lines follow what today's receiving servers and readers expect:
// every encoded word is at most 75 characters and a self-contained
// ISO-2022-JP piece, encoded words stand apart from each other and from plain
// words by folding white space, and a line is folded (CRLF + blank) before it
// would pass 78 characters wherever a fold point exists. A plain ASCII word is
// never cut. Decoded by a reader that follows RFC 2047, a header reads back
// exactly as the Shift-JIS text was written, blanks included; a byte that has
// no ISO-2022-JP form becomes ".".
//
// What a session writes after DATA has been accepted, in this order:
//
//   FromHeaderLine(...)      one write; not written whole -> envelope code 41
//   ToHeaderLine(...)        one write; not written whole -> envelope code 42
//   SubjectHeaderLine(...)   one write; not written whole -> envelope code 43
//   DateHeaderLine(stamp) + MessageIdHeaderLine(NewMessageId(...))
//   then either
//     ComposePlainLayout(bodyText)                       (no attachment)
//   or
//     ComposeMultipartLayout(bodyText, name, bytes)      (with attachment)
//   and finally
//     kEndOfData ("\r\n.\r\n")
//
// The layouts do not include kEndOfData, so the session can count the bytes of
// the terminator on its own (the plain send reports them as its result).
//
// Before connecting, a session checks every value that goes into a command
// line or a header line with IsLineSafe / FirstUnsafeValue: a value holding CR,
// LF or NUL would end the line early and let its remainder be read as another
// command or header, so such a send is refused before any connection is made.
#pragma once

#include <cstddef>
#include <ctime>
#include <initializer_list>
#include <string>
#include <string_view>

namespace wingtap {

// Boundary of the multipart layout.
inline constexpr std::string_view kMultipartBoundary = "_MULTIPART_MIXED_";
// End of the mail data.
inline constexpr std::string_view kEndOfData = "\r\n.\r\n";
// Byte budget of one body piece for ConvertSjisToJis (see there).
inline constexpr size_t kJisPieceBudget = 1024;
// Number of attachment bytes encoded per base64 line (76 characters, the
// longest line RFC 2045 allows).
inline constexpr size_t kBase64LineInput = 57;
// Longest encoded word (RFC 2047) and longest header line (RFC 5322, without
// its CR LF) that the header lines produce.
inline constexpr size_t kMaxEncodedWord = 75;
inline constexpr size_t kMaxHeaderLine = 78;

// ---------------------------------------------------------------------------
// Safety of values that become part of a line

// True when the value holds no CR, LF or NUL byte, so that written into a
// command line ("USER %s", "MAIL FROM:<%s>", ...) or a header line it stays
// inside that one line.
bool IsLineSafe(std::string_view value);

// Index (0-based, in list order) of the first value that is not line safe, or
// -1 when all are safe. Convenient for checking a whole send at once:
//   FirstUnsafeValue({senderName, senderAddress, loginName, password,
//                     recipientName, recipientAddress, title})
int FirstUnsafeValue(std::initializer_list<std::string_view> values);

// ---------------------------------------------------------------------------
// Character handling

// Shift-JIS -> ISO-2022-JP. Converts from the start of source until the source
// ends (its size or a zero byte) or the budget is used up, and puts the result
// in out (replacing its contents). Returns the number of source bytes consumed.
//
// The budget counter starts at 10 and is tested before each source character;
// the conversion stops when it is greater than budget. An escape adds 3, a
// double-byte character 2, a single byte 1. The output always begins and ends
// in ASCII mode: ESC $ B opens a double-byte run, ESC ( B closes it (also at
// the stop, so a run cut by the budget is closed here and reopened by the next
// call). Single bytes 0x20-0x7E, CR, LF and TAB are copied; every other single
// byte (control bytes, 0x7F, 0x80, half-width katakana, 0xFD-0xFF) becomes ".".
// A lead byte at the very end is dropped but counted as consumed.
// A lead byte whose pair has no 7-bit JIS form is written as "." too: a second
// byte outside 0x40-0xFC is not part of the character (the lead byte alone
// becomes "." and the second byte is converted on its own); a lead byte of
// 0xF0-0xFC with a proper second byte is a character outside JIS X 0208 (the
// pair becomes one ".").
// With a budget of 1024 the output never exceeds 1022 bytes.
size_t ConvertSjisToJis(std::string_view source, std::string& out, size_t budget = kJisPieceBudget);

// Base64 with the standard alphabet and "=" padding, no line breaks.
std::string Base64EncodeBytes(std::string_view bytes);
// The same for text: stops at the first zero byte.
std::string Base64EncodeText(std::string_view text);

// ---------------------------------------------------------------------------
// Header lines (each written in one write; each ends in CR LF and may span
// folded lines)

// "From: <display name> <<senderAddress>>\r\n". The display name parses as
// exactly one name before the one address: an ASCII name stays as it is when it
// is plain words, and becomes a quoted-string (with '"' and '\\' escaped) when
// it holds specials ( , " ( ) < > @ : ; . [ ] \\ ) or blanks that a reader
// would not keep (leading, trailing, doubled, tabs); a name with Japanese text
// becomes encoded words, its plain ASCII words left as they are. An empty name
// gives "From: <senderAddress>\r\n". Bytes of the address that a header cannot
// hold (control bytes, bytes of 0x80 and above) become ".".
std::string FromHeaderLine(std::string_view senderName, std::string_view senderAddress);
// "To: ..." in the same way.
std::string ToHeaderLine(std::string_view recipientName, std::string_view recipientAddress);
// "Subject: <title>\r\n": plain ASCII words as they are, every word with
// Japanese text (with the ASCII characters glued to it) in encoded words; the
// blanks between two such words travel inside an encoded word, and so do
// leading and trailing blanks, which a reader would otherwise drop.
std::string SubjectHeaderLine(std::string_view title);

// True when line is one header line as the functions above make it: it ends
// in CR LF, every other CR LF in it is a fold (followed by a blank or a tab),
// and it holds no other CR, LF or NUL. A session that guards its writes against
// line breaks taken from a field checks a header line with this, since a
// folded line holds CR LF by design.
bool IsFoldedHeaderLine(std::string_view line);

// "Date: Mon, 04 Jan 2027 09:30:00 +0900\r\n": the stamp in local time with its
// numeric offset from UTC (RFC 5322 date-time), English day and month names
// whatever the locale.
std::string DateHeaderLine(time_t stamp);

// A new "<left@domain>" for one mail to one recipient: every call gives another
// one. The left part is made of the stamp, the process id, a counter of the
// process and random bits (letters, digits and dots only). The domain is the
// domain of the sender's address, or the machine's host name when the address
// has no usable domain (or "localhost" when that is not usable either).
std::string NewMessageId(time_t stamp, std::string_view senderAddressSjis);

// "Message-ID: " + messageId + "\r\n".
std::string MessageIdHeaderLine(std::string_view messageId);

// ---------------------------------------------------------------------------
// Body text

// The body text of a text file's bytes: everything up to the first zero byte.
std::string BodyTextFromFileBytes(std::string_view fileBytes);

// Reads a body text file (filesystem path) whole and returns its body text.
// False when the file cannot be read (out is then empty).
bool ReadBodyTextFile(const std::string& path, std::string& out);

// Replaces the placeholders in the Shift-JIS body text, in this order, each
// everywhere it occurs, case-sensitively: "%NAME" -> recipientName,
// "%MAILADDRESS" -> recipientAddress, "%DATE" -> stamp as "YYYY年MM月DD日",
// "%TIME" -> stamp as "HH時MM分" (local time, Shift-JIS). A later step also
// replaces placeholder text brought in by an earlier one.
std::string ReplacePlaceholders(std::string_view body, std::string_view recipientName,
                                std::string_view recipientAddress, time_t stamp);

// The text part: its two header lines, then the body converted to ISO-2022-JP
// in pieces of budget 1024, with every line of the converted stream that begins
// with "." given one more "." (line ends are kept as they are in the body).
std::string ComposeTextPart(std::string_view bodyText);

// ---------------------------------------------------------------------------
// Attachment

// The attachment name of a Shift-JIS path: the file name with its extension,
// without the folder (the text after the last '/').
std::string AttachmentNameOf(std::string_view sjisPath);

// Reads an attachment file (filesystem path) whole. False when it cannot be read.
bool ReadAttachmentFile(const std::string& path, std::string& out);

// The attachment part: its Content-Type, Content-Disposition and
// Content-Transfer-Encoding lines, an empty line, then the bytes in base64
// lines of 57 input bytes (76 characters), each ending in CR LF; only the last
// line is shorter and padded. Empty bytes give an empty part (no header lines
// at all). attachName is Shift-JIS (see AttachmentNameOf).
//
// An ASCII name goes out as quoted strings ('"' and '\\' escaped):
//   Content-Type: application/octet-stream; name="a.bin"
//   Content-Disposition: attachment;
//    filename="a.bin"
// Any other name goes out as RFC 2231 parameters in UTF-8 (the name's CP932
// characters, a byte that is not one becomes "."), percent-encoded, split into
// numbered continuations (name*0*=, name*1*=, ...) where one line would pass
// 78 characters, never inside a character:
//   Content-Type: application/octet-stream;
//    name*=UTF-8''%E8%B3%87%E6%96%99.pdf
//   Content-Disposition: attachment;
//    filename*=UTF-8''%E8%B3%87%E6%96%99.pdf
std::string ComposeAttachmentPart(std::string_view attachName, std::string_view bytes);

// ---------------------------------------------------------------------------
// Layouts (what follows the Date and Message-ID lines, without kEndOfData)

// Without attachment: "MIME-Version: 1.0", then the text part.
std::string ComposePlainLayout(std::string_view bodyText);

// With attachment: MIME-Version, the multipart Content-Type with the boundary,
// Content-Transfer-Encoding 7bit, the empty line and first boundary, the text
// part, the second boundary, the attachment part, the closing boundary.
std::string ComposeMultipartLayout(std::string_view bodyText, std::string_view attachName,
                                   std::string_view attachBytes);

// Everything a session writes after DATA, in one string: the From, To and
// Subject lines, the Date and Message-ID lines, the layout and the end of the
// data. For tests and benchmarks; a session writes the pieces itself so it can
// judge each write.
struct MailContent {
    std::string_view senderName;
    std::string_view senderAddress;
    std::string_view recipientName;
    std::string_view recipientAddress;
    std::string_view title;
    std::string_view bodyText;    // after placeholder replacement
    bool withAttachment = false;  // multipart layout
    std::string_view attachName;  // Shift-JIS file name with extension
    std::string_view attachBytes;
    time_t stamp = 0;            // the Date line
    std::string_view messageId;  // "<left@domain>" (see NewMessageId)
};
std::string ComposeMessage(const MailContent& mail);

}  // namespace wingtap
