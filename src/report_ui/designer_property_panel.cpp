// The designer's property panel.
#include "report_ui/designer_property_panel.h"

#include "report/report_band.h"
#include "services/prompts.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QPushButton>
#include <QSpinBox>

namespace {

// Turns the properties a meta object lists into a two-column table, with a caption on the left and
// an editor chosen by the property's type on the right. showObject and showGadget empty the table
// and call addRow for each property to show; addRow notes the name in names_ and asks editorFor
// for the widget. names_ runs parallel to the rows, which is how a property is found again.
// Editors never write to the object: they emit edited with the name and new value, and whoever is
// connected applies it.
const QHash<QString, QString>& captions()
{
    static const QHash<QString, QString> c = {
        {"name", "名称"},          {"x", "左"},                {"y", "上"},
        {"width", "宽"},           {"height", "高"},           {"text", "文本"},
        {"fontName", "字体"},      {"fontSize", "字号"},       {"bold", "粗体"},
        {"italic", "斜体"},        {"underline", "下划线"},    {"textColor", "文字颜色"},
        {"hAlign", "水平对齐"},    {"vAlign", "垂直对齐"},     {"wordWrap", "自动换行"},
        {"frame", "边框(左1上2右4下8)"}, {"frameWidth", "边框宽度"}, {"frameColor", "边框颜色"},
        {"fillColor", "填充颜色"}, {"autoHeight", "自动高度"}, {"trimmed", "去掉首尾空格"},
        {"padding", "内边距"},     {"lineWidth", "线宽"},      {"color", "颜色"},
        {"style", "线型"},         {"fileName", "图片文件"},   {"imageData", "嵌入图片"},
        {"keepAspectRatio", "保持比例"}, {"errorLevel", "纠错级别"}, {"dataSet", "数据集"},
        {"groupKey", "分组条件"},
        {"type", "类型"},          {"paper", "纸张"},          {"paperWidth", "纸宽"},
        {"paperHeight", "纸高"},   {"landscape", "横向"},      {"marginLeft", "左边距"},
        {"marginTop", "上边距"},   {"marginRight", "右边距"},  {"marginBottom", "下边距"},
        {"pictureName", "窗口图片"},  // a picture the printing window offers, e.g. chart
    };
    return c;
}

QString enumCaption(const QString& key)
{
    // Keyed by the enumerator's name alone, so enums that share a key, such as Center in both
    // alignments, share its caption.
    static const QHash<QString, QString> c = {
        {"Left", "左"},     {"Center", "中"},   {"Right", "右"},   {"Top", "上"},        {"Bottom", "下"},
        {"Solid", "实线"},  {"Dash", "虚线"},   {"Dot", "点线"},   {"Custom", "自定义"},
        {"ReportTitle", "报表标题"}, {"PageHeader", "页眉"}, {"ColumnHeader", "栏目标题"}, {"MasterData", "主数据"},
        {"MasterFooter", "主数据脚注"}, {"Summary", "报表合计"}, {"PageFooter", "页脚"},
        {"GroupHeader", "分组头"}, {"GroupHeader2", "第二级分组头"}, {"GroupHeader3", "第三级分组头"},
        {"GroupFooter", "分组尾"}, {"GroupFooter2", "第二级分组尾"}, {"GroupFooter3", "第三级分组尾"},
    };
    return c.value(key, key);
}

QString colorText(const QColor& c)
{
    // Any colour with alpha 0 is shown as this word, whatever its red, green and blue; the colour
    // editor in editorFor accepts the same word back.
    if (c.alpha() == 0) return QStringLiteral("透明");
    // HexArgb puts alpha first: red at alpha 128 is shown as #80ff0000, opaque red as #ff0000.
    return c.alpha() == 255 ? c.name() : c.name(QColor::HexArgb);
}

}  // namespace

