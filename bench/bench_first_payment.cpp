// bench_first_payment: the first 收款确认 of a new installation on a computer without printers — a
// fresh program folder (the shipped print formats, no print options yet), the order form opened,
// New, one line, 收款确认 — run after run; how many succeed and how long the steps take. The same
// with the print options an older installation wrote ("T" for all three), and the look for printers
// on this computer as it is.
//   bench_first_payment [--runs N] [--db <studio database>] [--password P]
// With --db each run's database is a copy of that file (e.g. ten years made by make_studio_db).
#include "orders/print_options.h"
#include "orders/sales_order_form.h"
#include "platform/cups_loader.h"
#include "platform/receipt_port.h"
#include "services/data_module.h"
#include "silent_prompts.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Figures {
    int runs = 0;
    int succeeded = 0;
    std::vector<double> openMs, confirmMs;
    QString lastMessage;
};

double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

double median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
double largest(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// One new installation: the program folder, the database, the order form, the first payment.
void firstPayment(Figures& f, const QString& source, const QString& password, bool olderOptions)
{
    QTemporaryDir dir;
    QDir root(dir.path());
    root.mkpath("data");
    root.mkpath("backup");
    root.mkpath("PrintFormat");
    const QString shipped = QStringLiteral(QINGHE_SOURCE_DIR "/resources/program/PrintFormat/");
    for (const QString& name : QDir(shipped).entryList(QDir::Files)) QFile::copy(shipped + name, root.filePath("PrintFormat/" + name));
    if (!source.isEmpty()) QFile::copy(source, root.filePath("data/ZAzudo.mdb"));
    if (olderOptions) {
        QFile ini(root.filePath("Default.ini"));
        if (ini.open(QIODevice::WriteOnly)) ini.write("[xsd]\r\nyl=T\r\nskdy=T\r\ngdxp=T\r\n");
    }
    SilentPrompts prompts(Prompts::No);
    MemoryCredentialStore credentials;
    if (!password.isEmpty()) credentials.write(TDataModule2::databasePasswordKey(), password);
    TDataModule2 dm(ProgramDir(dir.path()), prompts, credentials);
    dm.openDatabase();
    dm.db().exec("INSERT INTO bm_cc (BM, CC, JJ, DJ) VALUES ('BENCH1', ?, 1, 6)", {QStringLiteral("6寸相片")});

    QElapsedTimer t;
    t.start();
    TXSD form(dm);
    f.openMs.push_back(ms(t));
    form.newOrder();
    form.findChild<QLineEdit*>("editCustomerName")->setText(QStringLiteral("王小明"));
    form.setChosenProduct("BENCH1");
    prompts.last.clear();
    t.restart();
    form.confirmPayment();
    f.confirmMs.push_back(ms(t));
    ++f.runs;
    const bool paid = dm.db().scalar("SELECT SH FROM xsd_zb WHERE ID = ?", {form.number()}).toText() == QLatin1String("T");
    if (paid && prompts.last == QStringLiteral("收款确认成功！")) ++f.succeeded;
    else f.lastMessage = prompts.last;
}

void report(const char* what, const Figures& f)
{
    std::printf("%-44s %3d/%-3d succeeded   form opened: median %7.2f ms, max %7.2f ms   收款确认: median %7.2f ms, max %7.2f ms\n",
                what, f.succeeded, f.runs, median(f.openMs), largest(f.openMs), median(f.confirmMs), largest(f.confirmMs));
    if (!f.lastMessage.isEmpty()) std::printf("    last message: %s\n", qPrintable(QString(f.lastMessage).replace('\n', " / ")));
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = 20;
    QString source, password;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--runs" && i + 1 < args.size()) runs = std::max(1, args[++i].toInt());
        else if (args[i] == "--db" && i + 1 < args.size()) source = args[++i];
        else if (args[i] == "--password" && i + 1 < args.size()) password = args[++i];
    }

    // This computer as it is: the devices and the print server the form looks at on a new installation.
    {
        QTemporaryDir dir;
        IniFile none(QDir(dir.path()).filePath("Default.ini"));
        QElapsedTimer t;
        t.start();
        const PrintOptions::Printers here = PrintOptions::present(none);
        std::printf("this computer: receipt printer %s, default printer %s; looking took %.2f ms\n", here.receipt ? "yes" : "no",
                    here.standard ? "yes" : "no", ms(t));
    }

    // A computer without printers: no device files, no print server.
    QTemporaryDir empty;
    QDir(empty.path()).mkpath("dev");
    ReceiptPort::setSystemRoot(empty.path());
    const QByteArray noServer = QFile::encodeName(QDir(empty.path()).filePath("no-cups.sock"));
    cups::cupsSetServer(noServer.constData());

    Figures fresh, older;
    for (int i = 0; i < runs; ++i) firstPayment(fresh, source, password, false);
    for (int i = 0; i < runs; ++i) firstPayment(older, source, password, true);
    std::printf("database: %s\n", source.isEmpty() ? "new" : qPrintable(source));
    report("new installation, no printers", fresh);
    report("options of an older installation (T, T, T)", older);
    return fresh.succeeded == fresh.runs ? 0 : 1;
}
