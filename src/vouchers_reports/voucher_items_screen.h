#pragma once
// TBM_ZCDXM: the income and expense items screen "收支单项目资料" — the items the voucher form offers.

#include "widgets/master_data_screen.h"

class TBM_ZCDXM : public MasterDataScreen {
    Q_OBJECT
public:
    static MasterDataSpec screenSpec();

    explicit TBM_ZCDXM(TDataModule2& dm, QWidget* parent = nullptr);
};
