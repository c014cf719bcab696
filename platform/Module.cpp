#include "platform/Module.h"

#include <QFile>

#include <dlfcn.h>

namespace platform {

ModuleHandle LoadModule(const QString& absolutePath)
{
    if (!absolutePath.startsWith(QLatin1Char('/')))
        return nullptr;
    return ::dlopen(QFile::encodeName(absolutePath).constData(), RTLD_NOW | RTLD_LOCAL);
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
