/*
 * Opens a library on demand with dlopen and looks up its functions; symbol calls load first, and
 * the handle is never closed.
 */
#include "db/shared_library.h"

#include <dlfcn.h>

SharedLibrary::SharedLibrary(const char* fileName, QString missingLibrary, QString missingFunction)
    : fileName_(fileName), missingLibrary_(std::move(missingLibrary)), missingFunction_(std::move(missingFunction))
{
}

void SharedLibrary::load()
{
    if (handle_) return;
    handle_ = dlopen(fileName_, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw Missing(missingLibrary_, QString::fromLocal8Bit(dlerror()));
}

void* SharedLibrary::symbol(const char* name)
{
    load();
    void* f = dlsym(handle_, name);
    if (!f) throw Missing(missingFunction_.arg(QLatin1String(name)));
    return f;
}

void SharedLibrary::useFile(const char* fileName)
{
    // Keeps the pointer, not the text, so the name must stay valid until load.
    if (!handle_) fileName_ = fileName;
}
