/*
 * Edits the company data and default values held in the first row of bm_gsxx. The constructor
 * builds the fields and load() fills them; save() checks the picture and backup folder, then
 * writes that same row or inserts it into an empty table. For the restricted role the fields are
 * read-only, and the saving and choosing methods check this again. On closing, the main window's
 * banner and background are refreshed from the database, not from the fields, so unsaved edits do
 * not show there.
 */
#include "shell/company_info_screen.h"

#include "db/number_input.h"
#include "services/background_picture.h"
#include "services/data_module.h"
#include "services/prompts.h"
#include "shell/main_window.h"
#include "widgets/window_keys.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QKeyEvent>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Column 2 stays free for a chooser button, the hint goes to column 3. The widgets start without a
// parent; the group box that owns the grid takes them over.
QLineEdit* addField(QGridLayout* grid, int row, const QString& label, const char* name, const QString& hint = {})
{
    auto* l = new QLabel(label);
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    l->setBuddy(edit);
    grid->addWidget(l, row, 0);
    grid->addWidget(edit, row, 1);
    if (!hint.isEmpty()) grid->addWidget(new QLabel(hint), row, 3);
    return edit;
}

QToolButton* chooser(QWidget* parent, const QString& name, QStyle::StandardPixmap icon)
{
    auto* b = new QToolButton(parent);
    b->setAccessibleName(name);
    b->setToolTip(name);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setAutoRaise(true);
    // Keeps the button out of the Tab order, so Tab and Enter go from field to field.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

}  // namespace

TBM_GSXX::TBM_GSXX(TDataModule2& dm, TForm1& main) : ChildScreen(dm), main_(main)
{
    setObjectName("TBM_GSXX");
    setWindowTitle(QStringLiteral("公司信息"));

    auto* saveButton = new QPushButton(QStringLiteral(" 保 存"));
    saveButton->setObjectName("btnSave");
    auto* exitButton = new QPushButton(QStringLiteral(" 退 出"));
    exitButton->setObjectName("btnExit");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(saveButton);
    buttons->addWidget(exitButton);
    buttons->addStretch();

    auto* own = new QGroupBox(QStringLiteral("本单位"));
    auto* ownGrid = new QGridLayout(own);
    name_ = addField(ownGrid, 0, QStringLiteral("公司名称："), "GSMC");
    phone_ = addField(ownGrid, 1, QStringLiteral("电话："), "DH");
    address_ = addField(ownGrid, 2, QStringLiteral("公司地址："), "DZ");

    auto* defaults = new QGroupBox(QStringLiteral("默认值"));
    auto* grid = new QGridLayout(defaults);
    days_ = addField(grid, 0, QStringLiteral("取相天数："), "QXTS", QStringLiteral("（输入几天后取照）"));
    time_ = addField(grid, 1, QStringLiteral("取相时间："), "QXSJ", QStringLiteral("（输入取相时间，或直接输入上午、下午等）"));
    picture_ = addField(grid, 2, QStringLiteral("背景图文件："), "LOG", QStringLiteral("（请从软件安装目录内选择！）"));
    folder_ = addField(grid, 3, QStringLiteral("备份位置："), "BF");
    auto* pictureButton = chooser(this, QStringLiteral("选择背景图文件"), QStyle::SP_FileDialogContentsView);
    auto* folderButton = chooser(this, QStringLiteral("选择备份位置"), QStyle::SP_DirOpenIcon);
    grid->addWidget(pictureButton, 2, 2);
    grid->addWidget(folderButton, 3, 2);

    // This layout makes the group boxes children of the screen. It must be set before the
    // findChildren() calls below, which would otherwise miss the fields.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(own);
    layout->addWidget(defaults);
    layout->addStretch();

    connect(saveButton, &QPushButton::clicked, this, &TBM_GSXX::save);
    connect(exitButton, &QPushButton::clicked, this, &QWidget::close);
    connect(pictureButton, &QToolButton::clicked, this, &TBM_GSXX::choosePicture);
    connect(folderButton, &QToolButton::clicked, this, &TBM_GSXX::chooseFolder);
    keys().setEnterAsTab(true);
    keys().setScreenSaverKey(true);
    // Ctrl+F12 from any field opens the SQL tool.
    for (QLineEdit* e : findChildren<QLineEdit*>()) e->installEventFilter(this);

    // The restricted role only looks: no field takes typing, nothing is saved or chosen.
    readOnly_ = dm.restrictedRole();
    if (readOnly_) {
        for (QLineEdit* e : findChildren<QLineEdit*>()) e->setReadOnly(true);
        saveButton->setEnabled(false);
        pictureButton->setEnabled(false);
        folderButton->setEnabled(false);
        auto* note = new QLabel(QStringLiteral("（当前登录名称只能查看公司信息，不能修改）"));
        note->setObjectName("readOnlyNote");
        buttons->addWidget(note);
    }

    // Runs last; setText() also works on fields that are read-only by now.
    load();
}

