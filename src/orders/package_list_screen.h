#pragma once
// TBM_TXLB: the package names screen "套系名称" — the packages the order form and the contents screen offer.

#include "widgets/master_data_screen.h"

class TBM_TXLB : public MasterDataScreen {
    Q_OBJECT
public:
    static MasterDataSpec screenSpec();

    explicit TBM_TXLB(TDataModule2& dm, QWidget* parent = nullptr);
};
