#pragma once
// TBM_YG: the employees screen "员工资料" — the staff and their login names; the password is never read here.

#include "widgets/master_data_screen.h"

class TBM_YG : public MasterDataScreen {
    Q_OBJECT
public:
    // In the restricted role the login names cannot be changed (a renamed or new login would leave the role).
    static MasterDataSpec screenSpec(bool restrictedRole = false);

    explicit TBM_YG(TDataModule2& dm, QWidget* parent = nullptr);
};