void TBM_GSXX::load()
{
    // The column order must match the edits array below, which is filled by index. With no row, or
    // for a NULL column, the fields stay blank.
    Query q = dm().db().query(QStringLiteral("SELECT GSMC, DH, DZ, QXTS, QXSJ, LOG, BF FROM bm_gsxx ORDER BY rowid LIMIT 1"));
    if (!q.next()) return;
    QLineEdit* edits[] = {name_, phone_, address_, days_, time_, picture_, folder_};
    for (int i = 0; i < 7; ++i)
        if (!q.isNull(i)) edits[i]->setText(q.text(i));
}

bool TBM_GSXX::eventFilter(QObject* watched, QEvent* event)
{
    // The event is not consumed, so the focus change itself still goes through.
    if (watched == days_ && event->type() == QEvent::FocusOut) checkPickupDays();
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F12 && key->modifiers() == Qt::ControlModifier) {
            // The restricted role's key press is swallowed as well, only without opening the tool.
            if (!readOnly_) main_.trigger(sqlToolEntry());
            return true;
        }
    }
    return ChildScreen::eventFilter(watched, event);
}

void TBM_GSXX::checkPickupDays()
{
    // The message box can move the focus again and lead back here; checking_ prevents a second
    // message.
    if (checking_ || readOnly_) return;
    checking_ = true;
    const std::optional<int> typed = NumberInput::wholeNumber(days_->text());
    const int days = typed.value_or(0);
    // Text that is no whole number becomes 1 and the focus moves on. A number out of range, such
    // as 301, also becomes 1 but brings the user back to the field; 0 and 300 are accepted.
    if (!typed) {
        dm().prompts().plain(this, QStringLiteral("请输入0至300之间的整数！"));
        days_->setText(QStringLiteral("1"));
    } else if (days < 0 || days > 300) {
        dm().prompts().plain(this, QStringLiteral("取相天数有误！\n请输入0至300之间的整数！"));
        days_->setText(QStringLiteral("1"));
        // Back into the field once the focus change that led here is over.
        QTimer::singleShot(0, days_, [this] { days_->setFocus(); });
    }
    checking_ = false;
}

