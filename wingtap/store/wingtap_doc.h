// CWingtapDoc: everything Wingtap keeps between runs (the sender settings, the
// transport settings and the options, each in its own file in the data
// folder), the program and data folders, the "log" and "keep" folders of the
// send log and kept copies, and the members that the command line sets.
//
// The document shows nothing: its loads and saves return what happened, with
// the message for the user, and the windows show it through the prompt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"
#include "wingtap/store/command_line_request.h"
#include "wingtap/store/data_folders.h"
#include "wingtap/store/mail_options.h"
#include "wingtap/store/mail_transport.h"
#include "wingtap/store/mail_transport_file.h"
#include "wingtap/store/password_vault.h"
#include "wingtap/store/sender_settings.h"

namespace wingtap {

enum class MailOptionsLoadResult {
    Loaded,        // the file was read
    Defaults,      // no file: defaults, no message
    WrongVersion,  // wrong size: the version message (a warning), defaults kept
    Failed,        // unreadable after the size check: defaults kept, no message
};

struct MailOptionsLoad {
    MailOptionsLoadResult result = MailOptionsLoadResult::Defaults;
    common::Status status;  // the version message with WrongVersion
};

// What the writes of a normal program end returned, in their order.
struct ExitWrites {
    common::Status sender;   // the sender settings file
    common::Status options;  // the options file
    explicit operator bool() const { return sender.ok() && options.ok(); }
};

class CWingtapDoc {
public:
    // Creates the document: the program folder from the executable's path and
    // the data folder, defaults, the options file, the sender settings file,
    // the transport settings file, then the data folder and its "keep" and
    // "log" folders when missing. What the user must be told about the files
    // read is kept in LoadProblems(). commandLine is the text after the program
    // name; it is kept in commandLineText for the command-line steps. The key
    // scrambles the sender and transport settings files (the build's key by
    // default). dataFolder (ending with '/') is where the files are; by default
    // the one common::DataFolderFor chooses for the executable's folder.
    explicit CWingtapDoc(const std::string& exePath, const std::string& commandLine = {},
                         const ScrambleKey& key = BuildScrambleKey(ScrambleKeySource()),
                         const std::optional<std::string>& dataFolder = std::nullopt);
    CWingtapDoc(const CWingtapDoc&) = delete;
    CWingtapDoc& operator=(const CWingtapDoc&) = delete;

    SenderSettings sender = {};
    // Encryption, SMTP AUTH and the POP3 login choice; the defaults are the
    // clear POP3 login before plain SMTP.
    MailTransportSettings transport;
    MailOptions options = {};
    char programFolder[256] = {};  // Shift-JIS form of the program folder, ending with '/'

    // What the command line asks for, as it was read (nothing until it is
    // applied, see wingtap/engine/command_line.h). The form's automatic
    // sequence (wingtap/engine/auto_sequence.h) carries it out and keeps its
    // own state.
    CommandLineRequest commandLine;
    std::string commandLineText;

    // What the start-up did with the files that the user should know of
    // without being asked anything (UTF-8, one sentence each): a file that was
    // not read because it is not a regular file, a file holding a password
    // whose permissions were narrowed. The send form shows them in its status
    // line.
    std::vector<std::string> startupNotes;

