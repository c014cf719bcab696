/*
 * Wraps dlopen, dlsym and dlclose. A relative path is refused before dlopen, so the loader's
 * search path is never used.
 */
#include "platform/Module.h"

#include <QFile>

#include <dlfcn.h>

namespace platform {

ModuleHandle LoadModule(const QString& absolutePath, QString* error)
{
    if (!absolutePath.startsWith(QLatin1Char('/'))) {
        if (error)
            *error = QStringLiteral("not an absolute path");
        return nullptr;
    }
    // RTLD_NOW resolves every symbol at load, so a missing one fails here and not at its first
    // call.
    ModuleHandle module = ::dlopen(QFile::encodeName(absolutePath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module && error) {
        // The message is read at once, because the next dl call replaces it.
        const char* reason = ::dlerror();
        *error = reason ? QString::fromLocal8Bit(reason) : QString();
    }
    return module;
}

void* ModuleSymbol(ModuleHandle module, const char* name)
{
    return module ? ::dlsym(module, name) : nullptr;
}

void UnloadModule(ModuleHandle module)
{
    if (module)
        ::dlclose(module);
}

} // namespace platform