void TBM_GSXX::save()
{
    if (readOnly_) return;
    if (!acceptablePlaces()) return;
    const std::optional<int> days = NumberInput::wholeNumber(days_->text());
    // Anything that is not a whole number is stored as NULL.
    const Value qxts = days ? Value(qint64(*days)) : Value();
    // Address comes before phone here, unlike in load(). The order has to match the column lists
    // of both statements below.
    const QList<Value> values = {name_->text(), address_->text(), phone_->text(), qxts,
                                 time_->text(), picture_->text(), folder_->text()};
    try {
        Database& db = dm().db();
        // Picks the row by the same ordering as load(), so the row shown is the row updated. A
        // null result means the table is empty.
        const Value first = db.scalar(QStringLiteral("SELECT rowid FROM bm_gsxx ORDER BY rowid LIMIT 1"));
        if (first.isNull()) {
            db.exec(QStringLiteral("INSERT INTO bm_gsxx (GSMC, DZ, DH, QXTS, QXSJ, LOG, BF) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                    values);
        } else {
            db.exec(QStringLiteral("UPDATE bm_gsxx SET GSMC = ?, DZ = ?, DH = ?, QXTS = ?, QXSJ = ?, LOG = ?, BF = ? "
                                   "WHERE rowid = ?"),
                    QList<Value>(values) << first);
        }
    } catch (const DbError& e) {
        // The fields keep their content, so the user can try again.
        dm().prompts().error(this, e.message());
        return;
    }
    dm().prompts().plain(this, QStringLiteral("保存成功！    "));
}

// On the first place that fails, warns, moves the focus to its field and returns false, which
// makes save() stop before it touches the database.
bool TBM_GSXX::acceptablePlaces()
{
    // The picture stays below the program folder; the backup place is a folder (any the clerk chose).
    if (const QString why = BackgroundPicture::refusal(dm().dir(), picture_->text()); !why.isEmpty()) {
        dm().prompts().warn(this, why);
        picture_->setFocus();
        return false;
    }
    const QString folder = folder_->text();
    // A blank place is allowed. A relative one is taken from the program folder, an absolute one
    // stays as it is. Backslashes are turned only for this check: "backup\old" is tested as
    // backup/old, while the field keeps its text.
    if (!folder.trimmed().isEmpty() && !QFileInfo(QDir(dm().dir().root()).filePath(QString(folder).replace('\\', '/'))).isDir()) {
        dm().prompts().warn(this, QStringLiteral("备份位置“%1”不是文件夹，请用右边的按钮选择文件夹！").arg(folder));
        folder_->setFocus();
        return false;
    }
    return true;
}

void TBM_GSXX::choosePicture()
{
    if (readOnly_) return;
    const QString file = dm().prompts().openFile(this, QStringLiteral("背景图文件"), QStringLiteral("."),
                                                 QStringLiteral("图片文件 (*.jpg *.jpeg *.bmp *.png *.gif);;所有文件 (*)"));
    if (file.isEmpty()) return;
    // A picture below the program folder keeps its subfolder; any other gives its name only, to be
    // found in the program folder.
    const QString relative = QDir(dm().dir().root()).relativeFilePath(file);
    // With the program in /srv/app, /srv/app/pics/a.jpg gives "pics/a.jpg", whereas /home/a.jpg
    // gives "../../home/a.jpg" and is cut to "a.jpg". The absolute test covers a file on another
    // drive, for which no relative path exists.
    const bool below = !relative.startsWith(QLatin1String("../")) && !QDir::isAbsolutePath(relative);
    picture_->setText(below ? relative : QFileInfo(file).fileName());
}

void TBM_GSXX::chooseFolder()
{
    if (readOnly_) return;
    QString folder = dm().prompts().chooseFolder(this, QStringLiteral("请指定存放位置"), QString());
    if (folder.isEmpty()) return;
    // The stored folder ends in a slash, e.g. /data/bak becomes /data/bak/.
    if (!folder.endsWith('/')) folder += '/';
    folder_->setText(folder);
}

void TBM_GSXX::refreshMainWindow()
{
    // Both stay empty when there is no row or the read fails; the refresh then goes on with the
    // default picture and shows no database error.
    QString name, picture;
    try {
        Query q = dm().db().query(QStringLiteral("SELECT GSMC, LOG FROM bm_gsxx ORDER BY rowid LIMIT 1"));
        if (q.next()) {
            name = q.text(0);
            picture = q.text(1);
        }
    } catch (const DbError&) {
    }
    // No picture chosen: the one shipped with the program, and nothing to warn about.
    const bool chosen = !picture.trimmed().isEmpty();
    const QString fallback = BackgroundPicture::path(dm().dir(), BackgroundPicture::defaultName());
    // The picture is set as part of the condition. With none chosen the result does not matter; a
    // chosen one that cannot be set leads to the shipped picture and the message below.
    if (main_.setBackgroundPicture(chosen ? BackgroundPicture::path(dm().dir(), picture) : fallback) || !chosen) {
        main_.setBannerText(name);
        return;
    }
    main_.setBackgroundPicture(fallback);
    dm().prompts().info(&main_, QStringLiteral("背景图片路径不正确  "));
}

void TBM_GSXX::closeEvent(QCloseEvent* event)
{
    ChildScreen::closeEvent(event);
    // The base class may refuse the close, and then nothing is refreshed. refreshed_ limits the
    // refresh to the first accepted close.
    if (!event->isAccepted() || refreshed_) return;
    refreshed_ = true;
    refreshMainWindow();
}

void TBM_GSXX::showEvent(QShowEvent* event)
{
    ChildScreen::showEvent(event);
    // Show events come repeatedly, for instance after minimizing; the frame is set up only on the
    // first.
    if (framed_) return;
    framed_ = true;
    // Once the main window has sized the frame: a fixed border with close and minimize boxes only.
    QTimer::singleShot(0, this, [this] {
        // Without an MDI frame around the screen there is nothing to fix.
        auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
        if (!frame) return;
        frame->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                              | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
        frame->setFixedSize(frame->size());
        // Changing window flags hides a widget, so the frame has to be shown again.
        frame->show();
    });
}