DesignerPropertyPanel::DesignerPropertyPanel(Prompts& prompts, QWidget* parent) : QTableWidget(parent), prompts_(prompts)
{
    setObjectName(QStringLiteral("propertyPanel"));
    setAccessibleName(QStringLiteral("属性"));
    setColumnCount(2);
    setHorizontalHeaderLabels({QStringLiteral("属性"), QStringLiteral("值")});
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    // The table's own cell editing is off because values change only through the widgets placed in
    // column 1.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
}

DesignerPropertyPanel::~DesignerPropertyPanel()
{
    // Editors that lose the focus while they go report nothing.
    blockSignals(true);
    clearProperties();
}

QString DesignerPropertyPanel::caption(const QString& property) { return captions().value(property, property); }

// addRow appends a name for each row it appends, so the position in names_ is the row number.
int DesignerPropertyPanel::rowOf(const QString& property) const { return int(names_.indexOf(property)); }

QWidget* DesignerPropertyPanel::editorOf(const QString& property) const
{
    const int row = rowOf(property);
    // The widget belongs to the table and goes with its row, so the pointer should not be kept
    // beyond the next showObject, showGadget or clearProperties.
    return row < 0 ? nullptr : cellWidget(row, 1);
}

void DesignerPropertyPanel::clearProperties()
{
    // Emptied together with the rows; a name left behind would make rowOf point at a row that is
    // gone or shows another property.
    names_.clear();
    setRowCount(0);
}

void DesignerPropertyPanel::showObject(QObject* object)
{
    clearProperties();
    if (!object) return;
    const QMetaObject* meta = object->metaObject();
    const auto* band = qobject_cast<const ReportBand*>(object);
    // Starting after QObject's own properties leaves out objectName but keeps those inherited from
    // classes in between.
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        // For an object that is not a band the cast gives null, and nothing is skipped.
        if (band && !band->isGroupBand() && qstrcmp(p.name(), "groupKey") == 0) continue;  // groups only
        addRow(p, p.read(object));
    }
}

void DesignerPropertyPanel::showGadget(const QMetaObject* meta, const std::function<QVariant(const char*)>& read)
{
    clearProperties();
    // Starts at the class's own first property, so unlike showObject it leaves out those of a base
    // gadget. Values come through the callback because a gadget is no QObject that
    // QMetaProperty::read could take.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        addRow(p, read(p.name()));
    }
}

void DesignerPropertyPanel::addRow(const QMetaProperty& p, const QVariant& value)
{
    // The count before insertion is the index of the new last row, and also the index the name
    // gets in names_.
    const int row = rowCount();
    insertRow(row);
    const QString name = QString::fromLatin1(p.name());
    names_ << name;
    auto* item = new QTableWidgetItem(caption(name));
    item->setToolTip(name);
    setItem(row, 0, item);
    QWidget* editor = editorFor(p, value);
    editor->setAccessibleName(caption(name));
    editor->setObjectName(QStringLiteral("property_") + name);
    // A property without a setter still shows its value but can't be changed.
    editor->setEnabled(p.isWritable());
    setCellWidget(row, 1, editor);
}

