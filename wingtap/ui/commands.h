// The command numbers of Wingtap's menu, form buttons and start modes, named
// once so that the frame, the form, the timer sequence and the tests agree.
#pragma once

namespace wingtap {

enum class WingtapCommand : int {
    // Main frame.
    Options = 32771,         // options dialog
    SupportPage = 32772,     // open the support web page
    SenderSettings = 32773,  // sender settings dialog
    OpenDataFolder = 32774,  // the data folder (all of Wingtap's files) in the file browser
    EditMainBook = 32775,    // address-book dialog, mode 1
    EditGroupBook = 32776,   // group book chooser, then mode 11
    ViewLogFile = 32778,     // log file chooser, then open
    ViewKeptCopy = 32779,    // kept copy chooser, then open
    About = 57664,           // version dialog
    Exit = 57665,            // close request
    // Send form.
    ChooseFromGroupBook = 32777,  // group book chooser, then mode 10
    CloseButton = 1006,           // "終了"
    ChooseFromMainBook = 1008,    // "宛先・メインアドレス帳", mode 0
    SendButton = 1009,            // "送信"
    ChooseTextFile = 1010,        // "送信テキストファイル名"
    OpenTextFile = 1011,          // "閲覧/編集" of the body text
    ChooseAttachment = 1012,      // "送信添付ファイル名"
    OpenAttachment = 1013,        // "閲覧/編集" of the attachment
};

}  // namespace wingtap
