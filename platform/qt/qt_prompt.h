// The prompt interface on Qt: QMessageBox and QFileDialog.
#pragma once

#include <QString>

#include "platform/prompt.h"

class QWidget;

namespace platform {

class QtPrompt final : public IPrompt {
public:
    explicit QtPrompt(QString caption) : caption_(std::move(caption)) {}
    PromptAnswer Show(const std::string& text, PromptButtons buttons, PromptIcon icon) override;
    std::optional<std::string> ChooseFile(const FileDialogRequest& req) override;

private:
    QString caption_;
};

// "text|pattern|text|pattern|" -> "text (pattern);;text (pattern)".
QString QtFilterFromPipes(const std::string& pipes);

// Loads the Japanese texts of Qt's standard buttons and dialogs.
void InstallJapaneseQtTranslations();

}  // namespace platform
