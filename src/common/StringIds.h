// The ids of the add-in's string table: shell/'s resource script holds the strings, and whoever
// loads one names it from here. Plain #defines, since the resource compiler reads this file too.
#pragma once

#define IDS_PRODUCT_NAME 32000
#define IDS_EXECUTE_FAILED 32001  // "Execute %s failed!...", the one message shown outside the dialog
