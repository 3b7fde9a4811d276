#pragma once
// codeListSpec: how the screens over a table of unique codes written row by row edit it
// (employees, voucher items, package names): insert and delete only, the plain success message
// and the duplicate-code warning.

#include "widgets/master_data_screen.h"

inline QString duplicateCodeText() { return DbError::duplicateCodeText(); }

inline MasterDataSpec codeListSpec(const QString& caption, const QString& table, const QString& orderBy, QSize size,
                                   const QList<MasterDataColumn>& columns)
{
    MasterDataSpec s;
    s.caption = caption;
    s.table = table;
    s.orderBy = orderBy;
    s.mode = WriteMode::Immediate;
    s.navigator = DataNavigator::Insert | DataNavigator::Delete;
    s.saved = ScreenMessage::plain(QStringLiteral("保存成功！"));
    s.failed = ScreenMessage::warning(duplicateCodeText());
    s.size = size;
    s.columns = columns;
    return s;
}