// Every branch gives the editor its value before connecting the signal, so filling the panel
// reports no edits. Enums are handled first because their meta type matches none of the cases
// below and would end up as plain text.
QWidget* DesignerPropertyPanel::editorFor(const QMetaProperty& p, const QVariant& value)
{
    const QString name = QString::fromLatin1(p.name());
    if (p.isEnumType()) {
        auto* box = new QComboBox;
        const QMetaEnum e = p.enumerator();
        for (int k = 0; k < e.keyCount(); ++k) box->addItem(enumCaption(QString::fromLatin1(e.key(k))), e.value(k));
        // Looked up by the enumerator's value, not its position, so enums with gaps work. A value
        // with no key gives -1 and leaves the box without a choice.
        box->setCurrentIndex(box->findData(value.toInt()));
        // activated fires only when the user picks an entry, not when code changes the index.
        connect(box, &QComboBox::activated, this, [this, name, box, p](int) {
            QVariant v = box->currentData();
            // The entry holds a plain int; it is converted so that edited carries the property's
            // own enum type.
            v.convert(p.metaType());
            Q_EMIT edited(name, v);
        });
        return box;
    }
    switch (p.metaType().id()) {
    case QMetaType::Bool: {
        auto* box = new QCheckBox;
        box->setChecked(value.toBool());
        connect(box, &QCheckBox::toggled, this, [this, name](bool on) { Q_EMIT edited(name, on); });
        return box;
    }
    case QMetaType::Double: {
        auto* box = new QDoubleSpinBox;
        // The range must come before the value: a QDoubleSpinBox starts with 0 to 99.99 and would
        // cut a width of 210 down to 99.99.
        box->setRange(-10000, 10000);
        box->setDecimals(2);
        box->setSingleStep(0.5);
        box->setValue(value.toDouble());
        // Typing reports once, on Enter or when the focus leaves, instead of at each key: 125
        // gives one edited, not 1, 12 and 125.
        box->setKeyboardTracking(false);
        connect(box, &QDoubleSpinBox::valueChanged, this, [this, name](double v) { Q_EMIT edited(name, v); });
        return box;
    }
    case QMetaType::Int: {
        auto* box = new QSpinBox;
        // Set before the value for the same reason as above; the default range of 0 to 99 would
        // turn -5 into 0.
        box->setRange(-100000, 100000);
        box->setValue(value.toInt());
        box->setKeyboardTracking(false);
        connect(box, &QSpinBox::valueChanged, this, [this, name](int v) { Q_EMIT edited(name, v); });
        return box;
    }
    case QMetaType::QColor: {
        auto* edit = new QLineEdit(colorText(value.value<QColor>()));
        edit->setPlaceholderText(QStringLiteral("#rrggbb 或 透明"));
        connect(edit, &QLineEdit::editingFinished, this, [this, name, edit] {
            const QString t = edit->text().trimmed();
            const QColor c = t == QStringLiteral("透明") ? QColor(Qt::transparent) : QColor::fromString(t);
            // Unreadable text stays in the field for correction and no edit is reported, so the
            // property keeps its old colour.
            if (!c.isValid()) {
                prompts_.warn(this, QStringLiteral("颜色“%1”无法识别，请输入如 #ff0000 的颜色或“透明”。").arg(t));
                return;
            }
            Q_EMIT edited(name, c);
        });
        return edit;
    }
    case QMetaType::QByteArray: {
        auto* button = new QPushButton(value.toByteArray().isEmpty() ? QStringLiteral("选择…")
                                                                      : QStringLiteral("已嵌入（%1字节）").arg(value.toByteArray().size()));
        connect(button, &QPushButton::clicked, this, [this, name] {
            const QString path = prompts_.openFile(this, QStringLiteral("选择图片"), QString(),
                                                   QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp)"));
            // No file was chosen: no message and the picture stays.
            if (path.isEmpty()) return;
            QFile f(path);
            // The size is checked before reading, so a large file is never loaded. Exactly 8388608
            // bytes still passes.
            if (!f.open(QIODevice::ReadOnly) || f.size() > 8 * 1024 * 1024) {
                prompts_.warn(this, QStringLiteral("图片文件“%1”无法读取。").arg(path));
                return;
            }
            // The file's bytes are passed on as they are, without being decoded here, so the
            // extension filter is the only check of the format.
            Q_EMIT edited(name, f.readAll());
        });
        return button;
    }
    default: {
        // Strings land here, and so does any type without a case above. edited then carries a
        // QString, and converting it is up to the receiver.
        auto* edit = new QLineEdit(value.toString());
        connect(edit, &QLineEdit::editingFinished, this, [this, name, edit] { Q_EMIT edited(name, edit->text()); });
        return edit;
    }
    }
}
