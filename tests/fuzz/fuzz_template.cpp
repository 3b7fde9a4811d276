// libFuzzer target: the input as a template file (.frf), read, written and read again, and prepared
// over an order as a print does.
#include "fuzz_order_sets.h"
#include "report/report_preparer.h"
#include "report/template_file.h"

#include <QDir>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzOrder::startQt();
    static FuzzOrder::Sets sets;
    static QTemporaryDir programDir;  // pictures are looked up below it: an empty folder
    QString error;
    const std::unique_ptr<ReportTemplate> t =
        TemplateFile::read(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), &error);
    if (!t) return 0;
    const std::unique_ptr<ReportTemplate> again = TemplateFile::read(TemplateFile::write(*t), &error);
    if (!again) __builtin_trap();  // what was read must write back readable
    PrepareOptions options;
    options.baseDir = programDir.path();
    int steps = 0;
    options.progress = [&steps](int, int) { return ++steps < 10000; };  // a runaway layout ends
    prepare(*t, sets.view(), options);
    return 0;
}
