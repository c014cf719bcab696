/*
 * Every message box goes through one process-wide handler. SetMessageBoxHandler swaps it and
 * returns the old one, so a test can put that one back. With no handler, ShowMessageBox prints the
 * caption and text to standard error.
 */
#include "platform/MessageBox.h"

#include <cstdio>

namespace platform {
namespace {

MessageBoxHandler& Handler()
{
    // The handler is a function-local static, so it is built on first use.
    static MessageBoxHandler handler;
    return handler;
}

} // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    MessageBoxHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}

MbResult ShowMessageBox(const QString& text, MbIcon icon, MbButtons buttons, void* owner, const QString& caption)
{
    if (const MessageBoxHandler& handler = Handler())
        return handler(MessageBoxRequest {text, caption, icon, buttons, owner});
    std::fprintf(stderr, "[%s] %s\n", caption.toUtf8().constData(), text.toUtf8().constData());
    // With no one to ask, a Yes/No question gets No.
    return buttons == MbButtons::YesNo ? MbResult::No : MbResult::Ok;
}

} // namespace platform