    // Reads "Wingtap.cfg": exactly 776 bytes are read over the options; no
    // file keeps the defaults silently; any other size gives the version
    // message and keeps the defaults.
    MailOptionsLoad LoadOptions();
    // Reads "SenderInf.wtp": exactly 896 bytes are unscrambled over the
    // settings; any other size leaves them empty, without a message.
    bool LoadSenderSettings();
    // Writes the scrambled settings (a new file gets permissions 0600). The
    // record in memory stays as it is. A failure's status names the file.
    // With transport.useKeyring and a password vault, a password that is set
    // goes to the vault and the file's field stays empty; when the vault
    // cannot take it the file keeps it, as without the keyring, and the
    // status is a warning that says so (once in a run, and not again in later
    // runs that start with the keyring on while the file keeps the same
    // password).
    common::Status SaveSenderSettings();
    // Reads "SenderTls.wtp" next to the sender settings. No file keeps the
    // defaults silently. A file that cannot be used (damaged, of a later
    // program, unreadable) keeps the defaults, gives a warning that says so
    // and is left as it is until SaveTransportSettings replaces it.
    common::Status LoadTransportSettings();
    // Writes the transport settings (scrambled, permissions 0600). Not part of
    // the exit writes: the file is written only when the user has changed the
    // settings, so a damaged or newer file is never overwritten behind the
    // user's back. A failure's status names the file.
    // With useKeyring and a password vault the AUTH password goes to the
    // vault as above (and the sender settings file is written too, so that
    // the POP3 password leaves it now); an AUTH password stored in this run
    // and cleared since is removed from the vault. Turning useKeyring off
    // takes the passwords back from the vault into both files.
    // senderFileWritten (when given) says whether the sender settings file
    // was written too, so that a caller that changed it need not write it
    // (and store its password) again.
    common::Status SaveTransportSettings(bool* senderFileWritten = nullptr);
    // The vault the passwords go to with useKeyring (null: none, the files
    // keep them). It must outlive the document's saves.
    void SetPasswordVault(IPasswordVault* vault) { vault_ = vault; }
    // The transport settings file is there but was not used (see above).
    bool TransportFileUnusable() const {
        return transportFileStatus_ != TransportFileStatus::Loaded &&
               transportFileStatus_ != TransportFileStatus::Missing;
    }
    // Writes the options plain. A failure's status names the file.
    common::Status SaveOptions();
    // The writes of a normal program end: settings, then options (tried also
    // when the first failed). The program ends whatever they return.
    ExitWrites SaveOnExit();

    // What the loads of the construction found that the user must be told,
    // in the order found: the options file's version message, the transport
    // settings file's problem. Shown once, when the program starts.
    const std::vector<common::Status>& LoadProblems() const { return loadProblems_; }

    // Size of a file in bytes; 0 when it is missing or cannot be opened.
    static int64_t FileSizeOf(const std::string& path);

    // Filesystem paths, folders ending with '/'. ProgramFolder() is the
    // executable's folder; DataFolder() holds every file of Wingtap (settings,
    // options, address books, send-info files, log and kept copies): the
    // program folder itself, or the user's data folder when the program folder
    // cannot be written (see common/data_folder.h). Relative paths of the
    // command line lie in the data folder too.
    const std::string& ProgramFolder() const { return folder_; }
    const std::string& DataFolder() const { return dataFolder_; }
    std::string SenderSettingsPath() const { return dataFolder_ + kSenderSettingsFileName; }
    std::string OptionsPath() const { return dataFolder_ + kMailOptionsFileName; }
    std::string TransportSettingsPath() const { return dataFolder_ + kMailTransportFileName; }
    std::string LogFolder() const { return LogFolderOf(dataFolder_); }
    std::string KeepFolder() const { return KeepFolderOf(dataFolder_); }

    // Creates the data folder (0700) when it is not the program folder, and its
    // "keep" and "log" folders, when missing. True when both exist afterwards.
    bool EnsureFolders();

private:
    ScrambleKey key_;
    std::string folder_;      // program folder (filesystem path, ending with '/')
    std::string dataFolder_;  // data folder (filesystem path, ending with '/')
    TransportFileStatus transportFileStatus_ = TransportFileStatus::Missing;
    IPasswordVault* vault_ = nullptr;
    bool keyringInFiles_ = false;     // the transport file read or written says useKeyring
    bool keyringOnAtLoad_ = false;    // the transport file read at the start says useKeyring
    bool keyringWarned_ = false;      // the vault's problem was told in this run
    bool authStoredInVault_ = false;  // this run put an AUTH password into the vault
    common::Status KeyringWarning(const std::string& problem);
    // The sender settings file holds this password already.
    bool FileKeepsPassword(std::string_view password) const;
    std::vector<common::Status> loadProblems_;
};

}  // namespace wingtap
