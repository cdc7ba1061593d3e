// Composing a mail with a 10 MB attachment: the whole multipart message as it
// goes on the wire. Throughput is counted in attachment bytes. And the header
// lines of one member of a group send (names, subject, Date, a new
// Message-ID), with a floor to compare them with: the same texts copied into
// lines without any encoding.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "wingtap/engine/message_compose.h"

namespace {

const std::string& Attachment() {
    static const std::string bytes = [] {
        std::string b(10 * 1024 * 1024, '\0');
        std::mt19937_64 rng(10);
        for (size_t i = 0; i + 8 <= b.size(); i += 8) {
            const uint64_t v = rng();
            b.replace(i, 8, reinterpret_cast<const char*>(&v), 8);
        }
        return b;
    }();
    return bytes;
}

// Shift-JIS body of about 4 KB with Japanese lines and a placeholder.
std::string Body() {
    std::string line =
        "%NAME \x97\x6c\x81\x41\x96\x7b\x93\xfa\x82\xcc\x89\xef\x8b\x63\x82\xcd %TIME "
        "\x82\xa9\x82\xe7\x82\xc5\x82\xb7\x81\x42\r\n";
    std::string body;
    while (body.size() < 4096) body += line;
    return body;
}

void BM_ComposeMultipart10MB(benchmark::State& state) {
    const std::string& attach = Attachment();
    const std::string body = wingtap::ReplacePlaceholders(Body(), "\x8e\x52\x93\x63", "taro@example.jp", 0);
    const std::string subject = "\x89\xef\x8b\x63 weekly";
    wingtap::MailContent m;
    m.senderName = "\x8e\x52\x93\x63 \x91\xbe\x98\x59";
    m.senderAddress = "taro@example.jp";
    m.recipientName = "Hanako";
    m.recipientAddress = "hanako@example.jp";
    m.title = subject;
    m.bodyText = body;
    m.withAttachment = true;
    m.attachName = "report.bin";
    m.attachBytes = attach;
    m.stamp = 1799022600;
    m.messageId = "<1799022600.4242.1.0123456789abcdef@example.jp>";
    size_t wireBytes = 0;
    for (auto _ : state) {
        std::string wire = wingtap::ComposeMessage(m);
        wireBytes = wire.size();
        benchmark::DoNotOptimize(wire.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(attach.size()));
    state.counters["wire_bytes"] = static_cast<double>(wireBytes);
}
BENCHMARK(BM_ComposeMultipart10MB)->Unit(benchmark::kMillisecond);
// One compose in a process that has not composed before (the memory of the
// message is fresh, as in a send): run this one alone with --benchmark_filter=Once.
BENCHMARK(BM_ComposeMultipart10MB)
    ->Name("BM_ComposeMultipart10MB_Once")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The attachment part alone (what a session writes after the text part).
void BM_AttachmentPart10MB(benchmark::State& state) {
    const std::string& attach = Attachment();
    for (auto _ : state) {
        std::string part = wingtap::ComposeAttachmentPart("report.bin", attach);
        benchmark::DoNotOptimize(part.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(attach.size()));
}
BENCHMARK(BM_AttachmentPart10MB)->Unit(benchmark::kMillisecond);

// What a send does for the attachment: read the file, then build the part.
void BM_ReadAndComposeAttachment10MB(benchmark::State& state) {
    char path[] = "/tmp/compose-bench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    close(fd);
    std::ofstream(path, std::ios::binary) << Attachment();
    for (auto _ : state) {
        std::string bytes;
        if (!wingtap::ReadAttachmentFile(path, bytes)) state.SkipWithError("read failed");
        std::string part = wingtap::ComposeAttachmentPart("report.bin", bytes);
        benchmark::DoNotOptimize(part.data());
    }
    std::remove(path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(Attachment().size()));
}
BENCHMARK(BM_ReadAndComposeAttachment10MB)->Unit(benchmark::kMillisecond);

// Header texts as long as their fields allow, Japanese with blanks and ASCII.
struct HeaderTexts {
    std::string name, title;
    HeaderTexts() {
        const std::string piece = "\x8e\x52\x93\x63 \x91\xbe\x98\x59 Report_2027 ";  // 山田 太郎 Report_2027
        while (name.size() + piece.size() <= 127) name += piece;
        while (title.size() + piece.size() <= 255) title += piece;
    }
};

void BM_MemberHeaderLines(benchmark::State& state) {
    const HeaderTexts t;
    size_t bytes = 0;
    for (auto _ : state) {
        std::string lines = wingtap::FromHeaderLine(t.name, "taro@example.jp");
        lines += wingtap::ToHeaderLine(t.name, "hanako@example.jp");
        lines += wingtap::SubjectHeaderLine(t.title);
        lines += wingtap::DateHeaderLine(1799022600) +
                 wingtap::MessageIdHeaderLine(wingtap::NewMessageId(1799022600, "taro@example.jp"));
        bytes = lines.size();
        benchmark::DoNotOptimize(lines.data());
    }
    state.counters["line_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_MemberHeaderLines);

// The floor: the same header texts copied into their lines, nothing encoded.
void BM_MemberHeaderLinesCopiedFloor(benchmark::State& state) {
    const HeaderTexts t;
    for (auto _ : state) {
        std::string lines = "From: " + t.name + " <taro@example.jp>\r\n";
        lines += "To: " + t.name + " <hanako@example.jp>\r\n";
        lines += "Subject: " + t.title + "\r\n";
        lines += "Date: Mon, 04 Jan 2027 09:30:00 +0900\r\nMessage-ID: <1799022600.4242.1@example.jp>\r\n";
        benchmark::DoNotOptimize(lines.data());
    }
}
BENCHMARK(BM_MemberHeaderLinesCopiedFloor);

}  // namespace
