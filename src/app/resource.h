// Numbers of the upgrade dialog's template, its controls and the application
// icon. Macros, so that a resource script can include this file as well.
#pragma once

#define IDD_UPGRADE_DIALOG 102
#define IDI_UPGRADE_ICON 128
#define IDC_UPGRADE_PROGRESS 1001
#define IDC_UPGRADE_STATUS 1002
#define IDC_UPGRADE_EXIT 1003
