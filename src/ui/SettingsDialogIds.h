// Identifiers of the settings dialog and its controls, shared by the resource script and the code.
#pragma once

#define IDD_SETTINGS 101

#define IDC_PRESET_LIST 1002
#define IDC_CREATE 1003
#define IDC_DELETE 1004
#define IDC_NAME 1006
#define IDC_BROWSE 1007
#define IDC_PROGRAM 1008
#define IDC_EXTENSION 1009
#define IDC_PARAMETER 1010
#define IDC_FORMAT_LIST 1011
#define IDC_TAG_LIST 1012
#define IDC_DOWNLOAD_LINK 1014

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
