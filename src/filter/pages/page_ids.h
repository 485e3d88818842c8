// Resource and control identifiers of the two property pages. Shared by the
// pages' code and the module's resource script, so plain #defines only.
#pragma once

#define IDS_PAGE_TITLE 102  // "Loka Video Processor", the tab title of both pages

#define IDD_SETTINGS_PAGE 101  // CProp, over IKaVideoProc
#define IDD_XML_PAGE 102       // CProp2, over IKaXMLFilterConfig

// Controls of both pages.
#define IDC_WIDTH 1002
#define IDC_HEIGHT 1003
#define IDC_PAR_X 1004
#define IDC_PAR_Y 1005
#define IDC_CROP_LEFT 1006
#define IDC_CROP_TOP 1007
#define IDC_RESIZE_METHOD 1008
#define IDC_ZOOM 1009
#define IDC_FULL_RANGE 1010
#define IDC_FRC_METHOD 1011
#define IDC_FRAME_RATE_NUM 1012
#define IDC_FRAME_RATE_DEN 1013
#define IDC_FRAME_STRUCTURE 1014
#define IDC_COLOR_SPACE 1015
#define IDC_MATRIX 1016
#define IDC_DEINT_METHOD 1017
#define IDC_QUALITY 1018
#define IDC_PLACEMENT 1019
#define IDC_CROP_RIGHT 1020
#define IDC_CROP_BOTTOM 1021
#define IDC_COUNTERCLOCKWISE 1022
#define IDC_BORDER_R 1023
#define IDC_ROTATE_ANGLE 1024
#define IDC_BORDER_B 1025
#define IDC_BORDER_G 1026
#define IDC_BORDER_A 1027
#define IDC_START_TIME 1028
#define IDC_DOMINANCE 1029
