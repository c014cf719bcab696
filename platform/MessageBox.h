#pragma once
// The message-box seam: the engine asks, the application (or a test) answers.
#include <QString>

#include <functional>

namespace platform {

enum class MbIcon { Information, Question };
enum class MbButtons { Ok, YesNo };
enum class MbResult { Ok, Yes, No };

struct MessageBoxRequest {
    QString text;
    QString caption;
    MbIcon icon = MbIcon::Information;
    MbButtons buttons = MbButtons::Ok;
    void* owner = nullptr; // the owner window, or null for none
};

using MessageBoxHandler = std::function<MbResult(const MessageBoxRequest&)>;

// The caption of the program's own message boxes.
inline QString ProgramCaption()
{
    return QStringLiteral("Pramblewick SQLite Viewer");
}

// Installs the handler (the application's dialogs, or a test's recorder); returns the previous one.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// Without a handler the text goes to standard error and the answer is Ok or No.
MbResult ShowMessageBox(const QString& text, MbIcon icon = MbIcon::Information,
                        MbButtons buttons = MbButtons::Ok, void* owner = nullptr,
                        const QString& caption = ProgramCaption());

} // namespace platform
