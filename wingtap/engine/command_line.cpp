#include "wingtap/engine/command_line.h"

#include <sys/stat.h>
#include <algorithm>
#include <cstring>

#include "common/fixed_text.h"
#include "platform/qt_options.h"
#include "wingtap/store/send_info_format.h"
#include "wingtap/store/wingtap_doc.h"

namespace wingtap {

namespace {

constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";

// In the order they are tested: a later one that is present replaces an earlier one.
struct StartSwitch {
    std::string_view text;
    StartMode mode;
};
// Position in this table decides, not position in the text: "/option /maddropen" and "/maddropen
// /option" both give Options.
constexpr StartSwitch kStartSwitches[] = {
    {"/maddropen", StartMode::EditMainBook},
    {"/gaddropen", StartMode::EditGroupBook},
    {"/maddrselect", StartMode::ChooseFromMainBook},
    {"/gaddrselect", StartMode::ChooseFromGroupBook},
    {"/option", StartMode::Options},
    {"/sender", StartMode::SenderSettings},
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the caller's text, so it must not outlive it. Text of white space
// alone gives an empty view.
std::string_view Trim(std::string_view s) {
    size_t first = s.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos) return {};
    size_t last = s.find_last_not_of(kWhiteSpace);
    return s.substr(first, last - first + 1);
}

// End of the send-info path that starts at begin: the next blank followed by
// "/", or the end of the text.
size_t PathEnd(std::string_view text, size_t begin) {
    // For "/tmp/my dir/x.txt /sendon" the blank before "dir" is passed over, and the one before
    // "/sendon" ends the path. Of two blanks before a "/", the first stays in the path until Trim
    // removes it.
    for (size_t i = begin; i + 1 < text.size(); ++i) {
        if (IsBlank(text[i]) && text[i + 1] == '/') return i;
    }
    return text.size();
}

// The text with the send-info path cut out (what the switches are searched
// in), and the path as written (trimmed).
struct CutText {
    bool sendInfoGiven = false;
    std::string_view path;
    std::string switches;
};

CutText CutSendInfoPath(std::string_view text) {
    CutText cut;
    cut.switches = std::string(text);
    const size_t key = text.find(kSendInfoSwitch);
    if (key == std::string_view::npos) return cut;
    cut.sendInfoGiven = true;
    size_t begin = key + kSendInfoSwitch.size();
    // Blanks before the path are skipped first, so "/sendinf= /tmp/x" is a path.
    while (begin < text.size() && IsBlank(text[begin])) ++begin;
    const size_t end = PathEnd(text, begin);
    cut.path = Trim(text.substr(begin, end - begin));
    cut.switches = std::string(text.substr(0, begin)) + " " + std::string(text.substr(end));
    return cut;
}

// Every switch that a word beginning with "/" may be made of.
constexpr std::string_view kSlashSwitches[] = {
    "/maddropen", "/gaddropen", "/maddrselect",  "/gaddrselect", "/option",
    "/sender",    kQuitSwitch,  kSendInfoSwitch, kSendOnSwitch,
};

// The word is made of Wingtap's switches alone ("/sendon/quit" too, since
// the switches are found anywhere in the text).
bool IsMadeOfSwitches(std::string_view word) {
    while (!word.empty()) {
        size_t longest = 0;
        for (std::string_view s : kSlashSwitches) {
            if (word.starts_with(s)) longest = std::max(longest, s.size());
        }
        if (longest == 0) return false;
        word.remove_prefix(longest);
    }
    return true;
}

// stat follows symbolic links, so a link to a regular file counts, while a folder does not.
bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string JoinArguments(int argc, const char* const* argv) {
    std::string text;
    // argv[0], the program name, is left out. No quotes are added, so an argument with a blank
    // inside reads like two arguments.
    for (int i = 1; i < argc; ++i) {
        if (i > 1) text += ' ';
        text += argv[i];
    }
    return text;
}

CommandLineRequest ParseCommandLine(std::string_view text, const std::string& dataFolder) {
    CommandLineRequest req;
    if (text.empty()) return req;

    // The path is cut out before the switches are searched, so that a folder
    // name inside it cannot turn a switch on.
    const CutText cut = CutSendInfoPath(text);
    const std::string& switches = cut.switches;
    if (cut.sendInfoGiven) {
        req.sendInfoGiven = true;
        std::string full =
            cut.path.starts_with('/') ? std::string(cut.path) : dataFolder + std::string(cut.path);
        if (full.size() > kSendInfoPathMax) {
            req.sendInfoTooLong = true;
        } else {
            req.sendInfoPath = std::move(full);
        }
    }

    for (const StartSwitch& s : kStartSwitches) {
        if (switches.find(s.text) != std::string::npos) req.startMode = s.mode;
    }
    req.quitAfter = switches.find(kQuitSwitch) != std::string::npos;
    req.sendOnGiven = switches.find(kSendOnSwitch) != std::string::npos;
    req.sendOn = req.sendOnGiven && IsRegularFile(req.sendInfoPath);
    return req;
}

void ApplyCommandLine(const CommandLineRequest& request, CWingtapDoc& doc) { doc.commandLine = request; }

// commandLineText must be filled in before this call. The returned request also carries
// sendOnGiven, sendInfoGiven and sendInfoTooLong, which are not written to the document.
CommandLineRequest ApplyCommandLine(CWingtapDoc& doc) {
    CommandLineRequest req = ParseCommandLine(doc.commandLineText, doc.DataFolder());
    ApplyCommandLine(req, doc);
    return req;
}

std::vector<std::string> UnknownSwitches(std::string_view text) {
    std::vector<std::string> unknown;
    const std::string words = CutSendInfoPath(text).switches;
    bool valueNext = false;  // the word after a Qt option that takes a value
    size_t i = 0;
    while (i < words.size()) {
        if (IsBlank(words[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < words.size() && !IsBlank(words[end])) ++end;
        const std::string_view word = std::string_view(words).substr(i, end - i);
        i = end;
        if (valueNext) {
            valueNext = false;
            continue;
        }
        if (word.starts_with('/')) {
            if (!IsMadeOfSwitches(word)) unknown.emplace_back(word);
        } else if (word.size() > 1 && word[0] == '-') {
            if (word == "--help" || word == "--version") continue;
            bool attached = false;
            const platform::QtOption* qt = platform::QtOptionOf(word, &attached);
            if (!qt) {
                unknown.emplace_back(word);
            } else {
                valueNext = qt->takesValue && !attached;
            }
        }
    }
    return unknown;
}

std::string UnknownSwitchMessage(const std::string& word) {
    return "不明なスイッチ \"" + word + "\" です (使えるスイッチは --help で表示します)";
}

// Switch names and the 255-byte limit are typed out here, so a change to kStartSwitches or
// kSendInfoPathMax needs one in this text too.
std::string CommandLineHelpText() {
    return "使い方: Wingtap [スイッチ...]\n"
           "  --help            この説明を表示して終了します\n"
           "  --version         バージョンを表示して終了します\n"
           "  /maddropen        メインアドレス帳を編集します\n"
           "  /gaddropen        グループアドレス帳を選んで編集します\n"
           "  /maddrselect      メインアドレス帳から宛先を選びます\n"
           "  /gaddrselect      グループアドレス帳から宛先を選びます\n"
           "  /option           環境設定を開きます\n"
           "  /sender           発送元設定を開きます\n"
           "  /quit             処理が終わったら終了します\n"
           "  /sendinf=パス     送信情報ファイルを読み込んで送信フォームに入れます\n"
           "  /sendon           送信情報ファイルの内容を送信します(ファイルがあるときだけ)\n"
           "\n"
           "/sendinf= のパスは、次の「空白に続く /」の手前まで(なければ行末まで)で、\n"
           "前後の空白は取り除かれます。/ で始まるパスはそのまま使い、それ以外は\n"
           "データフォルダー(下記)からの相対パスです。255 バイトを超えるパスは使いません。\n"
           "例: Wingtap /sendinf=WtpSendInf.txt /sendon /quit\n"
           "    Wingtap /sendinf=/tmp/my dir/x.txt /sendon\n";
}

}  // namespace wingtap
