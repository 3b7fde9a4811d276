/*
 * Asks Qt for the executable's folder, which requires an existing QCoreApplication.
 */
#include "services/program_dir.h"

#include <QCoreApplication>

ProgramDir ProgramDir::ofApplication() { return ProgramDir(QCoreApplication::applicationDirPath()); }
